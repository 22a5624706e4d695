// The names of one host directory, with an index that finds a name without regard to case.
//
// Names equal without regard to case form a group. The index is a hash table with open
// addressing whose slots hold the first name of each group in byte order; every name links
// to the next one of its group, in a ring. A folder of 100,000 files costs two small arrays,
// not 100,000 allocations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TText.h"

class TDirListing {
  public:
    TDirListing() = default;
    TDirListing(const TDirListing&) = delete;
    TDirListing& operator=(const TDirListing&) = delete;

    // Reads the folder `path` (links on the way followed: a folder the sysop names), or the
    // folder open as `dirFd` (any descriptor of it, O_PATH too). `ok` is false when it cannot
    // be read.
    static std::shared_ptr<TDirListing> read(const std::string& path);
    static std::shared_ptr<TDirListing> readAt(int dirFd);

    bool ok = false;
    int error = 0;                     // why it could not be read
    std::vector<std::string> names;    // in the order the directory gives them
    std::vector<unsigned char> types;  // per name: its type as the directory tells (DT_*)

    // The name on disk for `name`: the exact name when present, else the first name in byte
    // order equal to it without regard to case; null when none. Inline: every listed file is
    // looked up through it.
    const std::string* find(std::string_view name) const {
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

  private:
    // Reads the names from the open folder `fd`, which it closes.
    void readFrom(int fd);
    // Indexes `names`; called once, when they are all read.
    void index();
    // Hash of a name without regard to the case of a to z (FNV-1a), so that a catalogue name
    // is looked up as it stands, without an upper-cased copy.
    static uint32_t noCaseHash(std::string_view name) {
        uint32_t hash = 2166136261U;
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(upperAscii(c));
            hash *= 16777619U;
        }
        return hash;
    }
    // The slot of the group of `name`, or the empty slot where it would go.
    size_t slotOf(std::string_view name, uint32_t hash) const {
        const size_t mask = fSlots.size() - 1;
        // Fibonacci hashing spreads the hash over the slots from its high bits.
        for (size_t at = (hash * 0x9E3779B97F4A7C15ULL) >> fShift;; at = (at + 1) & mask) {
            const uint32_t slot = fSlots[at];
            if (slot == 0) return at;
            const uint32_t first = slot - 1;
            if (fHashes[first] == hash && equalNoCase(names[first], name)) return at;
        }
    }

    std::vector<uint32_t> fHashes;      // per name
    std::vector<uint32_t> fNextNoCase;  // per name: the next of its group
    std::vector<uint32_t> fSlots;       // a name's index + 1; 0: empty
    unsigned fShift = 64;               // 64 - log2 of the number of slots
};
