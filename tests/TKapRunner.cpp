/*
 * Forks a child that redirects its output, applies the requested limits and replaces itself with
 * the binary under test. runKap collects the output through files in a temporary directory, or
 * through a pipe for standard output, and then reaps the child with waitKap. startKap returns
 * right after the fork, so its caller passes the process id to waitKap later. compareGolden works
 * on text alone and either checks it against an expected file or rewrites that file.
 */
#include "TKapRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "TTempDir.h"

namespace {

// In the child: standard output and error to the given files, then kap.
[[noreturn]] void execKap(const std::string& binary, const std::string& workDir,
                          const std::vector<std::string>& args, const TKapOptions& options,
                          const char* outPath, const char* errPath) {
    // The files are opened before the change of folder and user, so their paths resolve from the
    // caller's folder and with the caller's rights.
    const int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Failed set-up ends with 126, a failed exec with 127. _exit skips static destructors, so a
    // failing child does not delete the copies that binaryForEveryone keeps for the parent.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // From here on a relative `binary` counts from `workDir`, since execv runs after this.
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::setenv("SOURCE_DATE_EPOCH", std::to_string(options.epoch).c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    // No locale, as cron runs kap.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) ::unsetenv(name);
    if (options.fileSizeLimit != 0) {
        // Soft and hard limit are equal. Captured output counts too when it goes to a regular
        // file, but not when it goes to a pipe.
        const struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.addressSpaceLimit != 0) {
        const struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // KAP_TEST_CPUS=n: kap may run on n processors only, so that a run without Threads in its
    // KAP.CFG reads its areas on n threads (1: the single-threaded run).
    if (const char* cpus = std::getenv("KAP_TEST_CPUS"); cpus != nullptr && *cpus != '\0') {
        // Text that is not a number gives 0 and ends the child with 126.
        const int wanted = std::atoi(cpus);
        cpu_set_t set;
        if (wanted < 1 || ::sched_getaffinity(0, sizeof set, &set) != 0) ::_exit(126);
        int kept = 0;
        // Keeps the first `wanted` processors already allowed: with 0, 2 and 3 allowed and n = 2,
        // 0 and 2 stay and 3 is cleared. If fewer are allowed than wanted, all stay.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set)) continue;
            if (kept < wanted) {
                ++kept;
            } else {
                CPU_CLR(cpu, &set);
            }
        }
        if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
    }
    // The user id goes last, because after setuid the process may no longer change its groups.
    if (options.asNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(126);
    }
    // The pointers refer to the strings of `binary` and `args`, which live until execv; the
    // closing null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

// A copy of `binary` that every user may run: a run as nobody cannot reach the build folder
// of a clone that lies in a folder only root may enter (under /root, or under mktemp -d).
// Made once per binary and process, in a folder of its own that goes when the tests end.
const std::string& binaryForEveryone(const std::string& binary) {
    struct TCopies {
        std::vector<std::pair<std::string, std::string>> made;  // binary -> copy
        std::vector<std::string> folders;
        ~TCopies() {
            // Files go first, as rmdir removes only empty folders.
            for (const auto& [from, copy] : made) ::unlink(copy.c_str());
            for (const std::string& folder : folders) ::rmdir(folder.c_str());
        }
    };
    static TCopies copies;
    for (const auto& [from, copy] : copies.made) {
        if (from == binary) return copy;
    }
    char folder[] = "/tmp/kapbin.XXXXXX";
    // mkdtemp makes the folder with mode 0700, so others need the chmod to enter it.
    if (::mkdtemp(folder) == nullptr || ::chmod(folder, 0755) != 0) return binary;
    // Noted before the copying starts, so the folder is removed at the end even if the copy fails.
    copies.folders.emplace_back(folder);
    const std::string copy = std::string(folder) + "/kap";
    const int in = ::open(binary.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    bool ok = in >= 0 && out >= 0;
    char buffer[65536];
    ssize_t got = 0;
    while (ok && (got = ::read(in, buffer, sizeof buffer)) > 0) {
        ok = ::write(out, buffer, static_cast<size_t>(got)) == got;
    }
    if (in >= 0) ::close(in);
    // `got` is 0 only at the end of the input; a read error leaves -1 and rejects the copy.
    if (out >= 0) ok = ::close(out) == 0 && ok && got == 0;
    if (!ok) {
        ::unlink(copy.c_str());
        return binary;
    }
    ::chmod(copy.c_str(), 0755);
    copies.made.emplace_back(binary, copy);
    // The reference points into the vector and holds only until another binary is added.
    return copies.made.back().second;
}

}  // namespace

TKapResult runKap(const std::string& binary, const std::string& workDir,
                  const std::vector<std::string>& args, long long epoch) {
    TKapOptions options;
    options.epoch = epoch;
    return runKap(binary, workDir, args, options);
}

TKapResult runKap(const std::string& binary, const std::string& workDir,
                  const std::vector<std::string>& args, const TKapOptions& options) {
    TKapResult result;
    TTempDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    int pipeEnds[2] = {-1, -1};
    // A failed pipe leaves the default result, with exit code -1.
    if (options.pipeOutput && ::pipe(pipeEnds) != 0) return result;
    // Copied before the fork, so that the parent remembers the copy for later runs.
    const std::string& exe = options.asNobody ? binaryForEveryone(binary) : binary;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!options.pipeOutput) {
            execKap(exe, workDir, args, options, outPath.c_str(), errPath.c_str());
        }
        ::close(pipeEnds[0]);
        // The child inherits the write end under the same number, so execKap can open it by path
        // like a file.
        const std::string pipePath = "/dev/fd/" + std::to_string(pipeEnds[1]);
        execKap(exe, workDir, args, options, pipePath.c_str(), errPath.c_str());
    }
    if (options.pipeOutput) {
        ::close(pipeEnds[1]);
        char buffer[4096];
        ssize_t got = 0;
        // Drained before waiting: a child blocked on a full pipe would never exit. The read ends
        // only once every write end is closed, hence the parent's close above.
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            result.out.append(buffer, static_cast<size_t>(got));
        }
        ::close(pipeEnds[0]);
    }
    result.exitCode = waitKap(pid);
    if (!options.pipeOutput) result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    return result;
}

