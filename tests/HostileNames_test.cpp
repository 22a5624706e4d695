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

// Names from the board never act on the terminal of the sysop or in cron's mail: control bytes
// in a link's target, an area's name and description, and a UTF-8 encoded C1 control show as
// text in the messages and in the check report; the lists keep the board's bytes as they are.
TEST(HostileNamesInMessages, ControlBytesShowAsText) {
    TTempDir dir;
    TBoardBuilder board(dir.path());
    TBoardArea a = plainArea("TITLE\x1b]0;owned\x07", "files/a",
                             "PKZ.ZIP  Clears \x1b[2J the screen\r\n"
                             "EVIL\xc2\x9b"
                             "31m.ZIP  Paints red\r\n"
                             "CP437.ZIP  \x9b\x80 are letters in code page 437\r\n");
    a.desc = "Rings \x07 the bell";
    board.addArea(a);
    board.addFile("files/a", "cp437.zip", 10, 900000000);
    board.writeFile("outside/\x1b[2Jtarget", "x", 900000000);
    board.writeFile("KAP.CFG",
                    "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                    "CheckReport = check.txt\r\n[Global]\r\nGenerateHtml = NO\r\n");
    ASSERT_TRUE(board.build());
    std::filesystem::create_symlink(dir / "outside/\x1b[2Jtarget", dir / "files/a/pkz.zip");
    dir.write(
        "files/a/red\xc2\x9b"
        "31m.txt",
        "x");
    const TKapResult result = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const std::string* text : {&result.out, &result.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
    }
    EXPECT_NE(result.out.find("Area TITLE^[]0;OWNED^G  : Rings ^G the bell\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("files/a/pkz.zip leads to " + dir.path() +
                              "/outside/^[[2Jtarget, outside the folders of the listed areas"),
              std::string::npos)
        << result.err;
    const std::string report = dir.read("check.txt");
    EXPECT_NE(report.find("missing  EVIL\\u009B31m.ZIP"), std::string::npos) << report;
    EXPECT_NE(report.find("unlisted red\\u009B31m.txt"), std::string::npos) << report;
    EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
    // The lists keep the board's bytes: code page 437 letters, and the catalogue as written.
    const std::string list = dir.read("ALLFILES.TXT");
    EXPECT_NE(list.find("\x9b\x80 are letters in code page 437"), std::string::npos);
    EXPECT_NE(list.find("Clears \x1b[2J the screen"), std::string::npos);
}

// An area name longer than a file name may be still gets a page of its own, night after night.
TEST(HostileNamesLong, AVeryLongAreaNameGetsAPage) {
    TTempDir dir;
    TBoardBuilder board(dir.path());
    const std::string name = std::string(4000, 'L');
    board.addArea(plainArea(name + "1", "files/one", "ONE.ZIP  The first\r\n"));
    board.addArea(plainArea(name + "2", "files/two", "TWO.ZIP  The second\r\n"));
    board.writeFile(
        "KAP.CFG", "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n");
    ASSERT_TRUE(board.build());
    for (int night = 0; night < 2; ++night) {
        const TKapResult result = runKap(KAP_BINARY, dir.path(), {}, kRunTime + night * 86400);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }
    std::vector<std::string> pages;
    for (const auto& page : std::filesystem::directory_iterator(dir / "html")) {
        const std::string file = page.path().filename().string();
        if (file.rfind(std::string(191, 'L'), 0) == 0) pages.push_back(file);
    }
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& page : pages) EXPECT_EQ(page.size(), 205u) << page;
    EXPECT_NE(pages[0], pages[1]);
    const std::string index = dir.read("html/allfiles.html");
    for (const std::string& page : pages) EXPECT_NE(index.find(page), std::string::npos);
}

}  // namespace
