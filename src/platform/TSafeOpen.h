// Opening files without being steered by what others placed on the way. Anyone who may put a
// file into an area folder may put a link or a FIFO there instead, at any moment, so:
//  - below an area folder a path is resolved from the folder's descriptor and no link is
//    followed on the way or at its end: openat2() with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
//    RESOLVE_NO_MAGICLINKS where the kernel has it, else a walk of openat(O_NOFOLLOW) per
//    component;
//  - every input is opened O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, so that a FIFO or a
//    device swapped in never blocks the run, and is checked to be a regular file on the
//    descriptor, not on a path looked at earlier.
#pragma once

#include <atomic>
#include <string_view>

namespace TSafeOpen {

// The flags every input is opened with.
int inputFlags();

// Opens `relative` (components separated by '/', none of them empty, "." or "..") below the
// folder `dirFd` with `flags`, following no link. -1 with errno set when it fails: ELOOP when
// a component (the last one included) is a link, ENOENT, EACCES, ENOTDIR as the kernel tells.
// `useOpenat2` says whether openat2() may be tried; it is turned off when the kernel has none
// (the walk then does the same).
int openBeneath(int dirFd, std::string_view relative, int flags, std::atomic<bool>& useOpenat2);

// True when `relative` may be given to openBeneath.
bool isBeneathPath(std::string_view relative);

}  // namespace TSafeOpen
