#include "platform/TOutputParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/TContentHash.h"
#include "platform/THostFs.h"

namespace {

// The folder of the output `boardPath` as the sysop wrote it ("html\\"), "." for a bare name.
std::string boardFolderOf(std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("\\/");
    return separator == std::string_view::npos ? std::string(".")
                                               : std::string(boardPath.substr(0, separator + 1));
}

// True when the name `name` in the folder `dirFd` is, without following a link, the file open
// as `fd`.
bool nameIsFile(int dirFd, const std::string& name, int fd) {
    struct stat atName;
    struct stat open;
    return ::fstatat(dirFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && atName.st_dev == open.st_dev && atName.st_ino == open.st_ino;
}

// Opens (or makes) the lock file in the folder `dirFd`: a regular file of the run's own user,
// mode 0600, opened without following a link and without blocking. -1 with `problem` set when
// an existing lock file must not be used; -1 with `problem` empty when none can be made (the
// folder cannot be written, and its outputs fail on their own).
//
// A lock file of the run's user that is more open than 0600 (made by hand, or by an older
// KAP) is removed and made anew, never made private in place: another user may hold a
// descriptor of it opened while it was open to all, and with it the lock, and a change of mode
// takes no descriptor away.
int openLockFile(int dirFd, const std::string& name, bool check, std::string* problem,
                 int attempts = 8) {
    problem->clear();
    int fd = ::openat(dirFd, name.c_str(),
                      O_RDONLY | (check ? 0 : O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const int error = errno;
    struct stat sb;
    const bool seen = fd >= 0 ? ::fstat(fd, &sb) == 0
                              : ::fstatat(dirFd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
    if (!seen) {
        if (fd >= 0) ::close(fd);
        return -1;  // nothing there and nothing made
    }
    if (S_ISLNK(sb.st_mode)) {
        *problem = name + " is a link";
    } else if (!S_ISREG(sb.st_mode)) {
        *problem = name + " is not a regular file";
    } else if (sb.st_uid != ::geteuid()) {
        // Anyone who may open it may hold it: only the run's own user's file is used.
        *problem = name + " belongs to user " + std::to_string(sb.st_uid);
    } else if (fd < 0) {
        *problem = name + " cannot be opened: " + std::strerror(error);
    } else if (!check && (sb.st_mode & 07777) != 0600) {
        // Removed only while the name is still this file; made anew exclusively, so that of
        // two runs doing the same only one makes it (the other starts over and meets it).
        const bool ours = nameIsFile(dirFd, name, fd);
        ::close(fd);
        fd = -1;
        if (ours && ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            *problem = name + " cannot be made anew: " + std::strerror(errno);
        } else {
            fd = ::openat(dirFd, name.c_str(),
                          O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST && attempts > 1) {
                return openLockFile(dirFd, name, check, problem, attempts - 1);
            }
            if (fd < 0 || ::fchmod(fd, 0600) != 0) {
                *problem = name + " cannot be made anew: " + std::strerror(errno);
            }
        }
    }
    if (problem->empty()) return fd;
    problem->append("; remove it");
    if (fd >= 0) ::close(fd);
    return -1;
}

// Whether another process holds an flock on the open file `fd`: 1 held, 0 not, -1 when the
// kernel's table of locks cannot be read.
int heldLock(int fd) {
    struct stat sb;
    const int table = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (table < 0 || ::fstat(fd, &sb) != 0) {
        if (table >= 0) ::close(table);
        return -1;
    }
    std::string text;
    char buffer[8192];
    for (ssize_t got;
         (got = ::read(table, buffer, sizeof buffer)) > 0 && text.size() < (8u << 20);) {
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(table);
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:56789 0 EOF": the file as major:minor:inode.
    char identity[64];
    std::snprintf(identity, sizeof identity, " %02x:%02x:%llu ", major(sb.st_dev), minor(sb.st_dev),
                  static_cast<unsigned long long>(sb.st_ino));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (line.find(" FLOCK ") != std::string_view::npos &&
            line.find(identity) != std::string_view::npos) {
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

}  // namespace

TOutputFile::LockResult TOutputFile::lockFolders(THostFs& host,
                                                 const std::vector<std::string>& boardPaths,
                                                 std::string* problem) {
    struct TFolder {
        std::pair<uint64_t, uint64_t> id;
        std::string path;
        std::string shown;  // as the sysop wrote it
        int fd = -1;        // of the lock file, while it is being taken
        int dirFd = -1;     // of the folder, while its lock is being taken
    };
    std::vector<TFolder> folders;
    TState& s = host.outputs().state();
    for (const std::string& boardPath : boardPaths) {
        const std::string target = host.outputHostPath(boardPath);
        const std::string folder = splitHostPath(target).folder;
        struct stat sb;
        if (::lstat(target.c_str(), &sb) == 0 && S_ISCHR(sb.st_mode)) continue;
        if (::stat(folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) continue;
        const std::pair<uint64_t, uint64_t> id(sb.st_dev, sb.st_ino);
        if (s.locks.count(id) != 0 ||
            std::any_of(folders.begin(), folders.end(),
                        [&id](const TFolder& known) { return known.id == id; })) {
            continue;
        }
        folders.push_back({id, folder, boardFolderOf(boardPath)});
    }
    std::sort(folders.begin(), folders.end(),
              [](const TFolder& a, const TFolder& b) { return a.id < b.id; });
    const auto closeAll = [&folders] {
        for (TFolder& folder : folders) {
            if (folder.fd >= 0) ::close(folder.fd);
            if (folder.dirFd >= 0) ::close(folder.dirFd);
            folder.fd = -1;
            folder.dirFd = -1;
        }
    };
    // Every lock file is looked at before any is taken: a lock that must not be used stops
    // the run before anything is written.
    const std::string lockName(kLockName);
    const bool check = host.outputs().dryRun();
    for (TFolder& folder : folders) {
        folder.dirFd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder.dirFd < 0) continue;
        std::string why;
        folder.fd = openLockFile(folder.dirFd, lockName, check, &why);
        if (!why.empty()) {
            closeAll();
            *problem = folder.shown + ": " + why;
            return REFUSED;
        }
    }
    for (TFolder& folder : folders) {
        if (folder.fd < 0) continue;
        // A check must not hold a lock even for a moment (a nightly run starting then would
        // stop): it asks the kernel's table of locks, and tries the lock only without one.
        bool locked = false;
        if (check) {
            const int held = heldLock(folder.fd);
            locked = held == 0 || (held < 0 && ::flock(folder.fd, LOCK_SH | LOCK_NB) == 0);
        } else {
            // The lock counts only while the name is the file locked: a run that made the
            // file anew after another run opened it leaves that one holding a removed file,
            // which starts over and meets the new one.
            for (int attempt = 0; attempt < 8 && !locked && folder.fd >= 0; ++attempt) {
                if (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) break;
                locked = nameIsFile(folder.dirFd, lockName, folder.fd);
                if (locked) break;
                ::close(folder.fd);
                std::string why;
                folder.fd = openLockFile(folder.dirFd, lockName, check, &why);
                if (!why.empty()) {
                    closeAll();
                    *problem = folder.shown + ": " + why;
                    return REFUSED;
                }
            }
        }
        if (locked) continue;
        closeAll();
        char resolved[PATH_MAX];
        *problem = ::realpath(folder.path.c_str(), resolved) ? resolved : folder.path;
        return BUSY;
    }
    // A check only looks whether a running KAP holds a lock: it takes none.
    if (check) {
        closeAll();
        return LOCKED;
    }
    for (TFolder& folder : folders) {
        if (folder.dirFd >= 0) ::close(folder.dirFd);
        folder.dirFd = -1;
        if (folder.fd < 0) continue;
        s.locks[folder.id].fd = folder.fd;
        struct stat sb;
        if (::fstat(folder.fd, &sb) == 0) {
            s.identities.insert(identityOf(sb.st_dev, sb.st_ino));
        }
        s.paths.insert(pathKey(canonicalPath(s, folder.path, lockName)));
        const int dirFd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            removeLeftovers(dirFd);
            ::close(dirFd);
        }
    }
    return LOCKED;
}

