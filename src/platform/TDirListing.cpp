#include "platform/TDirListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TText.h"

namespace {

// Hash of a name without regard to the case of a to z (FNV-1a), so that a catalogue name is
// looked up as it stands, without an upper-cased copy.
uint32_t noCaseHash(std::string_view name) {
    uint32_t hash = 2166136261U;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(upperAscii(c));
        hash *= 16777619U;
    }
    return hash;
}

}  // namespace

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
        if (names[i] < names[first]) slot = i + 1;
    }
}

const std::string* TDirListing::find(std::string_view name) const {
    if (fSlots.empty()) return nullptr;
    const uint32_t slot = fSlots[slotOf(name, noCaseHash(name))];
    if (slot == 0) return nullptr;
    const uint32_t first = slot - 1;
    uint32_t i = first;
    do {
        if (names[i] == name) return &names[i];
        i = fNextNoCase[i];
    } while (i != first);
    return &names[first];
}

size_t TDirListing::slotOf(std::string_view name, uint32_t hash) const {
    const size_t mask = fSlots.size() - 1;
    // Fibonacci hashing spreads the hash over the slots from its high bits.
    for (size_t at = (hash * 0x9E3779B97F4A7C15ULL) >> fShift;; at = (at + 1) & mask) {
        const uint32_t slot = fSlots[at];
        if (slot == 0) return at;
        const uint32_t first = slot - 1;
        if (fHashes[first] == hash && equalNoCase(names[first], name)) return at;
    }
}
