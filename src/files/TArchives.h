// The archives of a run: what each holds, from the cache when the file is unchanged since it
// was read, else read from the file (opened from its area folder's descriptor, never through a
// link the rule does not follow) and kept in the cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/TArchiveCache.h"

class TAreaFolder;

class TArchives {
  public:
    // Keeps the first `keep` members of each archive.
    explicit TArchives(size_t keep) : fCache(keep) {}

    // What the file `diskName` of `folder` holds, null when it cannot be opened; `key`, when
    // not null, is what the file's status told when it was looked up, so that an unchanged
    // file costs no call at all.
    const TArchiveContents* contents(const TAreaFolder& folder, std::string_view diskName,
                                     const TArchiveKey* key);

    TArchiveCache& cache() { return fCache; }
    // The archives read from their files this run (not taken from the cache).
    uint64_t read() const { return fRead; }

  private:
    TArchiveCache fCache;
    uint64_t fRead = 0;
};
