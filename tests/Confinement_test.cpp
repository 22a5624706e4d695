// The kernel holds a run to the board and its outputs. A child process applies the rules a run
// derives for a small board and tries what a fault in a reader might: reading beside the board,
// writing beside it, starting a program. And the real kap, traced with strace, confines itself
// before it reads the first catalogue and while it has one thread, and its local times do not
// change for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TBoardBuilder.h"
#include "TKapRunner.h"
#include "TTempDir.h"
#include "driver/TRun.h"
#include "platform/TConfinement.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

constexpr time_t kOld = 900000000;

// A board in `root`/board whose lists and pages go to folders of their own.
void layOut(const std::string& root, const std::string& global = "") {
    TBoardBuilder board(root + "/board");
    board.addArea(plainArea("UP", "files/up", "UP.ZIP  An upload\r\n"));
    board.addArea(plainArea("PUB", "files/pub", "PUB.ZIP  A public file\r\n"));
    board.addFile("files/up", "up.zip", 100, kOld);
    board.addFile("files/pub", "pub.zip", 200, kOld);
    board.writeFile("lists/.keep", "");
    board.writeFile("KAP.CFG",
                    "[Paths]\r\nMaxDir = max\r\nAllFiles = lists\\ALLFILES.TXT\r\n"
                    "NewFiles = lists\\NEWFILES.TXT\r\nHtmlFilesDir = html\r\n[Global]\r\n" +
                        global);
    ASSERT_TRUE(board.build());
}

// What a confined child could do, one result per try: 0 when it worked, else the errno.
struct TTries {
    int readOutside = -1;    // a file beside the board
    int readCatalogue = -1;  // a listed area's catalogue
    int writeBeside = -1;    // a new file in the board's root, no output folder
    int writeOutput = -1;    // a new file in the HTML folder
    int execSignal = -1;     // the signal that ended the child on execve
};

int tryOpen(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

TEST(Confinement, TheRulesOfARunHoldAChildToItsBoardAndOutputs) {
    if (TConfinement::landlockAbi() == 0) GTEST_SKIP() << "the kernel has no Landlock";
    TTempDir dir;
    layOut(dir.path());
    dir.write("secret.txt", "root:x:0:0\n");
    const std::string board = dir.path() + "/board";

    // The rules, as a run derives them for this board.
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(board.c_str()), 0);
    THostFs host;
    std::ostringstream errors;
    std::ostringstream console;
    TReporter reporter(errors, console, false, false);
    TRun run(host, reporter, "KAP.CFG");
    const int started = run.start();
    ASSERT_EQ(::chdir(old), 0);
    ASSERT_EQ(started, 0) << errors.str();
    const TConfineRules rules = run.confinement();
    EXPECT_EQ(rules.readFolders.size(), 2u);
    EXPECT_EQ(rules.writeFolders.size(), 2u);

    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(results[0]);
        const TConfinement::TOutcome outcome = TConfinement::apply(rules);
        if (!outcome.landlock || !outcome.seccomp) ::_exit(2);
        TTries tries;
        tries.readOutside = tryOpen(dir.path() + "/secret.txt", O_RDONLY);
        tries.readCatalogue = tryOpen(board + "/files/up/FILES.BBS", O_RDONLY);
        tries.writeBeside = tryOpen(board + "/planted.txt", O_WRONLY | O_CREAT | O_EXCL);
        tries.writeOutput = tryOpen(board + "/html/page.tmp", O_WRONLY | O_CREAT | O_EXCL);
        if (::write(results[1], &tries, sizeof tries) != sizeof tries) ::_exit(3);
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv("/bin/true", argv);
        ::_exit(4);  // not killed: execve returned
    }
    ::close(results[1]);
    TTries tries;
    const ssize_t got = ::read(results[0], &tries, sizeof tries);
    ::close(results[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof tries))
        << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(tries.readOutside, EACCES);
    EXPECT_EQ(tries.readCatalogue, 0);
    EXPECT_EQ(tries.writeBeside, EACCES);
    EXPECT_EQ(tries.writeOutput, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "execve did not kill the child";
    EXPECT_EQ(WTERMSIG(status), SIGSYS);
}

// Runs `command` through the shell; its exit code.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(Confinement, KapConfinesItselfBeforeItReadsACatalogueOrStartsAReader) {
    if (TConfinement::landlockAbi() == 0) GTEST_SKIP() << "the kernel has no Landlock";
    if (shell("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    if (shell("test -e /usr/share/zoneinfo/Europe/Berlin") != 0) {
        GTEST_SKIP() << "the time zone Europe/Berlin is not installed (tzdata)";
    }
    TTempDir dir;
    layOut(dir.path(), "Threads = 2\r\n");
    const std::string board = dir.path() + "/board";
    // A zone other than UTC: a confined run that could not read it would write UTC times.
    const std::string run = "cd '" + board + "' && SOURCE_DATE_EPOCH=952265220 TZ=Europe/Berlin ";
    const std::string trace = dir.path() + "/trace";
    // The leak checker of a sanitizer build does not work under ptrace.
    ASSERT_EQ(shell(run + "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
                    "' -e trace=landlock_restrict_self,openat,openat2,clone,clone3,exit " KAP_BINARY
                    " >/dev/null 2>&1"),
              0)
        << readFile(trace);
    const std::string confined = readFile(board + "/lists/ALLFILES.TXT");
    EXPECT_NE(confined.find("05.03.2000 15:07"), std::string::npos) << confined;

    // Every thread started before the process is confined has ended before it; every
    // catalogue is opened after it, and the readers start after it.
    std::istringstream lines(readFile(trace));
    bool restricted = false;
    std::set<std::string> running;
    int threadsAfter = 0;
    int cataloguesAfter = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (line.find("landlock_restrict_self(") != std::string::npos && line.size() >= 3 &&
            line.compare(line.size() - 3, 3, "= 0") == 0) {
            EXPECT_TRUE(running.empty()) << "threads alive when confined: " << running.size();
            restricted = true;
        }
        const size_t made = line.find("clone3(");
        if (made != std::string::npos || line.find(" clone(") != std::string::npos) {
            const size_t equals = line.rfind("= ");
            if (equals != std::string::npos) {
                running.insert(line.substr(equals + 2));
                if (restricted) ++threadsAfter;
            }
        }
        if (line.find("+++ exited") != std::string::npos ||
            line.find(" exit(") != std::string::npos) {
            running.erase(pid);
        }
        // Opened from its folder's descriptor (openat2 where the kernel has it).
        if (line.find("\"FILES.BBS\"") != std::string::npos &&
            line.find("O_NONBLOCK") != std::string::npos) {
            EXPECT_TRUE(restricted) << "a catalogue read before the run was confined: " << line;
            if (restricted) ++cataloguesAfter;
        }
    }
    EXPECT_TRUE(restricted) << readFile(trace);
    EXPECT_GE(threadsAfter, 1);
    EXPECT_EQ(cataloguesAfter, 2);

    // The same run unconfined writes the same lists.
    std::ofstream(board + "/KAP.CFG", std::ios::app) << "Confine = NO\r\n";
    ASSERT_EQ(shell(run + KAP_BINARY " >/dev/null 2>&1"), 0);
    EXPECT_EQ(readFile(board + "/lists/ALLFILES.TXT"), confined);
}

}  // namespace
