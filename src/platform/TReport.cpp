#include "platform/TReport.h"

#include <unistd.h>

#include <iostream>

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
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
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
