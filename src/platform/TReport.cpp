#include "platform/TReport.h"

#include <unistd.h>

#include <string>

#include "platform/TText.h"

TReporter::TReporter(std::ostream& errors, std::ostream& console, bool quiet, bool terminal)
    : fErrorStream(errors), fConsole(console), fQuiet(quiet), fTerminal(terminal) {}

void TReporter::writeLine(std::string_view text) {
    // What stands on the console goes out first, so that a terminal shows both in order.
    if (&fErrorStream != &fConsole) fConsole.flush();
    // A message may carry names from the board: no byte of it may act on a terminal.
    const std::string shown = shownText(text);
    fErrorStream.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    fErrorStream.put('\n');
}

void TReporter::warning(std::string_view text) {
    ++fWarnings;
    writeLine(text);
}

void TReporter::error(std::string_view text) {
    ++fErrors;
    writeLine(text);
}

void TReporter::more(std::string_view line) { writeLine(line); }

std::ostream& TReporter::out() { return fQuiet ? fNothing : fConsole; }

void TReporter::lineProgress(int64_t line) {
    if (!progress()) return;
    fConsole << "Line " << line << '\r';
    // What is written is the same whether it is flushed or not; flushing at most ten times a
    // second keeps a terminal's counter moving without a write for every ten lines.
    const auto now = std::chrono::steady_clock::now();
    if (now - fLastFlush >= std::chrono::milliseconds(100)) {
        fConsole.flush();
        fLastFlush = now;
    }
}

bool TReporter::stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
