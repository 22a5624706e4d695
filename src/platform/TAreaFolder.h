// One area folder, open while its area is read. Everything that lies in or below it — the
// catalogue, the status of each listed file, the folder's listing — is reached from this one
// descriptor, never by a path checked earlier, and without following a link implicitly (see
// TLinkRule for the links that are followed). The descriptor is closed with the object; no
// descriptor per file is kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TFd.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"

class TDirListing;

class TAreaFolder {
  public:
    enum class TState {
        OPEN,
        MISSING,    // nothing at its path, or not a folder (or replaced during the run)
        UNTRUSTED,  // its path passes through a link inside an area folder (untrustedLink)
    };

    // Opens the area folder `boardDir` (found without regard to case) of the board `host`
    // reads.
    TAreaFolder(THostFs& host, std::string_view boardDir);
    ~TAreaFolder();
    TAreaFolder(const TAreaFolder&) = delete;
    TAreaFolder& operator=(const TAreaFolder&) = delete;

    TState state() const { return fState; }
    bool isOpen() const { return fState == TState::OPEN; }
    // The folder's host path as found on disk; empty unless open.
    const std::string& hostPath() const { return fFolderPath; }
    // Not trusted: the link its path passes through, and the area whose folder holds it.
    const std::string& untrustedLink() const { return fRule->link; }
    const std::string& untrustedArea() const { return fRule->linkArea; }
    // The error of reading the folder's listing (errno; 0 when it was read or not yet tried).
    int listingError() const { return fListingError; }
    // Why the latest catalogue could not be read (errno of UNREADABLE); 0 otherwise.
    int readError() const { return fReadError; }

    // Reads the catalogue `fbbs` (a board path, found without regard to case) as text ending
    // at its first ^Z. Inside this folder it is opened from the folder's descriptor; inside
    // the folder of another area, from that folder's; elsewhere from its own folder's, with
    // only its name checked for a link. NOT_REGULAR for a FIFO, socket, device or folder.
    THostFs::TRead readCatalogue(std::string_view fbbs, std::string* text, uint64_t limit);

    // Reads a text file that the configuration names (an information file), ending at its
    // first ^Z. When its folder lies in or below the folder of an area of the board, it is
    // read as a catalogue is: from that area folder's descriptor, following a link only as the
    // rule allows (the links refused go to `refused`); a file the sysop keeps elsewhere is
    // read by its path. `error` receives the system's reason of MISSING or UNREADABLE.
    static THostFs::TRead readNamedText(THostFs& host, std::string_view boardPath,
                                        std::string* text, uint64_t limit, int* error,
                                        std::vector<THostFs::TRefusedLink>* refused);

    // Status of the regular file `name` in this folder (found without regard to case; the
    // name as the folder holds it into `onDisk`). False for an unsafe name, a file that is not
    // there or is no regular file, and a link the rule does not follow. One status call.
    bool fileStatus(std::string_view name, TFileStatus* status, std::string* onDisk = nullptr);

    // Opens the regular file `name` of this folder (its name as the folder holds it) for
    // reading, non-blocking, following a link only as the rule allows; its status into
    // `status`. None open when it cannot be opened or is no regular file.
    TFd openFile(std::string_view name, TFileStatus* status) const;
    // Status of the regular file `name` of this folder (its name as the folder holds it), not
    // following a link: false for a link, a file that is not there or no regular file.
    bool fileStatusNoLink(std::string_view name, TFileStatus* status) const;

    // The regular files of the folder, named as it holds them (links the rule follows to a
    // regular file among them); false when the folder cannot be listed.
    bool files(std::vector<std::string>* names) const;

    // The host the folder is read from.
    THostFs& host() const { return fHostFs; }
    // The links refused while this area was read: the host path of the link (or of the file
    // below it) and where it leads.
    const std::vector<THostFs::TRefusedLink>& refusedLinks() const { return fRefused; }
    // The drive letters without a mapping that the paths read for this area named, for the
    // writer to tell with the area's warnings (see THostFs::takeUnmappedDrives).
    const std::string& drivesMet() const { return fDrivesMet; }

  private:
    const TDirListing* listing() const;
    // Reads the text file `relative` below the folder `baseFd` (host path `baseHost`), each
    // part found without regard to case, no link followed but as the rule allows.
    THostFs::TRead readBelow(int baseFd, const std::string& baseHost, std::string_view relative,
                             std::string* text, uint64_t limit);
    // Opens `relative` below the folder `baseFd` (host path `baseHost`) for reading, following
    // a link only as the rule allows; fd or -1 with `result` set.
    int openInput(int baseFd, const std::string& baseHost, std::string_view relative,
                  THostFs::TRead* result);
    void refuse(std::string link, std::string target);

    THostFs& fHostFs;
    const TLinkRule::TFolder* fRule;
    TState fState = TState::MISSING;
    int fFd = -1;
    std::string fFolderPath;
    mutable std::shared_ptr<const TDirListing> fListing;
    mutable bool fListingRead = false;
    mutable int fListingError = 0;
    int fReadError = 0;
    std::vector<THostFs::TRefusedLink> fRefused;
    std::string fDrivesMet;
};
