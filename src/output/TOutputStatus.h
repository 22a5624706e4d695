// How the outputs of a run fare: every output that cannot be opened, is refused or cannot be
// finished is reported here, once, with the system's reason, and the run's exit code follows
// from what failed. The lists have codes of their own; any other output that fails ends the
// run with EXIT_WRITE_FAILED while the rest is written.
#pragma once

#include <string>

#include "platform/TOutputFile.h"

class TReporter;

class TOutputStatus {
  public:
    // The role of an output, which decides the exit code of its failure.
    enum class TRole { ALL_FILES, NEW_FILES, OTHER };

    // Exit codes of the program.
    enum TExitCode {
        EXIT_LISTS_WRITTEN = 0,
        EXIT_BAD_SWITCH = 1,
        EXIT_NO_AREA = 2,
        EXIT_ALLFILES_OPEN = 3,   // the all-files list cannot be written or is refused
        EXIT_NEWFILES_OPEN = 4,   // the new-files list cannot be written or is refused
        EXIT_WRITE_FAILED = 5,    // another output (a page) could not be written or was refused
        EXIT_LOCKED = 6,          // another run is writing to a folder of this run
        EXIT_TOO_LARGE = 7,       // an input too large to be read (configuration, database)
        EXIT_CONFIG = 8,          // the configuration has an error; nothing was written
        EXIT_CHECK_WARNINGS = 9,  // kap --check found only warnings
        EXIT_HELP = 255,
    };

    explicit TOutputStatus(TReporter& reporter);

    // An output was opened (or claimed to stay as it is) with `result`; false, with the failure
    // reported, unless OPENED. A list that cannot be opened "could not be opened"; any other
    // output "could not be written".
    bool opened(const std::string& path, TRole role, TOutputFile::OpenResult result, int error);
    // An output was finished with `outcome`; false, with the failure reported, when FAILED.
    bool finished(const std::string& path, TRole role, TOutputFile::Outcome outcome, int error);
    // A folder an output needs could not be made.
    void folderNotMade(const std::string& folder, int error);

    // A list failed: nothing further may be written.
    bool listFailed() const { return fListCode != 0; }
    // The exit code: that of the first list that failed, else EXIT_WRITE_FAILED when another
    // output failed, else 0.
    int exitCode() const;
    // True for a run with no failure and no warning: only such a run deletes stale pages.
    bool clean() const;

    TReporter& reporter() { return fReporter; }

  private:
    void failed(TRole role);

    TReporter& fReporter;
    int fListCode = 0;
    bool fOtherFailed = false;
};
