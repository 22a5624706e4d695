/*
 * Turns the result of opening or finishing an output into one reported error line and a remembered
 * failure, from which the exit code is derived. opened() and finished() report through the
 * reporter and hand the failure to failed(), which folds it into two members: a code for the lists
 * and a flag for the rest. exitCode() and clean() read that state, so their answers can change
 * until the last output has been committed.
 */
#include "output/TOutputStatus.h"

#include <cstring>

#include "platform/TReport.h"
#include "platform/TText.h"

TOutputStatus::TOutputStatus(TReporter& reporter) : fReporter(reporter) {}

bool TOutputStatus::opened(const std::string& path, TRole role, TOutputFile::OpenResult result,
                           int error) {
    switch (result) {
        case TOutputFile::OPENED:
            return true;
        case TOutputFile::CANNOT_CREATE:
            fReporter.error(
                "Error : file " + path +
                (role == TRole::OTHER ? " could not be written" : " could not be opened") +
                reasonOf(error));
            break;
        case TOutputFile::IS_INPUT:
            fReporter.error("Error : file " + path + " is not written: this run reads it");
            break;
        case TOutputFile::IS_OUTPUT:
            fReporter.error("Error : file " + path +
                            " is not written: another output of this run has the same path");
            break;
        case TOutputFile::NOT_A_FILE:
            fReporter.error("Error : file " + path + " is not written: it is not a regular file");
            break;
    }
    failed(role);
    return false;
}

bool TOutputStatus::finished(const std::string& path, TRole role, TOutputFile::Outcome outcome,
                             int error) {
    if (outcome != TOutputFile::FAILED) return true;
    fReporter.error("Error : file " + path + " could not be written" + reasonOf(error));
    failed(role);
    return false;
}

void TOutputStatus::folderNotMade(const std::string& folder, int error) {
    fReporter.error("Error : folder " + folder + " could not be created" + reasonOf(error));
    failed(TRole::OTHER);
}

void TOutputStatus::failed(TRole role) {
    switch (role) {
        case TRole::ALL_FILES:
            // The first list to fail sets the code: when the all-files list fails after the
            // new-files list, the code stays 4.
            if (fListCode == 0) fListCode = EXIT_ALLFILES_OPEN;
            break;
        case TRole::NEW_FILES:
            if (fListCode == 0) fListCode = EXIT_NEWFILES_OPEN;
            break;
        case TRole::OTHER:
            fOtherFailed = true;
            break;
    }
}

int TOutputStatus::exitCode() const {
    if (fListCode != 0) return fListCode;
    return fOtherFailed ? EXIT_WRITE_FAILED : EXIT_LISTS_WRITTEN;
}

// Warnings do not touch the exit code, so they are asked for apart: with one warning and no
// failure exitCode() is 0, yet the run is not clean.
bool TOutputStatus::clean() const { return exitCode() == 0 && fReporter.warnings() == 0; }
