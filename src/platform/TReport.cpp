#include "platform/TReport.h"

#include <iostream>

namespace {

struct TReportState {
    std::ostream* redirected = nullptr;
    size_t warnings = 0;
    size_t errors = 0;
};

TReportState& state() {
    static TReportState s;
    return s;
}

void writeLine(std::ostream& stream, std::string_view text) {
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.put('\n');
}

}  // namespace

void TReport::warning(std::string_view text) {
    ++state().warnings;
    writeLine(state().redirected ? *state().redirected : std::cout, text);
}

void TReport::error(std::string_view text) {
    ++state().errors;
    writeLine(state().redirected ? *state().redirected : std::cout, text);
}

size_t TReport::warnings() { return state().warnings; }
size_t TReport::errors() { return state().errors; }

void TReport::redirect(std::ostream* stream) { state().redirected = stream; }

void TReport::reset() {
    state().warnings = 0;
    state().errors = 0;
}
