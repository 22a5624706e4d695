// The archives of a run: what each holds, from the cache when the file is unchanged since it
// was read, else read from the file (opened from its area folder's descriptor, never through a
// link the rule does not follow) and kept in the cache.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/TArchiveCache.h"

class TAreaFolder;
class TFileList;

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

    // Looks into the archives among the files of `files` (read from `folder`): with
    // `contents`, what each archive holds goes to `archives` (per entry, null for any other);
    // with `diz`, a file line without a description takes its archive's description. Whatever
    // was looked into, archive or not, goes to `looked` (per entry).
    void lookInto(const TAreaFolder& folder, bool contents, bool diz, TFileList* files,
                  std::vector<const TArchiveContents*>* archives,
                  std::vector<const TArchiveContents*>* looked);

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
