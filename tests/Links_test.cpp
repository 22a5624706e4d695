// Links inside area folders: anyone who may put a file into an area folder may put a link
// there, so a catalogue or a listed file that is a link is followed only when it leads into the
// folder of an area of the board, unless the sysop sets FollowLinks = YES. Folders the sysop
// names may be links.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "TBoardBuilder.h"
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

class Links : public ::testing::Test {
  protected:
    void SetUp() override {
        TBoardBuilder board(fDir.path());
        const auto area = [&](const std::string& name, const std::string& dir,
                              const std::string& filesbbs, const char* catalogue) {
            TBoardArea a = plainArea(name, dir);
            a.filesbbs = filesbbs;
            if (catalogue != nullptr) a.catalogue = catalogue;
            board.addArea(a);
        };
        area("A", "files/a", "",
             "INSIDE.ZIP  A file of its own\r\n"
             "OTHER.ZIP   A link into area B\r\n"
             "SECRET.ZIP  A link out of the board\r\n");
        area("B", "files/b", "", "B.ZIP  The file B\r\n");
        area("C", "files/c", "", nullptr);                       // catalogue: a link into A
        area("D", "files/d", "", nullptr);                       // catalogue: a link out
        area("E", "files/e", "files/e/sub/FILES.BBS", nullptr);  // below a link out
        area("F", "files/f", "", nullptr);                       // the folder itself is a link
        board.addFile("files/a", "inside.zip", 100, kOld);
        board.addFile("files/b", "b.zip", 2000, kOld);
        board.writeFile("outside/secret.txt", "root:x:0:0\r\n", kOld);
        board.writeFile("outside/FILES.BBS", "PASSWD  root:x:0:0\r\n", kOld);
        board.writeFile("elsewhere/FILES.BBS", "F.ZIP  Kept elsewhere\r\n", kOld);
        board.writeFile("elsewhere/f.zip", std::string(300, 'f'), kOld);
        board.writeFile("KAP.CFG",
                        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                        "[Global]\r\nGenerateHtml = NO\r\n");
        ASSERT_TRUE(board.build());
        namespace fs = std::filesystem;
        fs::create_symlink("../b/b.zip", fDir / "files/a/other.zip");
        fs::create_symlink("../../outside/secret.txt", fDir / "files/a/secret.zip");
        fs::create_directories(fDir / "files/c");
        fs::create_symlink("../a/FILES.BBS", fDir / "files/c/FILES.BBS");
        fs::create_directories(fDir / "files/d");
        fs::create_symlink(fDir / "outside/FILES.BBS", fDir / "files/d/FILES.BBS");
        fs::create_directories(fDir / "files/e");
        fs::create_symlink("../../outside", fDir / "files/e/sub");
        fs::remove_all(fDir / "files/f");
        fs::create_symlink("../elsewhere", fDir / "files/f");
    }

    TKapResult run() { return runKap(KAP_BINARY, fDir.path(), {}, kRunTime); }

    TTempDir fDir;
};

TEST_F(Links, OnlyLinksIntoAreaFoldersAreFollowed) {
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string list = fDir.read("ALLFILES.TXT");
    // A file linked into another area's folder has that file's size; the link out is a file
    // that was not found.
    EXPECT_NE(lineOf(list, "OTHER.ZIP").find("   2K "), std::string::npos) << list;
    EXPECT_NE(lineOf(list, "SECRET.ZIP").find("<unknown>"), std::string::npos) << list;
    // C reads A's catalogue through its link; D and E are left out; F's folder is a link.
    EXPECT_NE(list.find("Area : C "), std::string::npos);
    EXPECT_EQ(list.find("Area : D "), std::string::npos);
    EXPECT_EQ(list.find("Area : E "), std::string::npos);
    EXPECT_EQ(list.find("root:x"), std::string::npos);
    EXPECT_NE(lineOf(list, "F.ZIP").find("   1K "), std::string::npos) << list;

    const std::string board = fDir.path();
    for (const std::string& warning :
         {"Warning : area A: files/a/secret.zip leads to " + board +
              "/outside/secret.txt, outside every area folder; not followed\n",
          "Warning : area D: files/d/FILES.BBS leads to " + board +
              "/outside/FILES.BBS, outside every area folder; not followed\n",
          "Warning : area E: files/e/sub/FILES.BBS leads to " + board +
              "/outside/FILES.BBS, outside every area folder; not followed\n"}) {
        EXPECT_NE(result.err.find(warning), std::string::npos)
            << warning << result.out << result.err;
    }
    EXPECT_EQ(result.err.find("area C:"), std::string::npos) << result.out << result.err;
}

TEST_F(Links, FollowLinksFollowsEveryLink) {
    fDir.write("KAP.CFG",
               "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
               "[Global]\r\nGenerateHtml = NO\r\nFollowLinks = YES\r\n");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string list = fDir.read("ALLFILES.TXT");
    EXPECT_NE(lineOf(list, "SECRET.ZIP").find("   1K "), std::string::npos) << list;
    EXPECT_NE(list.find("Area : D "), std::string::npos);
    EXPECT_NE(list.find("Area : E "), std::string::npos);
    EXPECT_EQ(result.err.find("Warning"), std::string::npos) << result.out << result.err;
}

}  // namespace
