// What a run tells: the console (standard output: banner, progress, totals) and the one
// reporter of warnings and errors, each one line of text (an error may take several), counted,
// on standard error. Text from the board that goes to standard output is written through
// shownText by its caller. Deep code returns what went wrong; the driver and the few readers that
// warn about what they met report through here, so that a run knows whether it warned.
//
// A quiet run (/Q) writes nothing on standard output; progress that rewrites itself in place
// (the line counter of a catalogue) is shown only when standard output is a terminal.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

class TReport {
  public:
    // Writes the whole line `text` (a line end is added). Every control byte in it is shown as
    // a caret and a letter (see shownText), so a name from the board cannot act on a terminal.
    static void warning(std::string_view text);
    static void error(std::string_view text);
    // A further line of the last warning or error.
    static void more(std::string_view line);

    static size_t warnings();
    static size_t errors();

    // Standard output, or nothing when the run is quiet.
    static std::ostream& out();
    static void setQuiet(bool quiet);
    // True when progress lines may rewrite themselves: standard output is a terminal and the
    // run is not quiet.
    static bool progress();
    // Looks whether standard output is a terminal (once, at the start of a run).
    static void detectTerminal();

    // Sends warnings and errors to `stream` (tests); null restores standard error.
    static void redirect(std::ostream* stream);
    // Forgets the counts.
    static void reset();
};
