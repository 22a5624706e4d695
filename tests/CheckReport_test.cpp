// The check report of the catalogues (/X and CheckReport): the real kap binary on a board with
// every kind of finding, folders shared by areas, a missing catalogue and a missing folder; the
// same with the report set in KAP.CFG; and the Walnut Creek CP/M board, laid out by its own
// script from ../shared/realfiles/walnut-cpm-tree (skipped when that folder is absent).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

using namespace std::string_literals;

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kOld = 900000000;

class CheckReport : public ::testing::Test {
  protected:
    void SetUp() override {
        TBoardBuilder board(fDir.path());
        board.setAccessClasses({{30, "Normal", "", ""}, {100, "Sysop", "", ""}});
        // Two areas share files/util, each with a catalogue of its own.
        board.addArea(plainArea("UTIL", "files/util",
                                "; Utilities\r\n"
                                "PKZ204G.EXE  PKZip, upper case in the catalogue only\r\n"
                                "README.TXT   Read me\r\n"
                                "GONE.ZIP     Listed, never uploaded\r\n"
                                "readme.txt   Read me again\r\n"
                                "X\\..\\SECRET.TXT  Climbs out of the folder\r\n"
                                "EXACT.ZIP    Spelled as on disk\r\n"
                                "GONE.ZIP     Still not there\r\n"
                                "NAME\x07.ZIP  A bell in the name\r\n"));
        TBoardArea old = plainArea("UTIL.OLD", "files/util",
                                   "EXTRA.ZIP  Listed by the second catalogue\r\n"
                                   "LOST.ZIP   Gone too\r\n");
        old.catalogueName = "OLD.BBS";
        // The database spells the catalogue's path in other letters than the disk.
        old.filesbbs = "files/UTIL/old.bbs";
        board.addArea(old);
        for (const char* name : {"pkz204g.exe", "README.TXT", "EXACT.ZIP", "extra.zip", "gophermap",
                                 "00-INDEX.TXT", "DESCRIPT.ION", "old.bak", "new upload.zip"}) {
            board.addFile("files/util", name, 100, kOld);
        }
        board.addFile("files/util/sub", "inner.zip", 100, kOld);
        // A folder without its catalogue: every file is unlisted.
        board.addArea(plainArea("GAMES", "files/games", std::nullopt));
        board.addFile("files/games", "doom.zip", 100, kOld);
        // A folder that is not there.
        TBoardArea gone = plainArea("GONE", "files/gone", std::nullopt);
        gone.downpath = "files/nowhere/";
        board.addArea(gone);
        // Letter case, and a file that differs from the catalogue's name only in letter case:
        // the catalogue is the file of its exact name.
        TBoardArea clean = plainArea("CLEAN", "files/clean", "CLEAN.ZIP  All in order\r\n");
        clean.catalogueName = "files.bbs";
        clean.filesbbs = "files/clean/files.bbs";
        board.addArea(clean);
        board.addFile("files/clean", "clean.zip", 100, kOld);
        board.addFile("files/clean", "FILES.BBS", 100, kOld);
        // Above the privilege: its catalogue does not count.
        TBoardArea sysop = plainArea("SYSOP", "files/sysop", "SECRET.ZIP  Above the privilege\r\n");
        sysop.access = "Sysop";
        board.addArea(sysop);
        ASSERT_TRUE(board.build());
        ASSERT_EQ(::symlink("extra.zip", (fDir / "files/util/link.zip").c_str()), 0);
        ASSERT_EQ(::symlink("sub", (fDir / "files/util/sublink").c_str()), 0);
        writeConfig("");
    }

    void writeConfig(const std::string& paths) {
        fDir.write("KAP.CFG",
                   "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n" +
                       paths +
                       "[Global]\r\nBbsName = Check BBS\r\nPrivilege = Normal\r\n"
                       "GenerateHtml = NO\r\n"
                       "CheckIgnore = gophermap, *.BAK\r\n"
                       "CheckIgnore = 00-index.txt\r\n");
    }

    TKapResult run(const std::vector<std::string>& args) {
        return runKap(KAP_BINARY, fDir.path(), args, kRunTime);
    }

    TTempDir fDir;
};

const std::string kExpected =
    "Check of the catalogues of Check BBS at 05.03.2000 14:07\r\n"
    "\r\n"
    "files/util/ : UTIL, UTIL.OLD\r\n"
    "missing  GONE.ZIP  (UTIL)\r\n"
    "twice    readme.txt  (UTIL)\r\n"
    "refused  X\\..\\SECRET.TXT  (UTIL)\r\n"
    "twice    GONE.ZIP  (UTIL)\r\n"
    "refused  NAME^G.ZIP  (UTIL)\r\n"
    "missing  LOST.ZIP  (UTIL.OLD)\r\n"
    "Unlisted files that are no archive KAP can read:\r\n"
    "unlisted DESCRIPT.ION\r\n"
    "unlisted link.zip\r\n"
    "unlisted new upload.zip\r\n"
    "\r\n"
    "files/games/ : GAMES (no catalogue)\r\n"
    "Unlisted files that are no archive KAP can read:\r\n"
    "unlisted doom.zip\r\n"
    "\r\n"
    "files/nowhere/ : not found, GONE (no catalogue)\r\n"
    "\r\n"
    "files/clean/ : CLEAN\r\n"
    "Unlisted files that are no archive KAP can read:\r\n"
    "unlisted FILES.BBS\r\n"
    "\r\n"
    "Summary : 5 areas in 4 folders, 4 with findings\r\n"
    "  missing         2\r\n"
    "  unlisted        5\r\n"
    "  twice           2\r\n"
    "  refused         2\r\n"
    "Names that differ from the disk in letter case only (no finding): 4\r\n";

