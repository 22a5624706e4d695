// What an archive holds, read with libarchive from an open file: the names, sizes and dates
// of its members and the text of its description file (FILE_ID.DIZ, else DESC.SDI, at the top
// level, any letter case; else the only FILE_ID.DIZ in a subfolder). Nothing is unpacked to disk and nothing is written.
//
// Archives come from strangers, so every read is bounded in bytes and members, never in time
// (what is read must not depend on the machine's speed): at most kMaxMembers members are
// looked at, at most kMaxDiz bytes of the description are kept. Where the format lets the
// library seek past a member (ZIP, ISO 9660, LHA, an uncompressed tar or cpio, a 7-Zip that
// was not unpacked yet), a member costs nothing to pass. Where passing over a member means
// unpacking it (a compressed tar or cpio stream, RAR, CAB, a 7-Zip block once a member in it
// was read, a ZIP member whose size is told only after its data), its data is read here in
// blocks and counted: once the unpacked bytes of the archive pass the limit given to read
// (at most kMaxUnpacked), the archive stops there; the members after it are not listed and
// `stopped` says so. A description that could only be reached by unpacking past the limit is
// not read.
// Only the formats that read nothing but the file itself are enabled (ZIP, LHA/LZH, RAR, 7-Zip,
// CAB, tar, cpio, ISO 9660), with the compression filters built into the library; no filter
// that runs an external program, and never mtree, whose entries can name files on disk.
// Names come as UTF-8 (code page 437 names of ZIP and LHA converted), every byte that is not
// well-formed UTF-8 shown as \xNN. A file no format of the library takes (ARJ, ARC, ZOO) is no
// archive; one a format takes but that cannot be read to its end is damaged, with what was
// read up to there.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TFd.h"

struct TArchiveMember {
    std::string name;  // as the archive names it, in UTF-8 (see cleanUtf8)
    uint64_t size = 0;
    time_t time = 0;
};

struct TArchiveContents {
    bool archive = false;  // the library read it as an archive
    // The first members, up to the `keep` given to read (files only, folders left out).
    std::vector<TArchiveMember> members;
    // Members looked at (at most kMaxMembers); `truncated` when there were more.
    uint64_t count = 0;
    bool truncated = false;
    std::string diz;  // the raw description, at most kMaxDiz bytes; empty without one
    // The bytes unpacked to read it (to pass over members, and of the description); `stopped`
    // when they reached the limit and the members after that point are not listed.
    uint64_t unpacked = 0;
    bool stopped = false;
    // Not looked into: the archives of its area had unpacked their limit before it.
    bool skipped = false;
    // The library could not read it to its end (cut short, a bad header, data that ends
    // early): `damage` gives its reason; the members read before are kept.
    bool damaged = false;
    std::string damage;
};

class TArchiveReader {
  public:
    static constexpr uint64_t kMaxMembers = 10000;
    static constexpr size_t kMaxDiz = 64 * 1024;
    // The most bytes unpacked to read one archive, and the archives of one area together.
    static constexpr uint64_t kMaxUnpacked = uint64_t{64} << 20;
    static constexpr uint64_t kMaxAreaUnpacked = uint64_t{256} << 20;
    // An archive of at most this many bytes is read into memory whole before it is listed.
    static constexpr uint64_t kReadWhole = 1 << 20;
    // The most bytes of the library's reason that an archive is damaged.
    static constexpr size_t kMaxDamageText = 200;

    // Sets the process up to take member names as the library gives them: a UTF-8 character
    // type, and the conversion of code page 437 names loaded while files can still be read
    // (before the run is confined). False when the system has no UTF-8 character type.
    static bool prepareNames();

    // Reads the archive open at `fd` (from its start; the descriptor stays open), keeping the
    // first `keep` members and unpacking at most `unpackLimit` bytes (kMaxUnpacked at most).
    // False, and `out->archive` false, when it is no archive the library reads; what was read
    // of a damaged archive up to the damage is kept then.
    static bool read(const TFd& file, size_t keep, uint64_t unpackLimit, TArchiveContents* out);
    // The same from bytes in memory (tests and fuzzing).
    static bool readMemory(std::string_view bytes, size_t keep, TArchiveContents* out,
                           uint64_t unpackLimit = kMaxUnpacked);

    // True when `path`, a member's name, is a description file at the top level: FILE_ID.DIZ
    // (rank 2) or DESC.SDI (rank 1), any letter case, a leading "./" allowed; else 0.
    static int descriptionRank(std::string_view path);
    // True when `path` is a FILE_ID.DIZ (any letter case) in a subfolder. The only one of an
    // archive is its description when the top level has none.
    static bool isNestedDescription(std::string_view path);
    // The local date of a member's time (as the archive's DOS date was read in local time);
    // false when it cannot be broken down.
    static bool localDate(time_t time, int* day, int* month, int* year);
};
