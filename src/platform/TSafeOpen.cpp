/*
 * Opens a path below a folder descriptor without following links. openBeneath() first refuses what
 * isBeneathPath() rejects, then tries openat2(), and falls back to walkBeneath() when that call is
 * absent or forbidden. The caller's useOpenat2 flag remembers an absent call, so later opens go
 * straight to the walk.
 */
#include "platform/TSafeOpen.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

// Needs a path that isBeneathPath() accepted, since O_NOFOLLOW does not stop ".." from climbing
// out. For "sub/deep.zip" it opens "sub" as an O_PATH directory, then "deep.zip" from that
// descriptor. Intermediate descriptors are closed here; dirFd stays the caller's.
int walkBeneath(int dirFd, std::string_view relative, int flags) {
    int current = dirFd;
    const auto closeCurrent = [&] {
        if (current != dirFd) ::close(current);
    };
    while (true) {
        const size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        if (slash == std::string_view::npos) {
            // With O_PATH and O_NOFOLLOW a link itself would be opened: it is told as a link.
            const int fd = ::openat(current, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
            // Saved because the close() that follows may overwrite errno.
            const int error = errno;
            closeCurrent();
            if (fd < 0) {
                errno = error;
                return -1;
            }
            struct stat sb;
            if ((flags & O_PATH) != 0 && ::fstat(fd, &sb) == 0 && S_ISLNK(sb.st_mode)) {
                ::close(fd);
                errno = ELOOP;
                return -1;
            }
            return fd;
        }
        const int next =
            ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        // O_DIRECTORY can make a link show up as ENOTDIR; the link itself is examined so that it
        // gives ELOOP, while a plain file in the middle keeps ENOTDIR.
        if (next < 0 && (error == ENOTDIR || error == ELOOP)) {
            struct stat sb;
            if (::fstatat(current, part.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(sb.st_mode)) {
                error = ELOOP;
            }
        }
        closeCurrent();
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
        relative.remove_prefix(slash + 1);
    }
}

}  // namespace

namespace TSafeOpen {

int inputFlags() { return O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC; }

bool isBeneathPath(std::string_view relative) {
    if (relative.empty()) return false;
    while (true) {
        const size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        // An empty part means a leading, trailing or doubled slash, so "/etc" and "a//b" are
        // refused.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        relative.remove_prefix(slash + 1);
    }
}

int openBeneath(int dirFd, std::string_view relative, int flags, std::atomic<bool>& useOpenat2) {
    if (!isBeneathPath(relative)) {
        errno = ENOENT;
        return -1;
    }
    if (useOpenat2.load(std::memory_order_relaxed)) {
        const std::string path(relative);
        struct open_how how {};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // A kernel before 5.6, or a filter that forbids the call: the walk does the same.
        if (errno != ENOSYS && errno != EPERM) return -1;
        // EPERM is not remembered, so the next open tries again. Relaxed order is enough: a thread
        // that still reads true merely makes one more failing call.
        if (errno == ENOSYS) useOpenat2.store(false, std::memory_order_relaxed);
    }
    return walkBeneath(dirFd, relative, flags);
}

}  // namespace TSafeOpen
