#include "platform/TAreaFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TDirListing.h"
#include "platform/TSafeOpen.h"
#include "platform/TText.h"

TAreaFolder::TAreaFolder(THostFs& host, std::string_view boardDir)
    : fHostFs(host), fRule(&host.linkRule().folder(boardDir)) {
    if (!fRule->found) return;
    if (!fRule->trusted) {
        fState = TState::UNTRUSTED;
        return;
    }
    fFd = TLinkRule::openFolder(*fRule);
    if (fFd < 0) return;
    fFolderPath = fRule->host;
    fState = TState::OPEN;
}

TAreaFolder::~TAreaFolder() {
    if (fFd >= 0) ::close(fFd);
}

const TDirListing* TAreaFolder::listing() const {
    if (!fListingRead && fFd >= 0) {
        fListingRead = true;
        // The folder is the one decided on: its identity was checked when it was opened.
        fListing = fHostFs.listing(fFolderPath, fFd, fRule->device, fRule->inode);
        fListingError = fListing->ok ? 0 : fListing->error;
    }
    return fListing.get();
}

void TAreaFolder::refuse(std::string link, std::string target) {
    fRefused.push_back({std::move(link), std::move(target)});
}

int TAreaFolder::openInput(int baseFd, const std::string& baseHost, std::string_view relative,
                           THostFs::TRead* result) {
    int fd = TSafeOpen::openBeneath(baseFd, relative, TSafeOpen::inputFlags(), fHostFs.openat2());
    if (fd >= 0) return fd;
    if (errno != ELOOP) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        *result = missing ? THostFs::TRead::MISSING : THostFs::TRead::UNREADABLE;
        if (!missing) fReadError = errno;
        return -1;
    }
    const std::string path = joinHost(baseHost, relative);
    std::string target;
    switch (fHostFs.linkRule().open(path, TSafeOpen::inputFlags(), isOpen() ? fRule : nullptr, fFd,
                                    &fd, &target)) {
        case TLinkRule::TFollow::OPENED:
            return fd;
        case TLinkRule::TFollow::REFUSED:
            refuse(path, std::move(target));
            *result = THostFs::TRead::REFUSED;
            return -1;
        case TLinkRule::TFollow::MISSING:
            break;
    }
    *result = THostFs::TRead::MISSING;
    return -1;
}