TEST_F(CheckReport, ReportsEveryKindOfFindingAndLeavesTheBoardAsItWas) {
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    const TKapResult result = run({"/XCheck.txt"});
    // Findings do not change the exit code.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(fDir.read("Check.txt"), kExpected);
    // Both CheckIgnore lines are settings, not unknown keys.
    EXPECT_EQ(result.err.find("unknown key"), std::string::npos) << result.err;
    const TBoardSnapshot after = takeSnapshot(fDir.path());
    const auto outputs = [](const std::string& path) {
        return path == "ALLFILES.TXT" || path == "Check.txt" || path == ".kap.lock" ||
               path == ".kap-archives";
    };
    std::string changes;
    for (const auto& change : snapshotChanges(before, after, outputs)) changes += change + "\n";
    EXPECT_EQ(changes, "");
}

TEST_F(CheckReport, CheckReportSettingWritesTheSameReport) {
    fDir.mkdir("reports");
    writeConfig("CheckReport = reports/check.txt\r\n");
    const TKapResult result = run({});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(fDir.read("reports/check.txt"), kExpected);
    // The switch wins over the setting.
    ASSERT_EQ(run({"/Xother.txt"}).exitCode, 0);
    EXPECT_EQ(fDir.read("other.txt"), kExpected);
}

TEST_F(CheckReport, ReportThatCannotBeWrittenFailsTheRunAndKeepsTheOldOne) {
    fDir.write("check.txt", "yesterday's report\r\n");
    fDir.write("nofolder", "a file, not a folder\r\n");
    struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"below a file",
         {"/Xnofolder/check.txt"},
         "Error : file nofolder/check.txt could not be written: Not a directory\n"},
        {"over a catalogue",
         {"/Xfiles/util/OLD.BBS"},
         "Error : file files/util/OLD.BBS is not written: this run reads it\n"},
        {"over the list",
         {"/XALLFILES.TXT"},
         "Error : file ALLFILES.TXT is not written: another output of this run has the same "
         "path\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TKapResult result = run(c.args);
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(fDir.read("check.txt"), "yesterday's report\r\n");
    EXPECT_EQ(fDir.read("files/util/OLD.BBS"),
              "EXTRA.ZIP  Listed by the second catalogue\r\nLOST.ZIP   Gone too\r\n");
}

// Lays out the Walnut Creek CP/M board with the script that comes with it; false when the
// tree or python3 is not there.
bool layOutWalnut(const std::string& folder, std::string* why) {
    const std::string tree = KAP_SHARED_DIR "/realfiles/walnut-cpm-tree";
    if (!std::filesystem::is_regular_file(tree + "/mkwalnut.py")) {
        *why = "no " + tree;
        return false;
    }
    const std::string command =
        "python3 '" + tree + "/mkwalnut.py' '" + folder + "' --force >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        *why = "mkwalnut.py did not run (is python3 installed?)";
        return false;
    }
    return true;
}

size_t countLines(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        if (at == 0 || text[at - 1] == '\n') ++n;
    }
    return n;
}

// The real board: in its 602 folders lie files that no catalogue names, and one catalogue
// names a file that is not there. The report does not change the lists.
TEST(CheckReportWalnut, ReportsTheUnlistedFilesOfTheRealBoard) {
    TTempDir dir;
    std::string why;
    if (!layOutWalnut(dir / "walnut", &why)) GTEST_SKIP() << why;
    const std::string board = dir / "walnut";
    const TKapResult plain = runKap(KAP_BINARY, board, {"/Q", "/SSysop"}, kRunTime);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string lists = readWholeFile(board + "/ALLFILES.TXT");
    const TKapResult result = runKap(KAP_BINARY, board, {"/Q", "/SSysop", "/Xcheck.txt"}, kRunTime);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readWholeFile(board + "/ALLFILES.TXT"), lists);
    const std::string report = readWholeFile(board + "/check.txt");
    const std::map<std::string, size_t> expected = {{"unlisted gophermap\r\n", 602},
                                                    {"unlisted 00-INDEX.TXT\r\n", 602},
                                                    {"unlisted WILDCAT.TXT\r\n", 600},
                                                    {"unlisted DESCRIPT.ION\r\n", 248},
                                                    {"missing  ", 1},
                                                    {"twice    ", 0},
                                                    {"refused  ", 0}};
    for (const auto& [line, n] : expected) EXPECT_EQ(countLines(report, line), n) << line;
    EXPECT_NE(report.find("Summary : 602 areas in 602 folders, 602 with findings\r\n"
                          "  missing         1\r\n"
                          "  unlisted     2054\r\n"),
              std::string::npos)
        << report.substr(report.size() > 400 ? report.size() - 400 : 0);
}

}  // namespace
