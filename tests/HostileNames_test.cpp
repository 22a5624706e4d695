// Names that try to leave their place: catalogue names that climb out of the area folder,
// area names with path parts, descriptions that hold markup. The real kap binary runs on a
// board whose escape targets exist, so that a lookup outside the area folder would find them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kOld = 900000000;

// The line of the text list that begins with `name`, "" when there is none.
std::string lineOf(const std::string& list, const std::string& name) {
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + " ", 0) == 0) return line;
    }
    return "";
}

class HostileNames : public ::testing::Test {
  protected:
    // The board lies two folders deep in the temporary folder, so that a page written two
    // levels above the HTML folder would still land where the snapshot sees it.
    void SetUp() override {
        fBoard = fDir / "a/b/board";
        TBoardBuilder board(fBoard);
        board.addArea(area("..\\..\\x", "files/x", "Climbs by its name", "X.ZIP  Inside\r\n"));
        board.addArea(area("a/b", "files/ab", "A slash in the name", "AB.ZIP  Inside\r\n"));
        board.addArea(area("SCRIPT", "files/script", "<script>alert(1)</script>",
                           "EVIL.ZIP  <script>document.title='pwned'</script>\r\n"));
        board.addArea(area("DOS", "files/dos", "Catalogue names that climb",
                           "X\\..\\..\\etc\\passwd  Climbs with backslashes\r\n"
                           "X/../../etc/passwd  Climbs with slashes\r\n"
                           "C:\\etc\\passwd  Names a drive\r\n"
                           "INSIDE.ZIP  Lies in the area folder\r\n"));
        for (const char* dir : {"files/x", "files/ab", "files/script"}) {
            board.addFile(dir, std::string(dir).substr(6) + ".zip", 10, kOld);
        }
        board.addFile("files/dos", "inside.zip", 100, kOld);
        board.addFile("files/dos/X", "placeholder", 1, kOld);  // the folder X\ exists
        board.addFile("files/etc", "passwd", 5000, kOld);      // where X\..\..\etc\passwd leads
        board.addFile("etc", "passwd", 6000, kOld);            // where C:\etc\passwd leads
        board.writeFile("KAP.CFG",
                        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                        "HtmlFilesDir = html\r\n[DriveMapping]\r\nC: = " +
                            fBoard + "\r\n[Global]\r\nGenerateHtml = YES\r\n");
        ASSERT_TRUE(board.build());
        makeDirs(fBoard + "/html");
    }

    static TBoardArea area(const std::string& name, const std::string& dir, const std::string& desc,
                           const std::string& catalogue) {
        TBoardArea a;
        a.name = name;
        a.dir = dir;
        a.desc = desc;
        a.access = "Normal";
        a.downpath = dir + "/";
        a.catalogue = catalogue;
        return a;
    }

    std::vector<std::string> pages() const {
        std::vector<std::string> names;
        for (const auto& page : std::filesystem::directory_iterator(fBoard + "/html")) {
            const std::string name = page.path().filename().string();
            if (name.front() != '.') names.push_back(name);  // not the lock or the page record
        }
        return names;
    }

    TTempDir fDir;
    std::string fBoard;
};

TEST_F(HostileNames, NothingOutsideItsPlaceIsReadOrWritten) {
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    const TKapResult result = runKap(KAP_BINARY, fBoard, {}, kRunTime);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    // New files: the list and the pages directly in the HTML folder, nothing else anywhere.
    const auto mayAppear = [](const std::string& path) {
        const std::string html = "a/b/board/html/";
        return path == "a/b/board/ALLFILES.TXT" || path == "a/b/board/.kap.lock" ||
               (path.rfind(html, 0) == 0 && path.find('/', html.size()) == std::string::npos);
    };
    const auto changes = snapshotChanges(before, takeSnapshot(fDir.path()), mayAppear);
    EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
    for (const char* page : {"_.._.._X.html", "A_B.html", "SCRIPT.html", "DOS.html"}) {
        EXPECT_TRUE(std::filesystem::exists(fBoard + "/html/" + page)) << page;
    }

    // Names that climb out of the area folder are listed as written, as files not found,
    // although a file lies where each of them leads.
    const std::string list = readWholeFile(fBoard + "/ALLFILES.TXT");
    for (const char* name : {"X\\..\\..\\etc\\passwd", "X/../../etc/passwd", "C:\\etc\\passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(lineOf(list, name).find("<unknown>"), std::string::npos) << list;
    }
    EXPECT_EQ(lineOf(list, "INSIDE.ZIP").find("<unknown>"), std::string::npos) << list;
}

TEST_F(HostileNames, MarkupInDescriptionsShowsAsText) {
    const TKapResult result = runKap(KAP_BINARY, fBoard, {}, kRunTime);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string areaPage = readWholeFile(fBoard + "/html/SCRIPT.html");
    EXPECT_NE(areaPage.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(areaPage.find("&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;"),
              std::string::npos)
        << areaPage;
    const std::string index = readWholeFile(fBoard + "/html/allfiles.html");
    EXPECT_NE(index.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << index;
    // No page has a script but the search page, whose two scripts are its own; its data holds
    // board text in string literals only (a script file, never parsed as markup).
    for (const std::string& page : pages()) {
        SCOPED_TRACE(page);
        const std::string text = readWholeFile(fBoard + "/html/" + page);
        if (page == "search-data.js") {
            EXPECT_NE(text.find("\"<script>document.title='pwned'</script>\"]"), std::string::npos)
                << text;
        } else if (page == "search.html") {
            EXPECT_EQ(text.find("<script", text.find("<script", text.find("<script") + 1) + 1),
                      std::string::npos);
            EXPECT_EQ(text.find("pwned"), std::string::npos);
        } else {
            EXPECT_EQ(text.find("<script"), std::string::npos);
        }
    }
}

}  // namespace
