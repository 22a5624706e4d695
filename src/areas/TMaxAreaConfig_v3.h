// FAREA.DAT, the file-area database of Maximus 3.
//
// The file begins with the signature 3A 95 01 1A; the first record follows at offset 4. All
// numbers are little-endian and unsigned. A record is a fixed part of LEN bytes, then NUM_OVER
// override entries, then a heap of CB_HEAP bytes holding NUL-terminated texts, which the fixed
// part addresses by their offset from the start of the heap. Heap offset 0 is always an empty
// text. The next record starts right after the heap.
//
//   fixed part            offset width  meaning
//   LEN                     0     2     length of the fixed part (64 as written by the board)
//   NUM_OVER                2     2     number of override entries
//   CB_HEAP                 4     2     size of the heap
//                           6     2     (not read)
//   ACS_OFFSET              8     2     heap offset of the access text ("Sysop", "Normal/1C", ...)
//   NAME_OFFSET            10     2     heap offset of the area name
//   DOWNPATH_OFFSET        12     2     heap offset of the download directory; 0: none
//                          14     2     (upload directory, not read)
//   FILESBBS_OFFSET        16     2     heap offset of the catalogue path; empty: the default.
//                                       For a division record it names a display file.
//   DESCRIPT_OFFSET        18     2     heap offset of the description
//                          20    12     (not read)
//   ATTRIBS_OFFSET         32     2     attribute word: 0x4000 exactly begins a division,
//                                       0x8000 exactly ends one, bit 0x0008 hides the area
//                          34    30     (not read)
//
// An override entry is 8 bytes in files written by the DOS and OS/2 builds of the board and 12
// bytes in files written by its Unix build; the entries themselves are never read. The size is
// found per file: the one whose record chain ends exactly at the end of the file, 8 when both
// or neither do.
//
// What a record is:
// - division record: attribute word 0x4000 and no usable download directory. It names a
//   division and gives its description (descOnly).
// - division end (0x8000, no name, no download directory): never anything.
// - file area: a usable download directory and a name. With the hidden bit set it supplies
//   only its description (descOnly), as the board leaves it out of its own lists.
// - anything else is skipped.
// A record is malformed, and skipped, when its fixed part or heap does not lie inside the file,
// LEN is below 64, the heap is empty, or a text offset lies outside the heap or its text has no
// NUL inside it. The walk ends at a record whose LEN is 0 (it would not move forward) and at a
// fixed part cut short by the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "areas/TAreaConfig.h"

class TMaxAreaConfig_v3 : public TAreaConfig {
  public:
    enum FAREA : size_t {
        LEN = 0,
        NUM_OVER = 2,
        CB_HEAP = 4,
        ACS_OFFSET = 8,
        NAME_OFFSET = 10,
        DOWNPATH_OFFSET = 12,
        FILESBBS_OFFSET = 16,
        DESCRIPT_OFFSET = 18,
        ATTRIBS_OFFSET = 32,
        FAREA_SIZE = 64,
    };
    static constexpr uint16_t kDivisionBegin = 0x4000;
    static constexpr uint16_t kHidden = 0x0008;
    static constexpr size_t kFirstRecord = 4;

    // Reads FAREA.DAT from the Maximus directory `path` (with or without its separator).
    // Reads FAREA.DAT through `host`.
    TMaxAreaConfig_v3(THostFs& host, const std::string& path, const TAreaSort& sort);
    // A reader without a database; parse() gives it one.
    explicit TMaxAreaConfig_v3(const TAreaSort& sort) : TAreaConfig(sort) {}
    // Takes the whole database file from memory; false (and check() false) when it does not
    // begin with the identification.
    bool parse(std::string bytes);

    void locateToTop() override;
    std::unique_ptr<TAreaListEntry> locateNextRecord(std::string& name, bool& descOnly) override;
    bool getArea(TArea& inf, const TAreaListEntry& entry) const override;
    bool check() const override { return fValid; }

    // The size of one override entry found for this file: 8 or 12.
    size_t overrideSize() const { return fOverrideSize; }

  private:
    struct TRecord {
        uint16_t attribs = 0;
        std::string access, name, downpath, filesbbs, descript;
    };
    enum class Kind { SKIP, FILE_AREA, DESCRIPTION_ONLY };

    // Where the record after the one at `start` begins; false when the walk must end there.
    bool nextRecord(size_t start, size_t overrideSize, size_t* next) const;
    bool chainEndsAtEof(size_t overrideSize) const;
    // Decodes the record at `start`; false when it is malformed.
    bool decode(size_t start, TRecord* record) const;
    static Kind classify(const TRecord& record);

    std::string fData;
    bool fValid = false;
    size_t fOverrideSize = 8;
    size_t fLocation = kFirstRecord;
};
