#include "files/TArchives.h"

#include <unistd.h>

#include "platform/TAreaFolder.h"

namespace {

TArchiveKey keyOf(const TFileStatus& status) {
    return {status.device, status.inode,
            status.size,   static_cast<int64_t>(status.mtime),
            status.ctime,  static_cast<int64_t>(status.ctimeNsec)};
}

}  // namespace

const TArchiveContents* TArchives::contents(const TAreaFolder& folder, std::string_view diskName,
                                            const TArchiveKey* key) {
    if (key != nullptr) {
        if (const TArchiveContents* known = fCache.find(*key)) return known;
    } else {
        TFileStatus status;
        if (folder.fileStatusNoLink(diskName, &status)) {
            if (const TArchiveContents* known = fCache.find(keyOf(status))) return known;
        }
    }
    TFileStatus status;
    const int fd = folder.openFile(diskName, &status);
    if (fd < 0) return nullptr;
    // What was opened is what counts: a file swapped in since it was looked up is read as
    // itself.
    const TArchiveKey opened = keyOf(status);
    if (const TArchiveContents* known = fCache.find(opened)) {
        ::close(fd);
        return known;
    }
    TArchiveContents read;
    TArchiveReader::read(fd, fCache.keep(), &read);
    ::close(fd);
    ++fRead;
    return fCache.store(opened, std::move(read));
}
