#include "platform/TDirListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/TText.h"


std::shared_ptr<TDirListing> TDirListing::read(const std::string& path) {
    auto listing = std::make_shared<TDirListing>();
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing->error = errno;
        return listing;
    }
    listing->readFrom(fd);
    return listing;
}

std::shared_ptr<TDirListing> TDirListing::readAt(int dirFd) {
    auto listing = std::make_shared<TDirListing>();
    // The descriptor may be an O_PATH one, which cannot be read: the folder it names is opened
    // for reading through it, without a path.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing->error = errno;
        return listing;
    }
    listing->readFrom(fd);
    return listing;
}

// The entries are taken from the kernel as it gives them (getdents64), in its order: what
// readdir would give, without the status and flag calls of opendir.
void TDirListing::readFrom(int fd) {
    alignas(8) char buffer[32768];
    while (true) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ::close(fd);
            names.clear();
            types.clear();
            return;
        }
        if (got == 0) break;
        const auto size = static_cast<size_t>(got);
        // Each entry names its own length; one that would not move forward or would reach past
        // what was read ends the batch.
        constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
        for (size_t at = 0; at + kNameAt < size;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            const size_t length = entry->d_reclen;
            if (length <= kNameAt || length > size - at) break;
            const char* name = buffer + at + kNameAt;
            const std::string_view text(name, strnlen(name, length - kNameAt));
            if (text != "." && text != "..") {
                names.emplace_back(text);
                types.push_back(entry->d_type);
            }
            at += length;
        }
    }
    ::close(fd);
    ok = true;
    index();
}

void TDirListing::index() {
    const auto count = static_cast<uint32_t>(names.size());
    fHashes.resize(count);
    fNextNoCase.resize(count);
    // At least twice as many slots as names, so a probe always meets an empty one: 20 names need
    // 40, which gives 64 slots and a shift of 58.
    fShift = 60;  // 16 slots
    while ((size_t{1} << (64 - fShift)) < size_t{2} * count) --fShift;
    fSlots.assign(size_t{1} << (64 - fShift), 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hash = noCaseHash(names[i]);
        fHashes[i] = hash;
        fNextNoCase[i] = i;
        uint32_t& slot = fSlots[slotOf(names[i], hash)];
        if (slot == 0) {
            slot = i + 1;
            continue;
        }
        const uint32_t first = slot - 1;
        fNextNoCase[i] = fNextNoCase[first];
        fNextNoCase[first] = i;
        // The slot moves to the smaller name while the ring stays: after "readme", "README" takes
        // over the slot.
        if (names[i] < names[first]) slot = i + 1;
    }
}
