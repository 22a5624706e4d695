// Runs the real kap binary for end-to-end tests and compares its outputs with the expected
// files under tests/golden/. With KAP_UPDATE_GOLDEN=1 in the environment the expected files
// are written instead of compared (review the diff before committing them). With KAP_TEST_CPUS=n
// kap runs on n processors only: a run whose KAP.CFG sets no Threads then reads its areas on n
// threads, so the same tests and expected files check the single-threaded run (n = 1) and the
// threaded one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TKapResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

struct TKapOptions {
    long long epoch = 952265220;     // SOURCE_DATE_EPOCH
    uint64_t fileSizeLimit = 0;      // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it; 0: none
    uint64_t addressSpaceLimit = 0;  // RLIMIT_AS in bytes, as `ulimit -v` sets it; 0: none
    bool asNobody = false;    // run as user and group 65534 (for tests that run as root), from a
                              // copy of the binary that nobody may run
    bool pipeOutput = false;  // standard output into a pipe rather than a file
};

// Runs `binary` with `args` in `workDir`, with SOURCE_DATE_EPOCH = `epoch` and TZ=UTC.
TKapResult runKap(const std::string& binary, const std::string& workDir,
                  const std::vector<std::string>& args, long long epoch = 952265220);
TKapResult runKap(const std::string& binary, const std::string& workDir,
                  const std::vector<std::string>& args, const TKapOptions& options);
// Starts `binary` the same way without waiting for it; its output is discarded. Returns the
// process id.
int startKap(const std::string& binary, const std::string& workDir,
             const std::vector<std::string>& args, const TKapOptions& options);
// Waits for a process of startKap: its exit code, or 128 + the signal that ended it.
int waitKap(int pid);

// Compares `actual` with tests/golden/<goldenCase>/<name> under `sourceDir`; returns an
// empty text when equal, else a description of the first difference.
std::string compareGolden(const std::string& sourceDir, const std::string& goldenCase,
                          const std::string& name, const std::string& actual);
