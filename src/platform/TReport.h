// The one reporter of warnings and errors: each is one line of text, counted, and written to
// the stream of its kind. Deep code returns what went wrong; the driver and the few readers
// that warn about what they met report through here, so that a run knows whether it warned.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

class TReport {
  public:
    // Writes the whole line `text` (a line end is added).
    static void warning(std::string_view text);
    static void error(std::string_view text);

    static size_t warnings();
    static size_t errors();

    // Sends both kinds to `stream` (tests); null restores the process's streams.
    static void redirect(std::ostream* stream);
    // Forgets the counts.
    static void reset();
};