THostFs::TRead TAreaFolder::readCatalogue(std::string_view fbbs, std::string* text,
                                          uint64_t limit) {
    text->clear();
    fReadError = 0;
    if (fbbs.empty()) return THostFs::TRead::MISSING;
    // Where to start: this area's folder when it holds the catalogue (the way below it is
    // walked without following a link), else another area's folder that holds it, else (a
    // catalogue the sysop keeps elsewhere) the catalogue's own folder.
    const std::string host = fHostFs.keptHostPath(fbbs, &fDrivesMet);
    std::string absolute;
    int baseFd = -1;
    TFd opened;
    std::string baseHost;
    std::string_view relative;
    if (fRule->found) {
        // The database names both alike (the usual case), or they meet as absolute paths.
        relative = TLinkRule::below(host, fRule->host);
        if (!TSafeOpen::isBeneathPath(relative)) {
            absolute = fHostFs.absolutePath(host);
            relative = TLinkRule::below(absolute, fRule->absolute);
        }
    }
    const TLinkRule::TFolder* holder = nullptr;
    if (!relative.empty()) {
        // A catalogue inside a folder that is missing or not trusted is missing too.
        if (!isOpen()) return THostFs::TRead::MISSING;
        baseFd = fFd;
        baseHost = fFolderPath;
    } else if (absolute = fHostFs.absolutePath(host);
               (holder = fHostFs.linkRule().holder(absolute)) != nullptr) {
        if (!holder->trusted) return THostFs::TRead::MISSING;
        relative = TLinkRule::below(absolute, holder->absolute);
        opened.reset(TLinkRule::openFolder(*holder));
        baseFd = opened.get();
        baseHost = holder->host;
    } else {
        const size_t separator = fbbs.find_last_of("\\/");
        const std::string parent(separator == std::string_view::npos
                                     ? std::string_view()
                                     : fbbs.substr(0, separator == 0 ? 1 : separator));
        if (parent.empty()) {
            baseHost.assign(1, '.');  // appending, as GCC 12 in Release misreads a copy here
        } else if (!fHostFs.resolve(parent, &baseHost)) {
            return THostFs::TRead::MISSING;
        }
        opened.reset(::open(baseHost.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        baseFd = opened.get();
        relative = std::string_view(absolute).substr(absolute.rfind('/') + 1);
    }
    if (baseFd < 0 || relative.empty()) return THostFs::TRead::MISSING;
    return readBelow(baseFd, baseHost, relative, text, limit);
}

// Each part of the path below the base is found without regard to case in its folder's
// listing; the folders on the way are opened without following a link.
THostFs::TRead TAreaFolder::readBelow(int baseFd, const std::string& baseHost,
                                      std::string_view relative, std::string* text,
                                      uint64_t limit) {
    std::string found;
    TFd folder;
    std::string folderHost = baseHost;
    while (true) {
        const size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        // This area's folder is listed once, for the catalogue and for the files.
        const TDirListing* names = nullptr;
        std::shared_ptr<const TDirListing> other;
        const int at = folder.get() >= 0 ? folder.get() : baseFd;
        struct stat sb;
        if (folder.get() < 0 && baseFd == fFd) {
            names = listing();
        } else if (::fstatat(at, std::string(part).c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) {
            // The exact name wins where it is there; another folder is listed only to find a
            // name written in another letter case.
            other = fHostFs.listing(folderHost, at);
            names = other.get();
        }
        const std::string* name = names != nullptr && names->ok ? names->find(part) : nullptr;
        if (!found.empty()) found.push_back('/');
        if (name != nullptr) {
            found.append(*name);
        } else {
            found.append(part);
        }
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
        folder.reset(
            TSafeOpen::openBeneath(baseFd, found, O_PATH | O_DIRECTORY, fHostFs.openat2()));
        if (folder.get() < 0) {
            // A link on the way, or nothing there: the open below tells which.
            found.push_back('/');
            found.append(relative);
            break;
        }
        folderHost = joinHost(baseHost, found);
    }
    THostFs::TRead result = THostFs::TRead::MISSING;
    const int fd = openInput(baseFd, baseHost, found, &result);
    if (fd < 0) return result;
    return fHostFs.readTextInput(fd, text, limit, &fReadError);
}

THostFs::TRead TAreaFolder::readNamedText(THostFs& host, std::string_view boardPath,
                                          std::string* text, uint64_t limit, int* error,
                                          std::vector<THostFs::TRefusedLink>* refused) {
    text->clear();
    *error = 0;
    refused->clear();
    // The area folder that holds it as written (a link on the way inside an area folder is
    // then met and judged), else the one that holds its folder as it lies on disk (a folder
    // of the sysop's that is a link into an area folder).
    const std::string absolute = host.absolutePath(host.toHostPath(boardPath));
    std::string relative;
    const TLinkRule::TFolder* holder = host.linkRule().holder(absolute);
    if (holder != nullptr) {
        relative.assign(TLinkRule::below(absolute, holder->absolute));
    } else {
        const size_t separator = boardPath.find_last_of("\\/");
        std::string parent;
        if (separator == std::string_view::npos) {
            parent.assign(1, '.');
        } else if (!host.resolve(boardPath.substr(0, separator == 0 ? 1 : separator), &parent)) {
            parent.clear();
        }
        const std::string_view name = boardPath.substr(separator + 1);
        if (!parent.empty() && !name.empty())
            holder = host.linkRule().holderOnDisk(parent, &relative);
        if (holder != nullptr) {
            if (!relative.empty()) relative.push_back('/');
            relative.append(name);
        }
    }
    if (holder == nullptr) return host.readTextFile(boardPath, text, limit, error);
    host.noteInputName(boardPath);
    TAreaFolder none(host, std::string_view());
    const TFd root(TLinkRule::openFolder(*holder));
    THostFs::TRead result = THostFs::TRead::MISSING;
    if (root.get() >= 0 && TSafeOpen::isBeneathPath(relative)) {
        result = none.readBelow(root.get(), holder->host, relative, text, limit);
    }
    *error = none.fReadError;
    *refused = none.fRefused;
    return result;
}

bool TAreaFolder::fileStatus(std::string_view name, TFileStatus* status, std::string* onDisk) {
    if (!isOpen() || !isSafeFileName(name)) return false;
    const TDirListing* names = listing();
    std::string onDiskName;
    if (names->ok) {
        const std::string* found = names->find(name);
        if (found == nullptr) return false;
        onDiskName = *found;
    } else {
        // A folder that may be searched but not listed: the name as written.
        onDiskName.assign(name);
    }
    struct stat sb;
    if (::fstatat(fFd, onDiskName.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(sb.st_mode)) {
        const std::string path = joinHost(fFolderPath, onDiskName);
        int fd = -1;
        std::string target;
        const TLinkRule::TFollow follow =
            fHostFs.linkRule().open(path, O_PATH, fRule, fFd, &fd, &target);
        if (follow == TLinkRule::TFollow::REFUSED) refuse(path, std::move(target));
        if (follow != TLinkRule::TFollow::OPENED) return false;
        const bool statted = ::fstat(fd, &sb) == 0;
        ::close(fd);
        if (!statted) return false;
    }
    if (!S_ISREG(sb.st_mode)) return false;
    fillStatus(sb, status);
    if (onDisk != nullptr) *onDisk = std::move(onDiskName);
    return true;
}

TFd TAreaFolder::openFile(std::string_view name, TFileStatus* status) const {
    if (!isOpen() || !isSafeFileName(name)) return TFd();
    const std::string onDisk(name);
    int fd = ::openat(fFd, onDisk.c_str(), TSafeOpen::inputFlags() | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        std::string target;
        if (fHostFs.linkRule().open(joinHost(fFolderPath, onDisk), TSafeOpen::inputFlags(), fRule,
                                    fFd, &fd, &target) != TLinkRule::TFollow::OPENED) {
            return TFd();
        }
    }
    TFd opened(fd);
    if (!opened) return opened;
    fHostFs.noteFileOpened();
    struct stat sb;
    if (::fstat(opened.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) return TFd();
    fillStatus(sb, status);
    return opened;
}

bool TAreaFolder::fileStatusNoLink(std::string_view name, TFileStatus* status) const {
    if (!isOpen() || !isSafeFileName(name)) return false;
    const std::string onDisk(name);
    struct stat sb;
    if (::fstatat(fFd, onDisk.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(sb.st_mode)) {
        return false;
    }
    fillStatus(sb, status);
    return true;
}

bool TAreaFolder::files(std::vector<std::string>* names) const {
    names->clear();
    if (!isOpen()) return false;
    const TDirListing* entries = listing();
    if (!entries->ok) return false;
    for (size_t i = 0; i < entries->names.size(); ++i) {
        const std::string& name = entries->names[i];
        unsigned char type = entries->types[i];
        struct stat sb;
        // A file system that does not tell the type: one status call, not following a link.
        if (type == DT_UNKNOWN && ::fstatat(fFd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISREG(sb.st_mode) ? DT_REG : S_ISLNK(sb.st_mode) ? DT_LNK : DT_DIR;
        }
        bool file = type == DT_REG;
        if (type == DT_LNK) {
            // A link counts when the rule follows it to a regular file; one it refuses is told
            // when a catalogue names it, not here.
            int fd = -1;
            std::string target;
            if (fHostFs.linkRule().open(joinHost(fFolderPath, name), O_PATH, fRule, fFd, &fd,
                                        &target) == TLinkRule::TFollow::OPENED) {
                file = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
                ::close(fd);
            }
        }
        if (file) names->push_back(name);
    }
    return true;
}