int startKap(const std::string& binary, const std::string& workDir,
             const std::vector<std::string>& args, const TKapOptions& options) {
    const std::string& exe = options.asNobody ? binaryForEveryone(binary) : binary;
    const pid_t pid = ::fork();
    // `pipeOutput` has no effect here.
    if (pid == 0) execKap(exe, workDir, args, options, "/dev/null", "/dev/null");
    return pid;
}

int waitKap(int pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string compareGolden(const std::string& sourceDir, const std::string& goldenCase,
                          const std::string& name, const std::string& actual) {
    const std::string path = sourceDir + "/tests/golden/" + goldenCase + "/" + name;
    const char* update = std::getenv("KAP_UPDATE_GOLDEN");
    // Only the exact value "1" switches to writing.
    if (update != nullptr && std::string(update) == "1") {
        makeDirs(path.substr(0, path.rfind('/')));
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return "cannot write " + path;
        std::fwrite(actual.data(), 1, actual.size(), f);
        std::fclose(f);
        return "";
    }
    // An unreadable expected file counts as empty, so non-empty output then differs at byte 0.
    const std::string expected = readWholeFile(path);
    if (expected == actual) return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    size_t line = 1;
    for (size_t i = 0; i < at && i < actual.size(); ++i) line += actual[i] == '\n';
    std::ostringstream why;
    // Both excerpts start up to 40 bytes before the difference: at byte 100 they show 200 bytes
    // from byte 60.
    why << goldenCase << "/" << name << " differs at byte " << at << " (line " << line
        << "); expected " << expected.size() << " bytes, got " << actual.size()
        << "\n--- got from there:\n"
        << actual.substr(at > 40 ? at - 40 : 0, 200) << "\n--- expected from there:\n"
        << expected.substr(at > 40 ? at - 40 : 0, 200);
    return why.str();
}
