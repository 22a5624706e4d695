// Entry point: banner, help, the configuration switch, then the two phases of a run.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/TFList.h"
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

int runKap(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A file-size limit makes a write fail (and the run report it) instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    if (isArgument(argc, argv, "--version")) {
        std::cout << "KAP " << version << '\n';
        return EXIT_LISTS_WRITTEN;
    }
    const auto banner = [](std::ostream& out) {
        out << '\n' << "Maximus filelist generator  " << version << '\n' << '\n';
    };
    if (isArgument(argc, argv, "--help") || isArgument(argc, argv, "-h")) {
        banner(std::cout);
        printExplanation();
        return EXIT_LISTS_WRITTEN;
    }
    // The host and the reporter of the run: everything that touches the system or tells goes
    // through them. A quiet run (/Q) writes nothing on standard output; its banner neither.
    THostFs host;
    TReporter reporter(std::cerr, std::cout,
                       isArgument(argc, argv, "/Q") || isArgument(argc, argv, "/q"),
                       ::isatty(STDOUT_FILENO) == 1);
    banner(reporter.out());

    if (argc == 2 && std::strncmp(argv[1], "/?", 2) == 0) {
        printExplanation();
        std::cout.flush();
        return EXIT_HELP;
    }

    TFList list(host, reporter, configPath(argc, argv));
    if (!list.tooLargeInput().empty()) {
        reporter.error("Error : file " + list.tooLargeInput() + " is too large");
        return EXIT_TOO_LARGE;
    }
    list.reportSettingsWarnings();
    reporter.out() << '\n';
    // A rejected switch wins over an error of the configuration; either stops the run before
    // anything is touched.
    if (!list.analyzeCmdLine(argc, argv)) return EXIT_BAD_SWITCH;
    if (list.reportSettingsErrors()) return EXIT_CONFIG;
    if (const int code = list.openFiles(); code != 0) return code;
    list.run();
    const int code = list.finish();
    if (list.checkOnly()) {
        // A check ends as the run would, and with its own code when the run would only warn.
        list.printCheckSummary();
        if (code != 0) return code;
        return reporter.warnings() > 0 ? EXIT_CHECK_WARNINGS : EXIT_LISTS_WRITTEN;
    }
    if (code != 0) return code;
    reporter.out() << '\n' << "Filelist written\n";
    return EXIT_LISTS_WRITTEN;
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
    return EXIT_TOO_LARGE;
}
