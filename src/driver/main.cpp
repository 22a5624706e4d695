// Entry point: banner, help, the configuration switch, then the two phases of a run.

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/TRun.h"
#include "output/TOutputStatus.h"
#include "platform/TArchiveReader.h"
#include "platform/TConfinement.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"
#include "platform/TText.h"

namespace {

bool isArgument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (wanted == argv[i]) return true;
    }
    return false;
}

// The configuration file is chosen before anything else is read: the first argument that
// begins with /C (either case) names it, with its letters kept.
const char* configPath(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '/' && arg[1] != '\0' && upperAscii(arg[1]) == 'C') return arg + 2;
    }
    return "";
}

// Holds the process to the board and its outputs for the rest of the run; what cannot be
// held is told in a note (not a warning: the outputs are the same either way).
void confine(const TConfineRules& rules, unsigned threads, TReporter& reporter) {
    const TConfinement::TOutcome outcome = TConfinement::apply(rules, threads);
    if (!outcome.why.empty()) {
        reporter.out() << "Note : the run is not confined by "
                       << (outcome.landlock  ? "seccomp"
                           : outcome.seccomp ? "Landlock"
                                             : "Landlock or seccomp")
                       << ": " << outcome.why << '\n';
    }
}

int runKap(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // What the run needs from outside the board is taken before it is confined: the time
    // zone (else local times fall back to UTC without a word) and, for a run that reads
    // archives, what the archive library needs to give their member names.
    // Without TZ the C library looks at /etc/localtime again at every local time it makes (the
    // archive library makes one per member); naming the same file makes it look once.
    if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    // A file-size limit makes a write fail (and the run report it) instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    THostFs::keepFreedMemory();
    if (isArgument(argc, argv, "--version")) {
        std::cout << "KAP " << version << '\n';
        return TOutputStatus::EXIT_LISTS_WRITTEN;
    }
    const auto banner = [](std::ostream& out) {
        out << '\n' << "Maximus filelist generator  " << version << '\n' << '\n';
    };
    if (isArgument(argc, argv, "--help") || isArgument(argc, argv, "-h")) {
        banner(std::cout);
        printExplanation();
        return TOutputStatus::EXIT_LISTS_WRITTEN;
    }
    // The host and the reporter of the run: everything that touches the system or tells goes
    // through them. A quiet run (/Q) writes nothing on standard output; its banner neither.
    THostFs host;
    TReporter reporter(std::cerr, std::cout,
                       isArgument(argc, argv, "/Q") || isArgument(argc, argv, "/q"),
                       TReporter::stdoutIsTerminal());
    banner(reporter.out());

    if (argc == 2 && std::strncmp(argv[1], "/?", 2) == 0) {
        printExplanation();
        std::cout.flush();
        return TOutputStatus::EXIT_HELP;
    }

    TRun run(host, reporter, configPath(argc, argv));
    if (!run.tooLargeInput().empty()) {
        reporter.error("Error : file " + run.tooLargeInput() + " is too large");
        return TOutputStatus::EXIT_TOO_LARGE;
    }
    run.reportSettingsWarnings();
    reporter.out() << '\n';
    // A rejected switch wins over an error of the configuration; either stops the run before
    // anything is touched.
    if (!run.analyzeCmdLine(argc, argv)) return TOutputStatus::EXIT_BAD_SWITCH;
    if (run.reportSettingsErrors()) return TOutputStatus::EXIT_CONFIG;
    if (const int code = run.start(); code != 0) return code;
    if (run.readsArchives()) TArchiveReader::prepareNames();
    if (run.confines()) {
        confine(run.confinement(), run.threads(), reporter);
        run.confined();
    }
    return run.walkAndCommit();
}

}  // namespace

// Nothing escapes: memory that runs out outside an area (which is left out on its own) ends
// the run with a message, as an input too large to be read does.
int main(int argc, char** argv) {
    try {
        return runKap(argc, argv);
    } catch (const std::bad_alloc&) {
        TReporter().error("Error : not enough memory");
    } catch (const std::exception& e) {
        TReporter().error(std::string("Error : ") + e.what());
    }
    return TOutputStatus::EXIT_TOO_LARGE;
}
