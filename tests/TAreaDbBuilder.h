// Builders for the board's area databases, so that a test shows the bytes that matter.
//
// FAREA.DAT: the signature 3A 95 01 1A, then per record a fixed part of `fixedLen` bytes
// (LEN, 64 as the board writes it), `numOver` override entries of the file's override size
// (8 from the DOS/OS2 builds, 12 from the Unix build) and the heap. The heap starts with the
// empty text at offset 0, then holds name, access, description, download path, upload path and
// FILES.BBS path in this order; an empty text is addressed by offset 0 and not stored again,
// which is what the board's compiler does.
//
// AREA.DAT: records of `recordLength` bytes (800 minimum for the fields, 1248 from the board's
// compatibility writer), each beginning with "ADAT".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Attribute words of FAREA.DAT records.
inline constexpr uint16_t kFAreaDivisionBegin = 0x4000;
inline constexpr uint16_t kFAreaDivisionEnd = 0x8000;
inline constexpr uint16_t kFAreaHidden = 0x0008;

struct TFAreaRecord {
    std::string name;
    std::string access;
    std::string descript;
    std::string downpath;
    std::string uppath;
    std::string filesbbs;
    uint16_t attribs = 0;
    uint16_t numOver = 0;  // override entries written (filled with 'O' bytes)

    // Knobs for malformed records.
    uint16_t fixedLen = 64;                // bytes of the fixed part written (LEN)
    std::optional<uint16_t> lenField;      // LEN as stored, when it must lie
    std::optional<uint16_t> numOverField;  // NUM_OVER as stored
    std::optional<uint16_t> cbHeapField;   // CB_HEAP as stored
    std::optional<std::string> rawHeap;    // the heap bytes exactly; offsets come from patches
    // 16-bit values written into the fixed part after it is laid out: (offset, value).
    std::vector<std::pair<uint16_t, uint16_t>> patches;
};

// A file area with the usual fields.
TFAreaRecord fareaArea(const std::string& name, const std::string& downpath,
                       const std::string& descript = "", const std::string& access = "",
                       const std::string& filesbbs = "");
// A division begin record (attribute 0x4000, no download path).
TFAreaRecord fareaDivision(const std::string& name, const std::string& descript,
                           const std::string& access = "", const std::string& displayFile = "");
// A division end record (attribute 0x8000, empty name, no download path).
TFAreaRecord fareaDivisionEnd();

// One record's bytes.
std::string buildFAreaRecord(const TFAreaRecord& record, int overrideSize = 8);
// A whole FAREA.DAT.
std::string buildFAreaDat(const std::vector<TFAreaRecord>& records, int overrideSize = 8);

struct TAreaDatRecord {
    std::string name;
    std::string path;
    std::string filesbbs;
    std::string info;
    uint16_t priv = 0;
    uint16_t recordLength = 800;  // bytes written; a length below 800 cuts the record short

    // Knobs for malformed records.
    std::optional<uint16_t> lenField;  // LEN as stored, when it must lie
    std::string id = "ADAT";           // the record's first four bytes
    // Raw bytes written into the record after it is laid out: (offset, bytes).
    std::vector<std::pair<size_t, std::string>> patches;
};

// AREA.DAT field offsets and the size of the part the reader needs.
inline constexpr size_t kAreaDatName = 8;
inline constexpr size_t kAreaDatPath = 398;
inline constexpr size_t kAreaDatFilesBbs = 638;
inline constexpr size_t kAreaDatInfo = 718;
inline constexpr size_t kAreaDatPriv = 798;
inline constexpr size_t kAreaDatSize = 800;

// A file area with the usual fields.
TAreaDatRecord areaDatArea(const std::string& name, const std::string& path,
                           const std::string& info = "", uint16_t priv = 0,
                           const std::string& filesbbs = "");

// One record's bytes. Texts longer than their field are cut so that their NUL still fits.
std::string buildAreaDatRecord(const TAreaDatRecord& record);
// A whole AREA.DAT.
std::string buildAreaDat(const std::vector<TAreaDatRecord>& records);
