// KAP only reads the board: after a run every file that was there before (databases,
// ACCESS.DAT, catalogues, the listed files, KAP.CFG, the information files) has the same
// bytes and the same modification time, and the only new files are the lists, the pages and
// the check report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardScript.h"
#include "TBoardSnapshot.h"
#include "TKapRunner.h"
#include "TTempDir.h"

namespace {

constexpr long long kRunTime = 952265220;  // 05.03.2000 14:07 UTC

bool isList(const std::string& path) {
    return path == "ALLFILES.TXT" || path == "NEWFILES.TXT" || path == "html/allfiles.json" ||
           path == "html/newfiles.xml" || path == "CHECK.TXT";
}

// The lists, the pages and what KAP keeps beside them: the lock of each folder it writes to
// and the record of the pages.
bool isListOrPage(const std::string& path) {
    return isList(path) || path == ".kap.lock" || path == "html/.kap.lock" ||
           path == "html/.kap-pages" || path == "html/.kap-archives" ||
           (path.rfind("html/", 0) == 0 && path.find('/', 5) == std::string::npos &&
            path.size() > 10 && path.compare(path.size() - 5, 5, ".html") == 0) ||
           path == "html/search-data.js";
}

std::string describe(const std::vector<std::string>& changes) {
    std::string text;
    for (const auto& change : changes) text += change + "\n";
    return text;
}

class BoardUntouched : public ::testing::Test {
  protected:
    // The sample board of `make run`, with its KAP.CFG.
    void SetUp() override {
        const std::string script = readWholeFile(KAP_SOURCE_DIR "/examples/sample-board.txt");
        ASSERT_FALSE(script.empty());
        TBoardBuilder board(fDir.path());
        std::string error;
        ASSERT_TRUE(loadBoardScript(script, kRunTime, KAP_SOURCE_DIR "/examples", board, &error))
            << error;
        ASSERT_TRUE(board.build());
    }

    TKapResult run(const std::vector<std::string>& args = {}) {
        return runKap(KAP_BINARY, fDir.path(), args, kRunTime);
    }

    TTempDir fDir;
};

TEST_F(BoardUntouched, RunOnTheSampleBoardChangesNoBoardFile) {
    const TBoardSnapshot before = takeSnapshot(fDir.path());
    // The snapshot holds every kind of board file.
    for (const char* path : {"KAP.CFG", "allhead.txt", "max/FAREA.DAT", "max/ACCESS.DAT",
                             "files/util/dos/FILES.BBS", "files/util/dos/pkz204g.exe",
                             "files/comm/fido/node/nodelist.062", "cd/local/cdindex.txt"}) {
        EXPECT_EQ(before.count(path), 1u) << path;
    }
    // The check report looks at every catalogue and folder too.
    const TKapResult result = run({"/XCHECK.TXT"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const TBoardSnapshot after = takeSnapshot(fDir.path());
    EXPECT_EQ(describe(snapshotChanges(before, after, isListOrPage)), "");
    EXPECT_EQ(after.count("CHECK.TXT"), 1u);
    EXPECT_EQ(after.count("ALLFILES.TXT"), 1u);
    EXPECT_EQ(after.count("html/allfiles.html"), 1u);
}

// The lists cannot be created. Tests run as root in CI, where a folder's mode does not stop a
// write, so most folders here refuse everyone: a path below a regular file (ENOTDIR) and
// /proc, which exists but takes no new file. A folder of mode 0555 is tried only where it
// refuses, that is when the tests do not run as root. The run must end before it writes.
TEST_F(BoardUntouched, ListsThatCannotBeCreatedLeaveTheBoardAsItWas) {
    fDir.write("lists", "a regular file, not a folder\r\n", 1000000000);
    fDir.mkdir("readonly");
    ::chmod((fDir / "readonly").c_str(), 0555);
    const bool root = ::geteuid() == 0;
    const bool proc = std::filesystem::exists("/proc/self");
    const struct {
        const char* name;
        bool applies;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"all-files list below a file",
         true,
         {"/LAlists/ALLFILES.TXT", "/LNlists/NEWFILES.TXT"},
         3,
         "Error : file lists/ALLFILES.TXT could not be opened: Not a directory\n"},
        {"all-files list in /proc",
         proc,
         {"/LA/proc/ALLFILES.TXT", "/LN/proc/NEWFILES.TXT"},
         3,
         "Error : file /proc/ALLFILES.TXT could not be opened: No such file or directory\n"},
        {"all-files list in a read-only folder",
         !root,
         {"/LAreadonly/ALLFILES.TXT", "/LNreadonly/NEWFILES.TXT"},
         3,
         "Error : file readonly/ALLFILES.TXT could not be opened: Permission denied\n"},
        {"new-files list below a file",
         true,
         {"/LNlists/NEWFILES.TXT"},
         4,
         "Error : file lists/NEWFILES.TXT could not be opened: Not a directory\n"},
    };
    for (const auto& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        const TBoardSnapshot before = takeSnapshot(fDir.path());
        const TKapResult result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.out << result.err;
        const TBoardSnapshot after = takeSnapshot(fDir.path());
        // Only the locks of the folders the run would have written to.
        const auto mayAppear = [](const std::string& path) {
            return path == ".kap.lock" || path == "html/.kap.lock";
        };
        EXPECT_EQ(describe(snapshotChanges(before, after, mayAppear)), "");
    }
}

}  // namespace
