// Entry point: banner, help, the configuration switch, then the two phases of a run.
#include <csignal>
#include <cstring>
#include <iostream>

#include "driver/TFList.h"
#include "platform/TText.h"

namespace {

// The configuration file is chosen before anything else is read: the first argument that
// begins with /C (either case) names it, with its letters kept.
const char* configPath(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '/' && arg[1] != '\0' && upperAscii(arg[1]) == 'C') return arg + 2;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A file-size limit makes a write fail (and the run report it) instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::cout << '\n' << "Maximus filelist generator  " << version << '\n' << '\n';

    if (argc == 2 && std::strncmp(argv[1], "/?", 2) == 0) {
        printExplanation();
        std::cout.flush();
        return EXIT_HELP;
    }

    TFList list(configPath(argc, argv));
    std::cout << '\n';
    if (!list.analyzeCmdLine(argc, argv)) return EXIT_BAD_SWITCH;
    if (const int code = list.openFiles(); code != 0) return code;
    list.run();
    if (const int code = list.finish(); code != 0) return code;
    std::cout << '\n' << "Filelist written\n";
    return EXIT_LISTS_WRITTEN;
}
