// End-to-end tests: the real kap binary on a board laid out in a temporary folder, its
// standard output, exit code and every output file compared byte for byte with the expected
// files under tests/golden/<case>/ (KAP_UPDATE_GOLDEN=1 rewrites them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardScript.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"
#include "output/THtmlAreaWriter.h"

namespace {

using namespace std::string_literals;

// The board script and the kap binary both get this time, so ages such as "1d" in the script are
// counted from the same moment the run takes as now. The golden files depend on it.
constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC

// A small board: two divisions, areas of every privilege, upper-case catalogue names over
// lower-case files, a missing file, comment and continuation lines, old and new files.
const char* const kSmallBoard = R"(
maxdir max
database farea
division UTIL | Utilities
area UTIL.DOS | files/dos | DOS utilities | Normal
area UTIL.WIN | files/win | Windows utilities | Worthy
enddivision
area ARC | files/arc | Archivers | Normal
area SYSOP | files/sysop | Sysop only | Sysop
area EMPTY | files/empty | Nothing here yet | Normal
catalogue files/dos
; DOS utilities
PKZ204G.EXE  PKZIP 2.04g archiver
LIST95.ZIP   List 9.5 file viewer, shows text files of any size in a window, with search
                               and hex mode
GONE.ZIP     Deleted from disk
NEW.ZIP      Uploaded yesterday
.end
file files/dos pkz204g.exe 202574 1993-02-01
file files/dos list95.zip 98304 1996-11-03
file files/dos new.zip 2049 1d
catalogue files/win
WINZIP.ZIP   WinZip for Windows
.end
file files/win winzip.zip 655360 1997-08-30
catalogue files/arc
ZOO.EXE      Zoo archiver
ARJ.EXE      ARJ archiver
LHA.EXE      LHA archiver, fresh
.end
file files/arc zoo.exe 1024 1991-01-01
file files/arc arj.exe 1025 1998-01-01
file files/arc lha.exe 0 2d
catalogue files/sysop
SECRET.ZIP   Sysop tools
.end
file files/sysop secret.zip 5000 1d
catalogue files/empty
.end
)";

const char* const kBaseConfig =
    "[Paths]\r\n"
    "MaxDir = max\r\n"
    "AllFiles = ALLFILES.TXT\r\n"
    "NewFiles = NEWFILES.TXT\r\n"
    "[Global]\r\n"
    "BbsName = Test Board\r\n"
    "GenerateHtml = NO\r\n";

// A test lays out a board, runs the binary in its folder and compares what came out. GoogleTest
// makes a new fixture object for each test, so the tests share no files; several runs inside one
// test do share the folder.
class EndToEnd : public ::testing::Test {
  protected:
    // Lays out `script` with `config` as KAP.CFG.
    void layOut(const std::string& script, const std::string& config) {
        TBoardBuilder board(fDir.path());
        std::string error;
        // A failing ASSERT leaves this helper but not the test that called it, which goes on to
        // its next statement.
        ASSERT_TRUE(loadBoardScript(script, kRunTime, fDir.path(), board, &error)) << error;
        // With an empty `config` no file is written here, so a test can supply its own or run
        // without one.
        if (!config.empty()) board.writeFile("KAP.CFG", config);
        ASSERT_TRUE(board.build());
    }

    TKapResult run(const std::vector<std::string>& args = {}) {
        return runKap(KAP_BINARY, fDir.path(), args, kRunTime);
    }

    // Compares standard output, standard error and the named output files with the golden
    // case.
    void expectOutputs(const std::string& goldenCase, const TKapResult& result,
                       const std::vector<std::string>& files) {
        // compareGolden answers with a text, and an empty one counts as equal. Expecting "" makes
        // a failure print that text.
        EXPECT_EQ(compareGolden(KAP_SOURCE_DIR, goldenCase, "stdout.txt", result.out), "");
        EXPECT_EQ(compareGolden(KAP_SOURCE_DIR, goldenCase, "stderr.txt", result.err), "");
        for (const auto& name : files) {
            SCOPED_TRACE(name);
            // Leaving here keeps a missing list from being read and compared as if it had been
            // written.
            ASSERT_TRUE(std::filesystem::exists(fDir / name)) << name << " was not written";
            EXPECT_EQ(compareGolden(KAP_SOURCE_DIR, goldenCase, name, fDir.read(name)), "");
        }
    }

    // Board, configuration and outputs all lie below this folder, and the binary is started in it,
    // so relative paths in KAP.CFG and in the switches refer to it.
    TTempDir fDir;
};

TEST_F(EndToEnd, SmallBoard) {
    layOut(kSmallBoard, kBaseConfig);
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("small-board", result, {"ALLFILES.TXT", "NEWFILES.TXT"});
}

TEST_F(EndToEnd, AreaDatWhenThereIsNoFAreaDat) {
    std::string script = kSmallBoard;
    // The 14 characters replaced are exactly "database farea", so the rest of the script and its
    // files stay the same, and the two database forms are tested on one board.
    script.replace(script.find("database farea"), 14, "database area");
    layOut(script, kBaseConfig);
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("area-dat", result, {"ALLFILES.TXT"});
}

TEST_F(EndToEnd, SelectionsAndSorting) {
    // FileSort comes first because the base configuration still stands in [Global] at that point.
    // The [Areas] lines cover three forms: a name with an order of its own, a wildcard, and a name
    // with a minus in front.
    layOut(kSmallBoard, std::string(kBaseConfig) +
                            "FileSort = File, Descending\r\n"
                            "[Areas]\r\n"
                            "ARC = Date\r\n"
                            "UTIL*\r\n"
                            "-UTIL.WIN\r\n");
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("selections", result, {"ALLFILES.TXT", "NEWFILES.TXT"});
}

