// Builds ACCESS.DAT bytes the way the board's configuration compiler writes them: a 12-byte
// header, the class records from offset 12, then the heap of NUL-terminated names, which
// begins with a NUL so that offset 0 reads as "no name" and ends with an extra NUL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The signature that opens every ACCESS.DAT.
inline constexpr char kAccessSignature[4] = {'\x21', '\x93', '\x7C', '\x8F'};

struct TAccessClass {
    uint16_t level = 0;
    std::string abbrev;
    std::string desc;   // empty: offset 0; equal to abbrev: the abbreviation's offset
    std::string alias;  // empty: offset 0
};

// One class record as stored, for files whose offsets a test wants to damage.
struct TAccessRecord {
    uint16_t level = 0;
    uint16_t abbrevOffset = 0;
    uint16_t descOffset = 0;
    uint16_t aliasOffset = 0;
};

// A whole file from classes. Records shorter than 10 bytes cannot hold the offsets; they are
// written cut short.
std::string buildAccessDat(const std::vector<TAccessClass>& classes, uint16_t recordSize = 48);

// A whole file from raw records and heap bytes: header (first record 12, the number of
// records, `recordSize`, the heap's size), the records padded with zeros to `recordSize`,
// then `heap` as given.
std::string buildAccessDatRaw(const std::vector<TAccessRecord>& records, const std::string& heap,
                              uint16_t recordSize = 48);

// Overwrites two bytes at `offset` with `value`, little-endian (for damaging a header field:
// 4 first record, 6 number of records, 8 record size, 10 heap size).
void putLe16(std::string& bytes, size_t offset, uint16_t value);
