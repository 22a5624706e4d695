// Links inside area folders: anyone who may put a file into an area folder may put a link
// there, so a catalogue or a listed file that is a link is followed only when it leads into the
// folder of an area the run lists, unless the sysop sets FollowLinks = YES. Folders the sysop
// names may be links, unless the link lies inside an area folder. Whatever an uploader swaps in
// while a run reads, nothing outside those folders is read and no run blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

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
              "/outside/secret.txt, outside the folders of the listed areas; not followed\n",
          "Warning : area D: files/d/FILES.BBS leads to " + board +
              "/outside/FILES.BBS, outside the folders of the listed areas; not followed\n",
          "Warning : area E: files/e/sub/FILES.BBS leads to " + board +
              "/outside/FILES.BBS, outside the folders of the listed areas; not followed\n"}) {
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

// Area S lies inside area A's folder, as on CD-ROM style boards. An uploader of A renames S's
// folder away and puts a link to a folder outside the board in its place: S is left out with a
// warning, and nothing is read through its folder, not even by another area's catalogue link.
TEST(LinksNested, AFolderReachedThroughALinkInsideAnAreaIsNotTrusted) {
    TTempDir dir;
    TBoardBuilder board(dir.path());
    board.addArea(plainArea("A", "files/a", "A.ZIP  In area A\r\n"));
    board.addArea(plainArea("S", "files/a/sub", "S.ZIP  In area S\r\n"));
    board.addArea(plainArea("P", "files/p"));  // its catalogue: a link through S's folder
    board.addFile("files/a", "a.zip", 100, kOld);
    board.addFile("files/a/sub", "s.zip", 100, kOld);
    board.writeFile("some/dir/FILES.BBS", "SECRET  root:x:0:0\r\n", kOld);
    board.writeFile("some/dir/secret", "root:x:0:0\r\n", kOld);
    board.writeFile("KAP.CFG",
                    "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                    "[Global]\r\nGenerateHtml = NO\r\n");
    ASSERT_TRUE(board.build());
    namespace fs = std::filesystem;
    fs::rename(dir / "files/a/sub", dir / "files/a/sub.away");
    fs::create_symlink(dir / "some/dir", dir / "files/a/sub");
    fs::create_directories(dir / "files/p");
    fs::create_symlink("../a/sub/FILES.BBS", dir / "files/p/FILES.BBS");

    const TKapResult result = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string list = dir.read("ALLFILES.TXT");
    EXPECT_NE(list.find("Area : A "), std::string::npos) << list;
    EXPECT_EQ(list.find("Area : S "), std::string::npos) << list;
    EXPECT_EQ(list.find("Area : P "), std::string::npos) << list;
    EXPECT_EQ(list.find("root:x"), std::string::npos) << list;
    EXPECT_NE(result.err.find("Warning : area S: its folder passes through the link files/a/sub "
                              "inside the folder of area A; not followed\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Warning : area P: files/p/FILES.BBS leads to " + dir.path() +
                              "/some/dir/FILES.BBS, outside the folders of the listed areas; "
                              "not followed\n"),
              std::string::npos)
        << result.err;
}

// Links lead only into the folders of the areas the run lists: not into an area above the
// run's privilege, nor into a hidden one. A run whose privilege lists the area follows them.
TEST(LinksPrivilege, OnlyTheFoldersOfListedAreasAreTargets) {
    TTempDir dir;
    TBoardBuilder board(dir.path());
    board.setAccessClasses({{30, "Normal", "", ""}, {100, "Sysop", "", ""}});
    board.addArea(plainArea("PUB", "files/pub"));  // its catalogue: a link to SYS's
    board.addArea(plainArea("PUB2", "files/pub2"));
    TBoardArea sys = plainArea("SYS", "files/sys", "TOOLS.ZIP  Sysop tools\r\n");
    sys.access = "Sysop";
    board.addArea(sys);
    TBoardArea hidden = plainArea("HID", "files/hid", "HIDDEN.ZIP  Hidden file\r\n");
    hidden.attribs = 0x0008;
    board.addArea(hidden);
    board.addFile("files/sys", "tools.zip", 100, kOld);
    board.addFile("files/hid", "hidden.zip", 100, kOld);
    board.writeFile("KAP.CFG",
                    "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                    "[Global]\r\nGenerateHtml = NO\r\n");
    ASSERT_TRUE(board.build());
    namespace fs = std::filesystem;
    fs::create_directories(dir / "files/pub");
    fs::create_symlink("../sys/FILES.BBS", dir / "files/pub/FILES.BBS");
    fs::create_directories(dir / "files/pub2");
    fs::create_symlink("../hid/FILES.BBS", dir / "files/pub2/FILES.BBS");

    const TKapResult normal = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
    ASSERT_EQ(normal.exitCode, 0) << normal.out << normal.err;
    std::string list = dir.read("ALLFILES.TXT");
    EXPECT_EQ(list.find("TOOLS.ZIP"), std::string::npos) << list;
    EXPECT_EQ(list.find("HIDDEN.ZIP"), std::string::npos) << list;
    for (const std::string& warning :
         {"Warning : area PUB: files/pub/FILES.BBS leads to " + dir.path() +
              "/files/sys/FILES.BBS, outside the folders of the listed areas; not followed\n",
          "Warning : area PUB2: files/pub2/FILES.BBS leads to " + dir.path() +
              "/files/hid/FILES.BBS, outside the folders of the listed areas; not followed\n"}) {
        EXPECT_NE(normal.err.find(warning), std::string::npos) << warning << normal.err;
    }

    const TKapResult sysop = runKap(KAP_BINARY, dir.path(), {"/SSysop"}, kRunTime);
    ASSERT_EQ(sysop.exitCode, 0) << sysop.out << sysop.err;
    list = dir.read("ALLFILES.TXT");
    EXPECT_NE(list.find("Area : PUB "), std::string::npos) << list;
    EXPECT_NE(lineOf(list, "TOOLS.ZIP").find("<unknown>"), std::string::npos) << list;
    EXPECT_EQ(sysop.err.find("area PUB:"), std::string::npos) << sysop.err;
    EXPECT_NE(sysop.err.find("area PUB2:"), std::string::npos) << sysop.err;
}

// Area PUBSEC keeps its folder inside listed area PUB's, and is hidden or above the run's
// privilege. Links in the upload area, and in PUB's own folder, that lead into PUBSEC's folder
// are refused: a listed folder further up is no way into the hidden one below it.
TEST(LinksNestedHidden, ALinkIntoAHiddenAreaInsideAListedOneIsRefused) {
    struct TCase {
        const char* name;
        const char* access;
        uint16_t attribs;
    };
    for (const TCase& c : {TCase{"hidden", "Normal", 0x0008}, TCase{"above", "Sysop", 0}}) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        TBoardBuilder board(dir.path());
        board.setAccessClasses({{30, "Normal", "", ""}, {100, "Sysop", "", ""}});
        board.addArea(plainArea("PUB", "files/pub", "PUB.ZIP  Public\r\nMINE.ZIP  Mine\r\n"));
        TBoardArea secret = plainArea("PUBSEC", "files/pub/secret", "HIDDEN.ZIP  Secret stuff\r\n");
        secret.access = c.access;
        secret.attribs = c.attribs;
        board.addArea(secret);
        board.addArea(plainArea("UP", "files/up", "HIDDEN.ZIP  Upload\r\n"));
        board.addArea(plainArea("UP2", "files/up2"));  // its catalogue: a link to PUBSEC's
        board.addFile("files/pub", "pub.zip", 100, kOld);
        board.addFile("files/pub/secret", "hidden.zip", 5000, kOld);
        board.writeFile("KAP.CFG",
                        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                        "[Global]\r\nGenerateHtml = NO\r\n");
        ASSERT_TRUE(board.build());
        namespace fs = std::filesystem;
        fs::create_directories(dir / "files/up");
        fs::create_symlink("../pub/secret/hidden.zip", dir / "files/up/hidden.zip");
        fs::create_directories(dir / "files/up2");
        fs::create_symlink("../pub/secret/FILES.BBS", dir / "files/up2/FILES.BBS");
        fs::create_symlink("secret/hidden.zip", dir / "files/pub/mine.zip");

        const TKapResult result = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string list = dir.read("ALLFILES.TXT");
        EXPECT_EQ(list.find("Area : PUBSEC "), std::string::npos) << list;
        EXPECT_EQ(list.find("Secret stuff"), std::string::npos) << list;
        EXPECT_EQ(list.find("   5K "), std::string::npos) << list;
        EXPECT_NE(lineOf(list, "HIDDEN.ZIP").find("<unknown>"), std::string::npos) << list;
        EXPECT_NE(lineOf(list, "MINE.ZIP").find("<unknown>"), std::string::npos) << list;
        const std::string secretDir = dir.path() + "/files/pub/secret/";
        for (const std::string& warning :
             {"Warning : area PUB: files/pub/mine.zip leads to " + secretDir +
                  "hidden.zip, outside the folders of the listed areas; not followed\n",
              "Warning : area UP: files/up/hidden.zip leads to " + secretDir +
                  "hidden.zip, outside the folders of the listed areas; not followed\n",
              "Warning : area UP2: files/up2/FILES.BBS leads to " + secretDir +
                  "FILES.BBS, outside the folders of the listed areas; not followed\n"}) {
            EXPECT_NE(result.err.find(warning), std::string::npos) << warning << result.err;
        }
    }
}

// An information file the configuration names inside an upload area is read as a catalogue
// is: an uploader who replaces it with a link to a file outside the listed folders publishes
// nothing. One the sysop keeps outside the area folders may be a link of the sysop's own.
TEST(LinksInfoFile, AnInformationFileInAnAreaFolderFollowsTheLinkRule) {
    struct TCase {
        const char* name;
        const char* header;  // AllHeader
        const char* link;    // the link made at that place, "" for a plain file
        bool shown;          // the text of outside/secret.txt is at the top of the list
    };
    const TCase cases[] = {
        {"a plain file in the area folder", "files\\up\\HEADER.TXT", "", false},
        {"a link out of the board", "files\\up\\HEADER.TXT", "../../outside/secret.txt", false},
        {"a link on the way", "files\\up\\sub\\HEADER.TXT", "../../outside", false},
        {"a link of the sysop's own", "info\\HEADER.TXT", "../outside/secret.txt", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        TBoardBuilder board(dir.path());
        board.addArea(plainArea("UP", "files/up", "UP.ZIP  An upload\r\n"));
        board.addFile("files/up", "up.zip", 100, kOld);
        board.writeFile("outside/secret.txt", "TOPSECRET root:x:0:0\r\n", kOld);
        board.writeFile("outside/HEADER.TXT", "TOPSECRET root:x:0:0\r\n", kOld);
        board.writeFile("KAP.CFG", std::string("[Paths]\r\nMaxDir = max\r\nAllFiles = "
                                               "ALLFILES.TXT\r\nAllFilesZip = ALLFILES.ZIP\r\n"
                                               "AllHeader = ") +
                                       c.header + "\r\n[Global]\r\nGenerateHtml = NO\r\n");
        std::string place = c.header;
        std::replace(place.begin(), place.end(), '\\', '/');
        if (*c.link == '\0') board.writeFile(place, "Welcome to the board\r\n", kOld);
        ASSERT_TRUE(board.build());
        namespace fs = std::filesystem;
        if (*c.link != '\0') {
            const fs::path at = fs::path(dir.path()) / place;
            const fs::path linkAt = std::string(c.link) == "../../outside" ? at.parent_path() : at;
            fs::create_directories(linkAt.parent_path());
            fs::create_symlink(c.link, linkAt);
        }

        const TKapResult result = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string list = dir.read("ALLFILES.TXT");
        EXPECT_EQ(list.find("TOPSECRET") != std::string::npos, c.shown) << list;
        if (*c.link == '\0') {
            EXPECT_EQ(list.rfind("Welcome to the board\r\n", 0), 0U) << list;
            EXPECT_EQ(result.err, "") << result.err;
        } else if (!c.shown) {
            EXPECT_NE(result.err.find(std::string("Warning : file ") + c.header + ": files/up/"),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find(dir.path() + "/outside/"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(", outside the folders of the listed areas; not followed\n"),
                      std::string::npos)
                << result.err;
        }
    }
}

// An uploader swaps the catalogue of an area for a link, or for a FIFO, and back, as fast as
// it can, while the run reads the board again and again.
class LinksSwapped : public ::testing::Test {
  protected:
    void SetUp() override {
        TBoardBuilder board(fDir.path());
        board.addArea(plainArea("R", "files/r", "R.ZIP  An honest file\r\n"));
        board.addFile("files/r", "r.zip", 100, kOld);
        board.writeFile("outside/secret.txt", "TOPSECRET  root:x:0:0\r\n", kOld);
        board.writeFile("KAP.CFG",
                        "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
                        "HtmlFilesDir = html\r\n");
        ASSERT_TRUE(board.build());
        std::filesystem::create_directories(fDir / "html");
    }

    // Exchanges FILES.BBS and `other` in the area folder until `stop`.
    void swapUntilStopped(const std::string& other) {
        const std::string a = fDir / "files/r/FILES.BBS";
        const std::string b = fDir / ("files/r/" + other);
        while (!fStop.load()) {
            ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
    }

    // Runs kap again and again for about `seconds`; each run must end within 10 s. Returns
    // the number of runs.
    int runRepeatedly(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int runs = 0;
        TKapOptions options;
        options.epoch = kRunTime;
        while (std::chrono::steady_clock::now() < end || runs < 5) {
            const int pid = startKap(KAP_BINARY, fDir.path(), {"/Q"}, options);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            pid_t done = 0;
            while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (done == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "run " << runs << " did not end within 10 s";
                return runs;
            }
            ++runs;
            for (const char* output : {"ALLFILES.TXT", "html/R.html", "html/allfiles.html"}) {
                const std::string text = fDir.read(output);
                EXPECT_EQ(text.find("TOPSECRET"), std::string::npos) << output << " run " << runs;
            }
        }
        return runs;
    }

    TTempDir fDir;
    std::atomic<bool> fStop{false};
};

TEST_F(LinksSwapped, ALinkSwappedInNeverLeadsOutside) {
    std::filesystem::create_symlink(fDir / "outside/secret.txt", fDir / "files/r/evil");
    std::thread swapper([this] { swapUntilStopped("evil"); });
    const int runs = runRepeatedly(3.0);
    fStop = true;
    swapper.join();
    EXPECT_GE(runs, 5);
}

TEST_F(LinksSwapped, AFifoSwappedInNeverBlocks) {
    ASSERT_EQ(::mkfifo((fDir / "files/r/fifo").c_str(), 0644), 0);
    std::thread swapper([this] { swapUntilStopped("fifo"); });
    const int runs = runRepeatedly(3.0);
    fStop = true;
    swapper.join();
    EXPECT_GE(runs, 5);
    // With the FIFO in place for good, the area is left out with a warning.
    const std::string fifo = fDir / "files/r/FILES.BBS";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const TKapResult result = runKap(KAP_BINARY, fDir.path(), {}, kRunTime);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : area R: catalogue files/r/files.bbs is not a regular "
                              "file\n"),
              std::string::npos)
        << result.err;
}

}  // namespace