TEST_F(EndToEnd, AreasSortedByNameRunFromZToA) {
    // Both keys go without a heading into [Global], which the base configuration leaves open.
    layOut(kSmallBoard, std::string(kBaseConfig) + "Sort = YES\r\nPrivilege = Sysop\r\n");
    const auto result = run({"/NS"});
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("sorted-areas", result, {"ALLFILES.TXT"});
}

TEST_F(EndToEnd, PrivilegeFilterFromTheCommandLine) {
    layOut(kSmallBoard, kBaseConfig);
    // "worthy" is found without regard to case; the Sysop area stays out.
    const auto result = run({"/Sworthy"});
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("privilege", result, {"ALLFILES.TXT"});
}

TEST_F(EndToEnd, KilobytesOffAndSummaryOff) {
    // Summary has to come before the [Style] heading: it belongs to [Global], and an unknown key
    // in a settings section stops the run.
    layOut(kSmallBoard, std::string(kBaseConfig) +
                            "Summary = NO\r\n"
                            "[Style]\r\n"
                            "InKbytes = NO\r\n"
                            "WordBreak = 30\r\n");
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("bytes-no-summary", result, {"ALLFILES.TXT", "NEWFILES.TXT"});
}

TEST_F(EndToEnd, InformationFilesWithAndWithoutFinalLineFeed) {
    layOut(kSmallBoard, std::string(kBaseConfig) +
                            "[Paths]\r\n"  // a second block: the first MaxDir still wins
                            "AllHeader = head-all.txt\r\n"
                            "NewHeader = head-new.txt\r\n");
    // The first file ends with a line feed. The second mixes CRLF with no final line feed and has
    // 0x1A, the DOS end-of-text character, in the middle. The space after \x1a also ends the
    // escape, which would otherwise take in any hex digits that follow.
    fDir.write("head-all.txt", "Welcome\nto the board\n");
    fDir.write("head-new.txt", "New files\r\nthis week\x1a then garbage");
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("info-files", result, {"ALLFILES.TXT", "NEWFILES.TXT"});
}

TEST_F(EndToEnd, NoAreaFound) {
    layOut("maxdir max\ndatabase none\n", kBaseConfig);
    // The folder of this list does not exist either, yet the code is 2 and not 3: having no area
    // counts before a list that cannot be opened.
    const auto result = run({"/LAmissing/all.txt"});
    EXPECT_EQ(result.exitCode, 2);
    expectOutputs("no-area", result, {});
}

TEST_F(EndToEnd, AllFilesListCannotBeOpened) {
    layOut(kSmallBoard, kBaseConfig);
    // Neither list can be opened, and 3 is the code for the all-files list, so that one is
    // reported ahead of the new-files list, whose code is 4.
    const auto result = run({"/LAmissing/all.txt", "/LNmissing/new.txt"});
    EXPECT_EQ(result.exitCode, 3);
    expectOutputs("no-allfiles", result, {});
}

TEST_F(EndToEnd, NewFilesListCannotBeOpened) {
    layOut(kSmallBoard, kBaseConfig);
    const auto result = run({"/LNmissing/new.txt"});
    EXPECT_EQ(result.exitCode, 4);
    expectOutputs("no-newfiles", result, {});
    EXPECT_FALSE(std::filesystem::exists(fDir / "ALLFILES.TXT"));  // nothing is written
}

