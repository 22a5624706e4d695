// The archives of a run: what each holds, from the cache when the file is unchanged since it
// was read, else read from the file (opened from its area folder's descriptor, never through a
// link the rule does not follow) and kept in the cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/TArchiveCache.h"

class TAreaFolder;

//
// The archives of one area may unpack kMaxAreaUnpacked bytes together (see TArchiveReader):
// what an archive unpacked counts against its area whether it is read now or taken from the
// cache, so that a run reads what the run before read. Once they are spent, the area's further
// archives are not looked into.
class TArchives {
  public:
    // Keeps the first `keep` members of each archive.
    explicit TArchives(size_t keep) : fCache(keep) {}

    // The archives of another area follow.
    void beginArea() { fAreaUnpacked = 0; }

    // What the file `diskName` of `folder` holds, null when it cannot be opened; `skipped`
    // when the area's archives have unpacked their limit. `key`, when not null, is what the
    // file's status told when it was looked up, so that an unchanged file costs no call at
    // all.
    const TArchiveContents* contents(const TAreaFolder& folder, std::string_view diskName,
                                     const TArchiveKey* key);

    TArchiveCache& cache() { return fCache; }
    // The archives read from their files this run (not taken from the cache).
    uint64_t read() const { return fRead; }

  private:
    // `known`, counted against the area.
    const TArchiveContents* counted(const TArchiveContents* known);

    TArchiveCache fCache;
    uint64_t fRead = 0;
    uint64_t fAreaUnpacked = 0;
};
