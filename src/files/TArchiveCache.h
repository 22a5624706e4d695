// What the run read from the archives of the board, kept between runs in ".kap-archives" so
// that a nightly run opens only the archives that are new or changed.
//
// A record is keyed by the file's device, inode, size, modification time and status-change
// time (a file swapped in with the same size and a forged modification time has a new
// status-change time, so it is read again). The file is text, every line ending in CR LF:
//
//   KAP archive cache 3 entries=50      format, version, members kept per archive
//   A dev ino size mtime ctime.nsec count truncated stopped unpacked damaged
//                                       an archive: members looked at, more than the most
//                                       looked at (0/1), stopped at the unpacking limit (0/1),
//                                       bytes unpacked to read it, cannot be read to its end
//                                       (0/1)
//   N dev ino size mtime ctime.nsec     a file that is no archive
//   M size time name                    a member of the archive above (UTF-8)
//   D text                              its description file, raw
//   E text                              why it is damaged
//
// Names and texts are written with every byte below 0x20, '%' and 0x7F as %XX. A file that
// does not start with the format line of this version and number of members, or holds a line
// that does not parse, is ignored whole (and written anew). Only the records the run looked
// up are written again: those of files the run no longer sees are dropped.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/TArchiveReader.h"
#include "platform/TFileIdentity.h"

// An archive as read: the file's identity.
using TArchiveKey = TFileIdentity;

// Threads: the records of the cache file are taken before the walk and not changed during it,
// so `previous` may be asked from any thread; everything else is the writer's.
class TArchiveCache {
  public:
    static constexpr std::string_view kFileName = ".kap-archives";
    static constexpr std::string_view kFormat = "KAP archive cache 3";

    // Records keep the first `keep` members of each archive.
    explicit TArchiveCache(size_t keep) : fKeep(keep) {}

    // Takes the records of a cache file; false (and nothing taken) when it is ignored.
    bool parse(std::string_view text);
    // The record of `key` in the cache file; null when there is none. Marks nothing.
    const TArchiveContents* previous(const TArchiveKey& key) const;
    // The record of `key`, now seen by this run; null when there is none.
    const TArchiveContents* find(const TArchiveKey& key);
    // Keeps `contents` (its members cut to `keep`) as the record of `key`, seen by this run;
    // a record this run has for `key` already stays (the same file, read twice).
    const TArchiveContents* store(const TArchiveKey& key, TArchiveContents contents);
    // The cache file of the records seen by this run, in the order they were first seen.
    std::string text() const;
    // True when `text` would give the cache file taken by `parse` again: this run saw its
    // records, in its order, and no other.
    bool unchanged() const;

    size_t keep() const { return fKeep; }

    struct THash {
        size_t operator()(const TArchiveKey& key) const;
    };

  private:
    struct TRecord {
        TArchiveContents contents;
        bool seen = false;
    };
    using TMap = std::unordered_map<TArchiveKey, TRecord, THash>;
    const TArchiveContents* see(TMap::value_type& record);

    size_t fKeep;
    TMap fRecords;                               // of the cache file: not changed during the walk
    TMap fNew;                                   // read this run
    std::vector<TArchiveKey> fOrder;  // the records of the cache file, in its order
    bool fParsed = false;
    std::vector<const TMap::value_type*> fSeen;  // records of either map, in the order first seen
};
