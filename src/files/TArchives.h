// The archives of a run: what each holds, from the cache when the file is unchanged since it
// was read, else read from the file (opened from its area folder's descriptor, never through a
// link the rule does not follow) and kept in the cache.
//
// The archives of a listed area are looked into by the thread that reads the area
// (`lookInto`, which only asks the cache file's records); the writer takes what it found in
// list order (`take`), so that the cache and every output are the same whatever the number of
// threads. The check report's unlisted files are looked into by the writer (`contents`).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "files/TArchiveCache.h"

class TAreaFolder;
class TFileList;

// What a reader found in the archives of one area.
struct TAreaArchives {
    struct TFound {
        size_t at = 0;                            // the entry of the catalogue
        TArchiveKey key;                          // the file as it was read or found
        const TArchiveContents* known = nullptr;  // a record of the cache file, or skipped
        std::unique_ptr<TArchiveContents> read;   // else what was read now
    };
    std::vector<TFound> found;
    uint64_t unpacked = 0;  // counted against the area
    uint64_t read = 0;      // archives read from their files

    // What was found, per entry of an area of `entries` catalogue entries (the records the
    // reader found, the cache's once TArchives::take took them): with `contents`, each archive
    // to `archives` (null for any other entry); whatever was looked into to `looked`.
    void view(size_t entries, bool contents, std::vector<const TArchiveContents*>* archives,
              std::vector<const TArchiveContents*>* looked) const;
};

//
// The archives of one area may unpack kMaxAreaUnpacked bytes together (see TArchiveReader):
// what an archive unpacked counts against its area whether it is read now or taken from the
// cache, so that a run reads what the run before read. Once they are spent, the area's further
// archives are not looked into.
class TArchives {
  public:
    // Keeps the first `keep` members of each archive.
    explicit TArchives(size_t keep) : fCache(keep) {}

    // Looks into the archives among the files of `files` (read from `folder`), asking only the
    // records of the cache file: with `diz`, a file line without a description takes its
    // archive's description; with `contents` every archive is looked into, else only those.
    // Any thread.
    static void lookInto(const TArchiveCache& cache, const TAreaFolder& folder, bool contents,
                         bool diz, TFileList* files, TAreaArchives* out);
    // Takes what `lookInto` found for an area of `entries` catalogue entries, in list order:
    // with `contents`, what each archive holds goes to `archives` (per entry, null for any
    // other); whatever was looked into, archive or not, goes to `looked` (per entry). The
    // area's further archives (the check report's) count on from what it unpacked.
    void take(TAreaArchives& area, size_t entries, bool contents,
              std::vector<const TArchiveContents*>* archives,
              std::vector<const TArchiveContents*>* looked);

    // What the file `diskName` of `folder` holds, null when it cannot be opened; `skipped`
    // when the area's archives have unpacked their limit. The writer, after `take` of the
    // area.
    const TArchiveContents* contents(const TAreaFolder& folder, std::string_view diskName);

    const TArchiveCache& cache() const { return fCache; }
    TArchiveCache& cache() { return fCache; }
    // The archives read from their files this run (not taken from the cache).
    uint64_t read() const { return fRead; }

  private:
    TArchiveCache fCache;
    uint64_t fRead = 0;
    uint64_t fAreaUnpacked = 0;
};
