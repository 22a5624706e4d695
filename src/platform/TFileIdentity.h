// Which file a file is and which version of it: its device and inode, and its size,
// modification time and status-change time. A file swapped in under the same name, or changed
// in place with a forged modification time, has another identity. The status of a file
// (TFileStatus), a listed file found on disk (TFileEntry::TFound) and the key of a read
// archive (TArchiveKey) are all this identity and a little more.
#pragma once

#include <cstdint>

struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;  // the last change of the file's status, in seconds and nanoseconds
    int64_t ctimeNsec = 0;
    bool operator==(const TFileIdentity&) const = default;
};
