/*
 * Reads a folder's names and types through a descriptor, then indexes them for lookup without
 * regard to case. Both ways in return a listing even on failure, with the errno in it and the
 * index left empty, so a lookup there finds nothing.
 */
#include "platform/TDirListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

void TDirListing::readFrom(int fd) {
    // On success the stream owns the descriptor and closes it; on failure it is still ours to
    // close.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        error = errno;
        ::close(fd);
        return;
    }
    ok = true;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
        types.push_back(entry->d_type);
    }
    ::closedir(d);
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
