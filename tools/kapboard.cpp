// kapboard: lays out a board described in a script (see tests/TBoardScript.h) in a folder.
//
//   kapboard SCRIPT ROOT [--now EPOCH]
//
// File ages in the script count back from EPOCH, else from SOURCE_DATE_EPOCH, else from now.
#include <cstring>
#include <iostream>
#include <string>

#include "TBoardBuilder.h"
#include "TBoardScript.h"
#include "TTempDir.h"
#include "platform/THostFs.h"

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--now") == 0)) {
        std::cerr << "usage: kapboard SCRIPT ROOT [--now EPOCH]\n";
        return 2;
    }
    const std::string scriptPath = argv[1];
    const time_t now = argc == 5 ? static_cast<time_t>(std::stoll(argv[4])) : THostFs().runTime();
    const std::string script = readWholeFile(scriptPath);
    if (script.empty()) {
        std::cerr << "kapboard: cannot read " << scriptPath << '\n';
        return 1;
    }
    const size_t slash = scriptPath.rfind('/');
    const std::string scriptDir = slash == std::string::npos ? "." : scriptPath.substr(0, slash);
    TBoardBuilder board(argv[2]);
    std::string error;
    if (!loadBoardScript(script, now, scriptDir, board, &error)) {
        std::cerr << "kapboard: " << scriptPath << ": " << error << '\n';
        return 1;
    }
    if (!board.build()) {
        std::cerr << "kapboard: cannot write the board into " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
