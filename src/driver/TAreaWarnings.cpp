/*
 * Turns what the readers of an area's folder and catalogue recorded into warnings for the
 * reporter. Both must have done their reading before, since their stored states, error codes and
 * counts decide what is told. The messages go from cause to effect: drive letters, refused links,
 * the folder, the catalogue, then the refused names. At most one warning tells of the folder's
 * state and one of the catalogue's, and the first can silence the second.
 */
#include "driver/TAreaWarnings.h"

#include <cstring>
#include <string>

#include "areas/TArea.h"
#include "files/TFileList.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"
#include "platform/TText.h"

// What a sysop should know about an area whose files could not all be listed.
void reportAreaWarnings(THostFs& host, TReporter& reporter, const TArea& area,
                        const TAreaFolder& areaFolder, const TFileList& files) {
    const std::string prefix = "Warning : area " + area.fName + ": ";
    // The area's folder holds the letters its own reading met, so they are handed over here;
    // without them a drive met only there would go untold.
    reportUnmappedDrives(host, reporter, areaFolder.drivesMet());
    for (const THostFs::TRefusedLink& link : areaFolder.refusedLinks()) {
        reporter.warning(prefix + link.link + " leads to " + link.target +
                         ", outside the folders of the listed areas; not followed");
    }
    // A folder that is there but cannot be read says so, with the system's reason, instead of
    // its catalogue being "not found".
    const bool unreadable = areaFolder.isOpen() && areaFolder.listingError() != 0;
    // True only for a folder that was opened and listed without an error. An untrusted folder is
    // tested first below, so it is reported by its link and not as "not found".
    const bool folder = areaFolder.isOpen() && !unreadable;
    if (areaFolder.state() == TAreaFolder::TState::UNTRUSTED) {
        reporter.warning(prefix + "its folder passes through the link " +
                         areaFolder.untrustedLink() + " inside the folder of area " +
                         areaFolder.untrustedArea() + "; not followed");
    } else if (unreadable) {
        reporter.warning(prefix + "folder " + area.fPath + " cannot be read" +
                         reasonOf(areaFolder.listingError()));
    } else if (!folder) {
        reporter.warning(prefix + "folder " + area.fPath + " not found");
    }
    // A catalogue inside a missing folder is missing too: the folder says it.
    const bool inFolder = area.fList.compare(0, area.fPath.size(), area.fPath) == 0;
    // With the path "C:\FILES\" the first 9 characters of "C:\FILES\FILES.BBS" match, so a missing
    // folder silences the catalogue's warning. The comparison is by exact bytes:
    // "c:\files\FILES.BBS" counts as outside and is reported as well. Only the missing and
    // unreadable results are silenced this way.
    switch (files.readResult()) {
        case THostFs::TRead::MISSING:
            if (folder || !inFolder) {
                reporter.warning(prefix + "catalogue " + area.fList + " not found");
            }
            break;
        case THostFs::TRead::UNREADABLE:
            if (folder || !inFolder) {
                reporter.warning(prefix + "catalogue " + area.fList + " cannot be read" +
                                 reasonOf(files.readError()));
            }
            break;
        case THostFs::TRead::NOT_REGULAR:
            reporter.warning(prefix + "catalogue " + area.fList + " is not a regular file");
            break;
        case THostFs::TRead::TOO_LARGE:
            reporter.warning(prefix + "catalogue " + area.fList +
                             " is too large to be read (more than 256 MiB); the area is left out");
            break;
        default:
            break;
    }
    // One warning carries the count, however many names were refused.
    if (files.refusedNames() > 0) {
        reporter.warning(prefix + std::to_string(files.refusedNames()) +
                         " catalogue names refused (a path, a drive or a control character in "
                         "the name); they are listed as not found");
    }
}

// Letters are taken from the host, not just read, so a caller must not expect a second call to
// repeat them.
void reportUnmappedDrives(THostFs& host, TReporter& reporter, std::string_view alsoMet) {
    for (const char letter : host.takeUnmappedDrives(alsoMet)) {
        reporter.warning(std::string("Warning : drive ") + letter +
                         ": has no mapping in [DriveMapping]; its paths are read without the "
                         "drive letter");
    }
}