TEST_F(EndToEnd, ListThatCannotBeWrittenIsReported) {
    // /dev/full opens like any file but refuses each write with "No space left on device". That
    // reaches the failure after a successful open, which a missing folder cannot show. Systems
    // without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    layOut(kSmallBoard, kBaseConfig);
    const auto result = run({"/LA/dev/full"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(
        result.err.find("Error : file /dev/full could not be written: No space left on device\n"),
        std::string::npos)
        << result.out << result.err;
    // The success message must not follow a failed write.
    EXPECT_EQ(result.out.find("Filelist written"), std::string::npos);
}

TEST_F(EndToEnd, CommandLineErrorsAndHelp) {
    layOut(kSmallBoard, kBaseConfig);
    // The cases share one board because none of them gets as far as writing a list. "/?" and "/?x"
    // share one golden case, so their output has to be the same byte for byte. Help asked for as
    // the first switch ends with 255, after another switch with 1, and the GNU forms end with 0.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* goldenCase;
    } cases[] = {
        {{"/?"}, 255, "help"},
        {{"/?x"}, 255, "help"},
        {{"/NS", "/?"}, 1, "help-among-others"},
        {{"/X"}, 1, "bad-switch"},
        {{"/c"}, 1, "bad-config-switch"},
        {{"/b10"}, 1, "bad-wordbreak"},
        {{"--help"}, 0, "gnu-help"},
        {{"/NS", "-h"}, 0, "gnu-help"},
        {{"--version"}, 0, "version"},
        {{"/Q", "/X"}, 1, "quiet-bad-switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goldenCase);
        const auto result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(
            compareGolden(KAP_SOURCE_DIR, "cli", std::string(c.goldenCase) + ".txt", result.out),
            "");
        // Standard error has a golden file of its own, so a message that moves from one stream to
        // the other is noticed.
        EXPECT_EQ(compareGolden(KAP_SOURCE_DIR, "cli", std::string(c.goldenCase) + ".err.txt",
                                result.err),
                  "");
        // A rejected switch or a request for help must end the run before a list appears, also
        // where a valid switch such as /NS came first.
        EXPECT_FALSE(std::filesystem::exists(fDir / "ALLFILES.TXT"));
    }
}

// A quiet run writes nothing on standard output and the same lists; a run into a pipe writes
// its progress one line per area, without the line counter or a carriage return.
TEST_F(EndToEnd, QuietRunsAndRunsIntoAPipe) {
    layOut(kSmallBoard, kBaseConfig);
    const TKapResult loud = run();
    ASSERT_EQ(loud.exitCode, 0);
    // The list is kept in memory because the quiet run writes to the same path.
    const std::string list = fDir.read("ALLFILES.TXT");
    const TKapResult quiet = run({"/Q"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(fDir.read("ALLFILES.TXT"), list);

    TKapOptions options;
    options.epoch = kRunTime;
    // The default way of running is compared with a real pipe: both must give the same bytes.
    options.pipeOutput = true;
    const TKapResult piped = runKap(KAP_BINARY, fDir.path(), {}, options);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, loud.out);
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.find("Line "), std::string::npos);
    // The two lines have to follow each other directly. UTIL.WIN stands between these areas in the
    // script but asks for Worthy, so it must not show up here.
    EXPECT_NE(piped.out.find("\nArea UTIL.DOS         : DOS utilities\nArea ARC "),
              std::string::npos)
        << piped.out;
}

// What a sysop got wrong is told on standard error, one line each, and changes no output: where
// the mistake changes nothing, the lists are those of a run without it.
TEST_F(EndToEnd, MisconfigurationsAreWarnedAbout) {
    layOut(kSmallBoard, kBaseConfig);
    const TKapResult clean = run();
    ASSERT_EQ(clean.exitCode, 0);
    // The plain board gives no warning at all, which is what lets the cases below compare standard
    // error as a whole.
    ASSERT_EQ(clean.err, "");
    const std::string allFiles = fDir.read("ALLFILES.TXT");
    const std::string newFiles = fDir.read("NEWFILES.TXT");
    // These folders are made after the clean run, and no area leads to them until the last case
    // defines NOCAT and REFUSED. The two names here are the "2 catalogue names refused" of that
    // case; files/nocat exists but has no catalogue.
    fDir.write("files/refused/FILES.BBS", "X\\..\\Y.ZIP  climbs\r\nC:X.ZIP  a drive\r\n");
    fDir.mkdir("files/nocat");
    // The warning about WordBreak shows that a line of this length is counted once: seven base
    // lines, [Style] as 8, MarkNew as 9 and WordBreak as 10. Were the long line split, the number
    // would be higher.
    const std::string longLine(200, 'x');
    const struct {
        const char* what;
        std::string more;  // appended to the configuration
        std::vector<std::string> args;
        // The whole of standard error, not a part of it: an empty text means that the run must not
        // warn.
        std::string warnings;
        bool same;  // the lists are those of the clean run
    } cases[] = {
        {"a long line is one line",
         "[Style]\r\nMarkNew = " + longLine + "\r\nWordBreak = 10\r\n",
         {},
         "Warning : KAP.CFG line 10: WordBreak = 10 is below 20; 20 is used\n",
         false},
        {"a privilege with keys",
         "Privilege = Normal/AB\r\n",
         {},
         "Warning : KAP.CFG line 8: Privilege = Normal/AB: a privilege has no keys; /AB is "
         "ignored\n",
         false},
        {"yes or no",
         "[Style]\r\nInKbytes = Ja\r\n",
         {},
         "Warning : KAP.CFG line 9: InKbytes = Ja is neither YES nor NO; YES is used\n",
         true},
        {"text after a number",
         "[Global]\r\nRecentNew = 7days\r\n",
         {},
         "Warning : KAP.CFG line 9: RecentNew = 7days is not a number; 7 is used\n",
         true},
        {"no number",
         "[Global]\r\nRecentNew = a week\r\n",
         {},
         "Warning : KAP.CFG line 9: RecentNew = a week is not a number; 7 is used\n",
         true},
        {"a feed size that is no number",
         "[Global]\r\nFeedSize = many\r\n",
         {},
         "Warning : KAP.CFG line 9: FeedSize = many is not a number; 100 is used\n",
         true},
        {"a thread count that is no number",
         "[Global]\r\nThreads = all\r\n",
         {},
         "Warning : KAP.CFG line 9: Threads = all is not a number; one per processor is used\n",
         true},
        {"more threads than kap uses",
         "[Global]\r\nThreads = 64\r\n",
         {},
         "Warning : KAP.CFG line 9: Threads = 64 is above 16; 16 is used\n",
         true},
        {"as many threads as kap uses", "[Global]\r\nThreads = 16\r\n", {}, "", true},
        {"one thread", "[Global]\r\nThreads = 1\r\n", {}, "", true},
        {"a site address that is not absolute",
         "[Global]\r\nSiteUrl = www.example.org/files\r\n",
         {},
         "Warning : KAP.CFG line 9: SiteUrl = www.example.org/files is not an absolute address "
         "(scheme://host/...); links stay relative\n",
         true},
        {"the search page yes or no",
         "[Global]\r\nSearchPage = maybe\r\n",
         {},
         "Warning : KAP.CFG line 9: SearchPage = maybe is neither YES nor NO; YES is used\n",
         true},
        {"a word break too small",
         "[Style]\r\nWordBreak = 10\r\n",
         {},
         "Warning : KAP.CFG line 9: WordBreak = 10 is below 20; 20 is used\n",
         false},
        {"an unknown file order",
         "[Global]\r\nFileSort = Size\r\n",
         {},
         "Warning : KAP.CFG line 9: FileSort = Size is not a file order; None, Ascending is used\n",
         true},
        {"an unknown direction",
         "[Global]\r\nFileSort = Date, Desc\r\n",
         {},
         "Warning : KAP.CFG line 9: FileSort = Date, Desc is not a file order; Date, Ascending "
         "is used\n",
         false},
        {"an information file that is not there",
         "",
         {"/IAnowhere.txt"},
         "Warning : file nowhere.txt not found; it is left out\n",
         false},
        {"names of the template and mapping sections are no settings",
         "[TextFileArea]\r\nHeader = '%'\r\n[DriveMapping]\r\nQ: = /nowhere\r\n"
         "[HtmlDirMapping]\r\nfiles = x\r\n[Areas]\r\n*\r\n",
         {},
         "",
         false},
        {"an area without its folder, a drive without mapping, a catalogue missing, refused names",
         "[AreaDefinition]\r\nGONE = D:\\NOWHERE\\, , Normal, Gone\r\n"
         "NOCAT = files\\nocat\\, , Normal, No catalogue\r\n"
         "REFUSED = files\\refused\\, , Normal, Refused names\r\n",
         {},
         "Warning : drive D: has no mapping in [DriveMapping]; its paths are read without the "
         "drive letter\n"
         "Warning : area GONE: folder D:\\NOWHERE\\ not found\n"
         "Warning : area NOCAT: catalogue files\\nocat\\FILES.BBS not found\n"
         "Warning : area REFUSED: 2 catalogue names refused (a path, a drive or a control "
         "character in the name); they are listed as not found\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew from the base text, so a mistake of one case does not reach the
        // next.
        fDir.write("KAP.CFG", kBaseConfig + c.more);
        const TKapResult result = run(c.args);
        // Warnings leave the exit code of a real run at 0; it is --check that turns them into 9.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, c.warnings);
        if (c.same) {
            // Standard output is compared too, so a warning must not leak into it or change the
            // progress and the totals.
            EXPECT_EQ(result.out, clean.out);
            EXPECT_EQ(fDir.read("ALLFILES.TXT"), allFiles);
            EXPECT_EQ(fDir.read("NEWFILES.TXT"), newFiles);
        }
    }

    // No configuration file: the defaults would put the pages into MaxDir's folder, the board's
    // own; a MaxDir that holds no area database.
    std::filesystem::remove(fDir / "KAP.CFG");
    // Without a configuration MaxDir is the current folder, where no area database lies. The pages
    // would go to that same folder, and this error gives code 8, ahead of the 2 for a board
    // without areas.
    TKapResult result = run();
    EXPECT_EQ(result.exitCode, 8);
    EXPECT_EQ(result.err,
              "Warning : configuration file KAP.CFG not found; the defaults are used\n"
              "Warning : .\\ holds neither FAREA.DAT nor AREA.DAT\n"
              "Error : HtmlFilesDir is not set, and its default .\\ is the folder of MaxDir; the "
              "pages would lie among the board's own files; set HtmlFilesDir to a folder of their "
              "own (html\\) or GenerateHtml = NO\n");
    fDir.write("KAP.CFG", std::string(kBaseConfig) + "[Paths]\r\n");
    // The switch overrides the MaxDir of the file, so the warning names max/typo/. With
    // GenerateHtml = NO the question of the pages' folder does not arise, and the run ends with 2
    // for lack of areas.
    result = run({"/Mmax/typo"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Warning : max/typo/ holds neither FAREA.DAT nor AREA.DAT\n"),
              std::string::npos)
        << result.err;
}

// A line of KAP.CFG that KAP cannot read stands for a path or a privilege the sysop meant: it
// stops the run with its error before anything is created, replaced or locked, and
// `kap --check` says the same. A rejected switch wins over a configuration error.
TEST_F(EndToEnd, ConfigurationErrorsStopTheRunBeforeAnythingIsTouched) {
    layOut(kSmallBoard, kBaseConfig);
    ASSERT_EQ(run().exitCode, 0);  // yesterday's lists stand
    const struct {
        const char* what;
        std::string config;  // replaces the base configuration
        std::vector<std::string> args;
        int exitCode;
        // The text standard error has to begin with; further lines may follow it.
        std::string errors;
    } cases[] = {
        {"a section name with a typo",
         "[Path]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n",
         {},
         8,
         "Error : KAP.CFG line 1: unknown section [Path] (did you mean [Paths]?); nothing was "
         "written\n"},
        {"a key of [Paths] with a typo, and a section in other letters",
         std::string(kBaseConfig) + "[Paths]\r\nHtmlFileDir = html\r\n[global]\r\nSort = NO\r\n",
         {},
         8,
         "Error : KAP.CFG line 9: unknown key HtmlFileDir in [Paths] (did you mean "
         "HtmlFilesDir?); nothing was written\n"
         "Error : KAP.CFG line 10: unknown section [global] (did you mean [Global]?); nothing "
         "was written\n"},
        {"a key of [Paths] in other letters",
         std::string(kBaseConfig) + "[Paths]\r\nmaxdir = max\r\n",
         {},
         8,
         "Error : KAP.CFG line 9: unknown key maxdir in [Paths] (did you mean MaxDir?); nothing "
         "was written\n"},
        {"a key of another settings section with a typo",
         std::string(kBaseConfig) + "Privlege = Normal\r\n",
         {},
         8,
         "Error : KAP.CFG line 8: unknown key Privlege in [Global] (did you mean Privilege?); "
         "nothing was written\n"},
        {"a key of [Style] in other letters",
         std::string(kBaseConfig) + "[Style]\r\nwordbreak = 45\r\n",
         {},
         8,
         "Error : KAP.CFG line 9: unknown key wordbreak in [Style] (did you mean WordBreak?); "
         "nothing was written\n"},
        {"a key no known one is near",
         std::string(kBaseConfig) + "[FILESBBS]\r\nColour = red\r\n",
         {},
         8,
         "Error : KAP.CFG line 9: unknown key Colour in [FILESBBS]; nothing was written\n"},
        {"a configuration file named that is not there",
         std::string(kBaseConfig),
         {"/Cnightly.cfg"},
         8,
         "Error : configuration file nightly.cfg cannot be read: No such file or directory; "
         "nothing was written\n"},
        {"/check typed for --check",
         std::string(kBaseConfig),
         {"/check"},
         8,
         "Error : configuration file heck cannot be read: No such file or directory (did you "
         "mean --check?); nothing was written\n"},
        {"a privilege that names no class",
         std::string(kBaseConfig) + "Privilege = Normall\r\n",
         {},
         8,
         "Error : KAP.CFG line 8: Privilege = Normall names no privilege class (did you mean "
         "Normal?); nothing was written\n"},
        {"a privilege number out of range",
         std::string(kBaseConfig) + "Privilege = 99999\r\n",
         {},
         8,
         "Error : KAP.CFG line 8: Privilege = 99999 names no privilege class; nothing was "
         "written\n"},
        {"a privilege that lists no area",
         std::string(kBaseConfig) + "Privilege = Limited\r\n",
         {},
         8,
         "Error : no area is at or below privilege Limited (5 areas defined); nothing was "
         "written\n"},
        {"a selection that admits nothing",
         std::string(kBaseConfig) + "[Areas]\r\nNOSUCH*\r\n",
         {},
         8,
         "Error : KAP.CFG line 8: [Areas] selects no area of the board (5 areas defined); "
         "nothing was written\n"},
        {"no HtmlFilesDir line, and MaxDir the current folder: the default pages' folder is "
         "the board's own",
         "[Paths]\r\nAllFiles = ALLFILES.TXT\r\n",
         {},
         8,
         "Warning : .\\ holds neither FAREA.DAT nor AREA.DAT\n"
         "Error : HtmlFilesDir is not set, and its default .\\ is the folder of MaxDir; the "
         "pages would lie among the board's own files; set HtmlFilesDir to a folder of their "
         "own (html\\) or GenerateHtml = NO\n"},
        {"the pages in MaxDir's folder",
         "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = MAX\\\r\n",
         {},
         8,
         "Error : KAP.CFG line 4: HtmlFilesDir MAX\\ is the folder of MaxDir; the pages would lie "
         "among the board's own files\n"},
        {"the pages in the folder of an area the run does not list",
         "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = FILES\\WIN\\\r\n",
         {},
         8,
         "Error : KAP.CFG line 4: HtmlFilesDir FILES\\WIN\\ is the folder of area UTIL.WIN; the "
         "pages would become its files\n"},
        {"the pages in a folder still to be made inside an area's folder",
         "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\n"
         "HtmlFilesDir = files\\dos\\html\\\r\n",
         {},
         8,
         "Error : KAP.CFG line 4: HtmlFilesDir files\\dos\\html\\ lies inside the folder of area "
         "UTIL.DOS; the pages would become its files\n"},
        {"a switch that names no class wins over a configuration error",
         std::string(kBaseConfig) + "Privilege = Normall\r\n",
         {"/Snormall"},
         1,
         "Parameter in error : /SNORMALL\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fDir.write("KAP.CFG", c.config);
        // Each case runs twice, plainly and with --check appended, and both runs must give the
        // same code and message and leave the folder as it was.
        for (const bool check : {false, true}) {
            SCOPED_TRACE(check ? "kap --check" : "kap");
            std::vector<std::string> args = c.args;
            if (check) args.push_back("--check");
            // Taken after KAP.CFG is written, so that the test's own change is not counted as one
            // of the run's.
            const TBoardSnapshot before = takeSnapshot(fDir.path());
            const TKapResult result = run(args);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
            // Cutting the output to the expected length compares the beginning. An output that is
            // too short fails as well, because substr then returns just what there is.
            EXPECT_EQ(result.err.substr(0, c.errors.size()), c.errors) << result.err;
            // The callback gives the same answer for every path, so lock files and temporary files
            // get no special treatment. Yesterday's lists are in the folder, so replacing them
            // would show up here.
            const auto changes = snapshotChanges(before, takeSnapshot(fDir.path()),
                                                 [](const std::string&) { return false; });
            EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
        }
    }
}

// kap --check writes nothing, not even a lock or a temporary file, prints what a run would do,
// and ends with 0 when a run would end cleanly, 9 when it would only warn.
TEST_F(EndToEnd, CheckWritesNothingAndTellsWhatARunWould) {
    // GenerateHtml is left out so that pages and the JSON listing take part. The base
    // configuration switches the pages off and could not show this.
    layOut(kSmallBoard,
           "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nNewFiles = NEWFILES.TXT\r\n"
           "HtmlFilesDir = html\r\nJsonFiles = all.json\r\n[Global]\r\nBbsName = Test Board\r\n");
    // The folder is made before the snapshot, so the first check finds a place for the pages
    // without having to create one.
    fDir.mkdir("html");
    // The order matters: the first pass needs a board without lists, and the second does a real
    // run on that same board before it checks.
    for (const bool yesterday : {false, true}) {
        SCOPED_TRACE(yesterday ? "after a run" : "before any run");
        if (yesterday) {
            ASSERT_EQ(run().exitCode, 0);
        }
        const TBoardSnapshot before = takeSnapshot(fDir.path());
        const TKapResult check = run({"--check"});
        // The code 0 is expected in both passes; whether lists and pages already exist makes no
        // difference to it.
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(check.err, "");
        const auto changes = snapshotChanges(before, takeSnapshot(fDir.path()),
                                             [](const std::string&) { return false; });
        EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
        EXPECT_NE(check.out.find("Check done, nothing was written:\n"), std::string::npos)
            << check.out;
        // KAP.CFG gives relative names, while the check prints full paths, so the sysop can see
        // where a run would write.
        EXPECT_NE(check.out.find("   All-files list  : " + fDir.path() + "/ALLFILES.TXT\n"),
                  std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("   HTML folder     : " + fDir.path() + "/html/\n"),
                  std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("   JSON listing    : " + fDir.path() + "/all.json\n"),
                  std::string::npos)
            << check.out;
        // Yesterday's pages stand unchanged: a run would write none of them.
        EXPECT_NE(
            check.out.find(yesterday ? ": a run writes 0 and deletes 0\n" : " and deletes 0\n"),
            std::string::npos)
            << check.out;
        EXPECT_EQ(check.out.find("Filelist written"), std::string::npos);
    }
    // A warning: exit code 9, and still nothing written.
    fDir.write("KAP.CFG", fDir.read("KAP.CFG") + "[Style]\r\nInKbytes = Ja\r\n");
    // A new snapshot is needed because the configuration has just been changed.
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    // /T has to act as --check does: it writes nothing and ends with 9, where a real run with the
    // same warning ends with 0.
    const TKapResult warned = run({"/T"});
    EXPECT_EQ(warned.exitCode, 9) << warned.out << warned.err;
    EXPECT_NE(warned.err.find("InKbytes = Ja is neither YES nor NO"), std::string::npos);
    EXPECT_TRUE(snapshotChanges(before, takeSnapshot(fDir.path()), [](const std::string&) {
                    return false;
                }).empty());
    // A lock held by a running KAP, and a folder that cannot be written, are found.
    const int lock = ::open((fDir / "html/.kap.lock").c_str(), O_RDONLY);
    // The lock file is there because the real run in the loop left it behind. Reading rights are
    // enough to lock it.
    ASSERT_GE(lock, 0);
    // The lock belongs to the file opened by this test, so the kap process started next cannot get
    // it. LOCK_NB makes the call fail at once instead of waiting.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const TKapResult locked = run({"--check"});
    ::close(lock);
    // The lock is released before the exit code is examined, so the next run is not held up by it.
    EXPECT_EQ(locked.exitCode, 6) << locked.out << locked.err;
    // The message is searched for and not compared as a whole, because the InKbytes warning from
    // the changed KAP.CFG stands on standard error as well.
    EXPECT_NE(locked.err.find("Error : another run is writing " + fDir.path() + "/html\n"),
              std::string::npos)
        << locked.err;
    // The switch names the configuration file itself as the all-files list. The check must refuse
    // with the code for that list, 3, before KAP.CFG could be overwritten.
    const TKapResult refused = run({"--check", "/LAKAP.CFG"});
    EXPECT_EQ(refused.exitCode, 3) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("Error : file KAP.CFG is not written: this run reads it\n"),
              std::string::npos)
        << refused.err;
}

// Where the system refused something, the message says why: an area folder that cannot be
// read, a list folder that cannot be written. As root the folders' modes refuse nothing, so
// the run goes as user nobody.
TEST_F(EndToEnd, MessagesGiveTheSystemsReason) {
    // The lists get a folder of their own, so writing can be forbidden there while the rest of the
    // board stays usable.
    layOut(kSmallBoard,
           "[Paths]\r\nMaxDir = max\r\nAllFiles = lists/ALLFILES.TXT\r\n"
           "NewFiles = lists/NEWFILES.TXT\r\n[Global]\r\nGenerateHtml = NO\r\n");
    fDir.mkdir("lists");
    // Nobody may walk the board and write the lists.
    ::chmod(fDir.path().c_str(), 0777);
    ::chmod((fDir / "lists").c_str(), 0777);
    TKapOptions options;
    options.epoch = kRunTime;
    // Root is not held back by file modes, so the run changes user just in that case. Any other
    // user is bound by the modes and runs as it is.
    options.asNobody = ::geteuid() == 0;

    ::chmod((fDir / "files/arc").c_str(), 0);
    // The switch moves the all-files list out of lists/ for this run. The area folder gets its
    // rights back directly afterwards, ahead of the ASSERT that may end the test early.
    TKapResult result = runKap(KAP_BINARY, fDir.path(), {"/LAALLFILES.TXT"}, options);
    ::chmod((fDir / "files/arc").c_str(), 0755);
    // 126 stands for a run that could not change its user; the checks below would then say nothing
    // about kap.
    ASSERT_NE(result.exitCode, 126) << "could not run as nobody";
    // An unreadable area folder costs a warning but does not fail the run.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Warning : area ARC: folder files\\arc\\ cannot be read: Permission "
                              "denied\n"),
              std::string::npos)
        << result.err;
    // One cause, one message: the catalogue inside the unreadable folder must not be reported as
    // missing on top.
    EXPECT_EQ(result.err.find("catalogue files\\arc\\"), std::string::npos) << result.err;

    // The first run put NEWFILES.TXT into this folder and left its lock there. Without that file
    // the second run has to create something in the folder, which mode 0555 forbids. The file must
    // go first, since that mode would also stop an ordinary user from removing it.
    std::filesystem::remove(fDir / "lists/.kap.lock");
    ::chmod((fDir / "lists").c_str(), 0555);
    // No switch this time, so the list goes to lists/ALLFILES.TXT as configured and meets the
    // protected folder.
    result = runKap(KAP_BINARY, fDir.path(), {}, options);
    ::chmod((fDir / "lists").c_str(), 0755);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_NE(result.err.find("Error : file lists/ALLFILES.TXT could not be opened: Permission "
                              "denied\n"),
              std::string::npos)
        << result.err;
}

TEST_F(EndToEnd, ConfigurationSwitchSelectsTheFile) {
    // No KAP.CFG is laid out, so ALLFILES.TXT can come about through a file named by a switch but
    // not through one found by default.
    layOut(kSmallBoard, "");
    fDir.write("Other.Cfg", std::string(kBaseConfig) + "[Paths]\r\n");
    // This second file exists and is valid, so if it were used, WRONG.TXT would give it away.
    fDir.write("cfg/kap.cfg", "[Paths]\r\nAllFiles = WRONG.TXT\r\n");
    // The configuration file is found without regard to case; only the first /C counts.
    const auto result = run({"/cother.cfg", "/Ccfg/kap.cfg"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(std::filesystem::exists(fDir / "ALLFILES.TXT"));
    EXPECT_FALSE(std::filesystem::exists(fDir / "WRONG.TXT"));
}

TEST_F(EndToEnd, SampleBoard) {
    const std::string script = readWholeFile(KAP_SOURCE_DIR "/examples/sample-board.txt");
    ASSERT_FALSE(script.empty());
    // The board is built by hand instead of with layOut, because the script is loaded with the
    // examples folder as its base and brings its own KAP.CFG.
    TBoardBuilder board(fDir.path());
    std::string error;
    ASSERT_TRUE(loadBoardScript(script, kRunTime, KAP_SOURCE_DIR "/examples", board, &error))
        << error;
    ASSERT_TRUE(board.build());
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> files = {"ALLFILES.TXT", "NEWFILES.TXT"};
    // The names come from the folder and not from a fixed list, so a page too many is compared as
    // well and fails for want of a golden file. The loop over the golden folder below finds a page
    // too few.
    for (const auto& page : std::filesystem::directory_iterator(fDir / "html")) {
        const std::string name = page.path().filename().string();
        if (name.front() != '.') files.push_back("html/" + name);  // the lock and page record vary
    }
    // A directory iterator promises no order; sorting keeps the sequence of comparisons the same
    // on each machine.
    std::sort(files.begin(), files.end());
    expectOutputs("sample-board", result, files);
    // Every expected page was written.
    for (const auto& page :
         std::filesystem::directory_iterator(KAP_SOURCE_DIR "/tests/golden/sample-board/html")) {
        EXPECT_TRUE(std::filesystem::exists(fDir / ("html/" + page.path().filename().string())))
            << page.path();
    }
    // Every page, and so every area's files, can be reached from allfiles.html: also the area
    // GFX beside the division GFX, and GAMES.C64/128 beside GAMES.C64_128.
    // The search page's data comes with it, as its script; the top page links the feed and the
    // JSON listing beside the pages.
    std::set<std::string> reached = {"search-data.js"};
    ASSERT_NE(fDir.read("html/search.html").find("<script src=\"search-data.js\">"),
              std::string::npos);
    std::vector<std::string> todo = {"allfiles.html"};
    while (!todo.empty()) {
        const std::string page = todo.back();
        todo.pop_back();
        // A page seen before is not read again. Without this, pages that link to each other would
        // keep the loop running for ever.
        if (!reached.insert(page).second) continue;
        const std::string html = fDir.read("html/" + page);
        for (size_t at = html.find("href=\""); at != std::string::npos;
             at = html.find("href=\"", at + 1)) {
            // href=" is six characters long. With the match at 0, the name GFX.html runs from 6 to
            // the quote at 14, and 14 - 0 - 6 gives its eight characters.
            const std::string link = html.substr(at + 6, html.find('"', at + 6) - at - 6);
            // A link with a slash leads out of the pages' folder, and the walk covers just that
            // folder.
            if (link.find('/') != std::string::npos) continue;
            // Pages are queued so that their own links get followed; any other file is an end
            // point and is merely noted.
            if (link.ends_with(".html")) {
                todo.push_back(link);
            } else {
                reached.insert(link);  // the feed and the JSON listing, linked from the top
            }
        }
    }
    size_t pages = 0;
    for (const auto& page : std::filesystem::directory_iterator(fDir / "html")) {
        const std::string name = page.path().filename().string();
        if (name.front() == '.') continue;
        ++pages;
        EXPECT_EQ(reached.count(name), 1u) << name << " cannot be reached from allfiles.html";
    }
    // The loop has shown that each file is reached. Equal counts add the reverse: no link leads to
    // a file that was not written.
    EXPECT_EQ(reached.size(), pages);
    // Each page must contain a file of its own area. Two of the area names lead to the same page
    // name, so one page carries -2, and mixing them up would put GIANA.ZIP or VICE.ZIP on the
    // wrong one.
    for (const auto& [page, file] :
         {std::pair{"GFX.html", "MONA.GIF"}, std::pair{"GFX.ANIM.html", "JUGGLER.ZIP"},
          std::pair{"GAMES.C64_128.html", "GIANA.ZIP"},
          std::pair{"GAMES.C64_128-2.html", "VICE.ZIP"}}) {
        EXPECT_NE(fDir.read(std::string("html/") + page).find(file), std::string::npos) << page;
    }
}

// The board software's own farea.dat and Access.dat: areas 0 to 3 of its stock
// configuration with relative DOS paths ("File\\NewUp\\/"); area 0 needs "Sysop", the others
// "Demoted", so at the configured level "Normal" areas 1 to 3 are listed.
// An area and a division of one name (the division of UTILS.DOS beside the area UTILS) are two
// rows of the top page, each with its own description; the division's row carries its mark.
// Without a division record, a division takes the description of the first record of its name.
TEST_F(EndToEnd, AnAreaAndADivisionOfOneNameAreTwoDistinctRows) {
    // UTILS has a division record with a description. GFX has none and becomes a division through
    // the name GFX.ANIM, so its row repeats "Graphics". The catalogues name files that are not on
    // disk, hence one file and 0K in each row.
    layOut(R"(
maxdir max
database farea
area UTILS | files/utils | The area UTILS itself | Normal
division UTILS | Division of the utilities
area UTILS.DOS | files/dos | DOS utilities | Normal
enddivision
area GFX | files/gfx | Graphics | Normal
area GFX.ANIM | files/anim | Animations | Normal
catalogue files/utils
TOOL.ZIP  A tool
.end
catalogue files/dos
DOSTOOL.ZIP  A DOS tool
.end
catalogue files/gfx
PIC.GIF  A picture
.end
catalogue files/anim
MOVIE.FLI  A film
.end
)",
           "[Paths]\r\nMaxDir = max\r\nAllFiles = ALLFILES.TXT\r\nHtmlFilesDir = html\r\n");
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string top = fDir.read("html/allfiles.html");
    // The mark is taken from the writer, so changing it there does not break the rows expected
    // here.
    const std::string mark(THtmlAreaWriter::kDivisionMark);
    // The s suffix turns the plain literals into std::string. The list needs one common type, and
    // the rows built with + already have it.
    for (const std::string& row :
         {"<tr><td><a href=\"UTILS.html\">UTILS</a></td><td>1</td><td>0K</td><td>The area UTILS "
          "itself</td></tr>"s,
          "<tr><td>" + mark +
              "<a href=\"UTILS-2.html\">UTILS</a></td><td>1</td><td>0K</td><td>Division of the "
              "utilities</td></tr>",
          "<tr><td><a href=\"GFX.html\">GFX</a></td><td>1</td><td>0K</td><td>Graphics</td></tr>"s,
          "<tr><td>" + mark +
              "<a href=\"GFX-2.html\">GFX</a></td><td>1</td><td>0K</td><td>Graphics</td></tr>"}) {
        EXPECT_NE(top.find(row), std::string::npos) << row << "\n" << top;
    }
}

// README's complete web site works as it stands: its KAP.CFG on the sample board writes every
// output into the HTML folder, and the top page links each of them.
TEST_F(EndToEnd, TheReadmesWebSiteExampleWorks) {
    const std::string readme = readWholeFile(KAP_SOURCE_DIR "/README.md");
    // The line feeds around the heading make it match as a whole line and not as a mention inside
    // the text.
    const size_t section = readme.find("\n## A complete web site\n");
    ASSERT_NE(section, std::string::npos);
    const size_t start = readme.find("```ini\n", section);
    ASSERT_NE(start, std::string::npos);
    // The opening fence with "ini" and its line feed is seven characters long, so start + 7 is the
    // first character of the configuration, and the search cannot hit the opening fence again.
    const size_t end = readme.find("```\n", start + 7);
    ASSERT_NE(end, std::string::npos);
    std::string config;
    // The example gets CRLF line ends, like the other configurations in these tests.
    for (const char c : readme.substr(start + 7, end - start - 7)) {
        if (c == '\n') config += '\r';
        config += c;
    }
    const std::string script = readWholeFile(KAP_SOURCE_DIR "/examples/sample-board.txt");
    // The one line that gives the sample board its own KAP.CFG is cut out, so README's
    // configuration takes its place. That line has to be in the script: without it the second
    // substr throws std::out_of_range.
    layOut(script.substr(0, script.find("config KAP.CFG")) +
               script.substr(script.find('\n', script.find("config KAP.CFG"))),
           config);
    const TKapResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // An example for readers to copy must also run without a single warning.
    EXPECT_EQ(result.err, "");
    const std::string top = fDir.read("html/allfiles.html");
    for (const char* output :
         {"ALLFILES.TXT", "ALLFILES.ZIP", "NEWFILES.TXT", "NEWFILES.ZIP", "newfiles.xml",
          "allfiles.json"}) {
        SCOPED_TRACE(output);
        EXPECT_TRUE(std::filesystem::is_regular_file(fDir / ("html/" + std::string(output))));
        // The link has to be the bare file name, which fits because the lists, archives, feed and
        // listing lie beside the page.
        EXPECT_NE(top.find("<a href=\"" + std::string(output) + "\">"), std::string::npos) << top;
    }
    // A feed is read away from the site, so its link must be the full address, made from the
    // configured site address and the path of the page.
    EXPECT_NE(fDir.read("html/newfiles.xml")
                  .find("<link rel=\"alternate\" type=\"text/html\" "
                        "href=\"https://bbs.example.org/html/allfiles.html\"/>"),
              std::string::npos);
}

TEST_F(EndToEnd, StockBoardFiles) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock";
    // The stock files are not part of the sources; where they are not installed the test is
    // skipped and does not fail.
    if (!std::filesystem::exists(stock + "/farea.dat")) GTEST_SKIP() << "no " << stock;
    // "database none" keeps the builder from writing an area database, since the stock one is
    // copied in afterwards. The script supplies just the folders, catalogues and files for those
    // areas.
    layOut(R"(
maxdir max
database none
catalogue File/Uncheck files.bbs
UNCHECK.ZIP  Not yet checked
.end
file File/Uncheck uncheck.zip 100 1d
catalogue File/NewUp files.bbs
NEWUP.ZIP    A new upload
.end
file File/NewUp newup.zip 2000 2d
catalogue File/Util files.bbs
UTIL.ZIP     A utility
.end
file File/Util util.zip 3000 1999-01-01
catalogue File/Max files.bbs
MAX303.ZIP   Maximus 3.03
.end
file File/Max max303.zip 4000 1998-01-01
)",
           kBaseConfig);
    // copy_file does not create folders and throws if the target's folder is missing, so max has
    // to exist before the copies.
    makeDirs(fDir / "max");
    // The names keep their mixed case, so kap has to find them in max as the board software wrote
    // them.
    for (const char* name : {"farea.dat", "Access.dat"}) {
        std::filesystem::copy_file(stock + "/" + name, fDir / (std::string("max/") + name));
    }
    const auto result = run();
    EXPECT_EQ(result.exitCode, 0);
    expectOutputs("stock", result, {"ALLFILES.TXT"});
}

}  // namespace
