#include "platform/TReport.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/TText.h"

namespace {

struct TReportState {
    std::ostream* redirected = nullptr;
    size_t warnings = 0;
    size_t errors = 0;
    bool quiet = false;
    bool terminal = false;
};

TReportState& state() {
    static TReportState s;
    return s;
}

std::ostream& nothing() {
    static std::ostream stream(nullptr);  // a stream without buffer takes nothing
    return stream;
}

void writeLine(std::string_view text) {
    std::ostream& stream = state().redirected ? *state().redirected : std::cerr;
    // What stands on standard output goes out first, so that a terminal shows both in order.
    if (!state().redirected) std::cout.flush();
    // A message may carry names from the board: no byte of it may act on a terminal.
    const std::string shown = shownText(text);
    stream.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    stream.put('\n');
}

}  // namespace

void TReport::warning(std::string_view text) {
    ++state().warnings;
    writeLine(text);
}

void TReport::error(std::string_view text) {
    ++state().errors;
    writeLine(text);
}

void TReport::more(std::string_view line) { writeLine(line); }

size_t TReport::warnings() { return state().warnings; }
size_t TReport::errors() { return state().errors; }

std::ostream& TReport::out() { return state().quiet ? nothing() : std::cout; }

void TReport::setQuiet(bool quiet) { state().quiet = quiet; }

bool TReport::progress() { return state().terminal && !state().quiet; }

void TReport::detectTerminal() { state().terminal = ::isatty(STDOUT_FILENO) == 1; }

void TReport::redirect(std::ostream* stream) { state().redirected = stream; }

void TReport::reset() {
    state().warnings = 0;
    state().errors = 0;
}
