// What a run tells: the console (standard output: banner, progress, totals) and the one
// reporter of warnings and errors, each one line of text (an error may take several), counted,
// on standard error. Deep code returns what went wrong; the run and the few readers that warn
// about what they met report through the reporter they are given, so that a run knows whether
// it warned. Text from the board that goes to standard output is written through shownText by
// its caller.
//
// A quiet run (/Q) writes nothing on standard output; progress that rewrites itself in place
// (the line counter of a catalogue) is shown only when standard output is a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string_view>

// Threads: the writer only (readers hand what they have to tell to the writer with their
// area).
class TReporter {
  public:
    // Warnings and errors go to `errors`, the console to `console` (standard error and
    // standard output unless given); `quiet` silences the console, `terminal` says that it
    // is a terminal, where progress may rewrite itself.
    // True when standard output is a terminal (progress is then shown on one line).
    static bool stdoutIsTerminal();

    explicit TReporter(std::ostream& errors = std::cerr, std::ostream& console = std::cout,
                       bool quiet = false, bool terminal = false);
    TReporter(const TReporter&) = delete;
    TReporter& operator=(const TReporter&) = delete;

    // Writes the whole line `text` (a line end is added). Every control byte in it is shown as
    // a caret and a letter (see shownText), so a name from the board cannot act on a terminal.
    void warning(std::string_view text);
    void error(std::string_view text);
    // A further line of the last warning or error.
    void more(std::string_view line);

    size_t warnings() const { return fWarnings; }
    size_t errors() const { return fErrors; }

    // The console, or nothing when the run is quiet.
    std::ostream& out();
    // True when progress lines may rewrite themselves: the console is a terminal and the run
    // is not quiet.
    bool progress() const { return fTerminal && !fQuiet; }
    // The line counter of a catalogue being read ("Line N" and a carriage return), flushed at
    // most ten times a second; nothing unless progress() holds.
    void lineProgress(int64_t line);

  private:
    void writeLine(std::string_view text);

    std::ostream& fErrorStream;
    std::ostream& fConsole;
    std::ostream fNothing{nullptr};  // a stream without buffer takes nothing
    bool fQuiet;
    bool fTerminal;
    size_t fWarnings = 0;
    size_t fErrors = 0;
    std::chrono::steady_clock::time_point fLastFlush{};
};
