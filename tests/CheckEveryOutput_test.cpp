// kap --check looks at every output a run writes, from the one list of the run's outputs: with
// each output switched on alone (besides the all-files list, which every run writes), the check
// writes nothing, names the output in its summary, and ends with the code the run then ends with.
#include <gtest/gtest.h>

#include <string>

#include "TBoardBuilder.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr time_t kFresh = kRunTime - 86400;

TEST(CheckEveryOutput, TheCheckNamesEachOutputAndEndsAsTheRun) {
    struct TCase {
        const char* label;   // as the summary names the output
        const char* paths;   // lines of [Paths]
        const char* global;  // lines of [Global]
    };
    const TCase cases[] = {
        {"All-files list  : ", "", "GenerateHtml = NO\r\n"},
        {"New-files list  : ", "NewFiles = NEW.TXT\r\n", "GenerateHtml = NO\r\n"},
        {"All-files ZIP   : ", "AllFilesZip = ALL.ZIP\r\n", "GenerateHtml = NO\r\n"},
        {"New-files ZIP   : ", "NewFiles = NEW.TXT\r\nNewFilesZip = NEW.ZIP\r\n",
         "GenerateHtml = NO\r\n"},
        {"HTML folder     : ", "HtmlFilesDir = html\r\n", "SearchPage = NO\r\n"},
        {"Search page     : ", "HtmlFilesDir = html\r\n", ""},
        {"Atom feed       : ", "NewFeed = new.xml\r\n", "GenerateHtml = NO\r\n"},
        {"JSON listing    : ", "JsonFiles = all.json\r\n", "GenerateHtml = NO\r\n"},
        {"Check report    : ", "CheckReport = CHECK.TXT\r\n", "GenerateHtml = NO\r\n"},
        {"Archive cache   : ", "", "GenerateHtml = NO\r\nArchiveContents = YES\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TTempDir dir;
        TBoardBuilder board(dir.path());
        board.addArea(plainArea("UP", "files/up", "UP.ZIP  An upload\r\n"));
        board.addFile("files/up", "up.zip", 100, kFresh);
        board.writeFile("lists/.keep", "");
        board.writeFile("KAP.CFG", std::string("[Paths]\r\nMaxDir = max\r\n"
                                               "AllFiles = lists\\ALL.TXT\r\n") +
                                       c.paths + "[Global]\r\n" + c.global);
        ASSERT_TRUE(board.build());
        const TBoardSnapshot before = takeSnapshot(dir.path());
        const TKapResult check = runKap(KAP_BINARY, dir.path(), {"--check"}, kRunTime);
        EXPECT_TRUE(snapshotChanges(before, takeSnapshot(dir.path()), [](const std::string&) {
                        return false;
                    }).empty());
        EXPECT_NE(check.out.find("\n   " + std::string(c.label) + dir.path()), std::string::npos)
            << check.out;
        const TKapResult run = runKap(KAP_BINARY, dir.path(), {}, kRunTime);
        EXPECT_EQ(check.exitCode, run.exitCode) << check.out << check.err << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }
}

}  // namespace
