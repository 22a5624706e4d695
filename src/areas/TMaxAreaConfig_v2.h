// AREA.DAT, the area database of Maximus 2 (also written by the Maximus 3 compiler's
// compatibility writer, with records of 1248 bytes).
//
// The file is a run of records from offset 0; the file's first four bytes must be "ADAT".
// All numbers are little-endian and unsigned; texts end at their first NUL. The first 800 bytes
// of a record (AREA_SIZE) are read:
//
//   field        offset width  meaning
//                  0     4     identification "ADAT" (checked for the first record only)
//   LEN            4     2     record length: the next record starts LEN bytes further on
//                  6     2     (not read)
//   NAME           8   text    area name
//   PATH         398   text    download directory; empty for a message area
//   FILESBBS     638   text    catalogue path; empty: FILES.BBS in the download directory
//   INFO         718   text    description
//   PRIV         798     2     privilege level needed to see the area
//
// A record is a file area when its name is not empty and its download directory is usable:
// not empty and not a lone separator (division records of the compatibility writer carry "/"
// or "\"). A record is malformed, and skipped, when fewer than 800 bytes from its start lie
// inside the file or a text has no NUL inside the 800 bytes; a record shorter than 800 bytes
// is still read with 800, as the board's own readers do. The walk ends after a record whose LEN
// is 0 and at one cut short before its LEN field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "areas/TAreaConfig.h"

class TMaxAreaConfig_v2 : public TAreaConfig {
  public:
    enum AREA : size_t {
        LEN = 4,
        NAME = 8,
        PATH = 398,
        FILESBBS = 638,
        INFO = 718,
        PRIV = 798,
        AREA_SIZE = 800,
    };

    // Reads AREA.DAT from the Maximus directory `path` (with or without its separator).
    // Reads AREA.DAT through `host`; `privileges` names the stored levels.
    TMaxAreaConfig_v2(THostFs& host, const std::string& path, const TAreaSort& sort,
                      const TMaxSeverity* privileges = nullptr);
    // A reader without a database; parse() gives it one.
    explicit TMaxAreaConfig_v2(const TAreaSort& sort, const TMaxSeverity* privileges = nullptr)
        : TAreaConfig(sort, privileges) {}
    // Takes the whole database file from memory; false (and check() false) when it does not
    // begin with the identification.
    bool parse(std::string bytes);

    void locateToTop() override;
    std::unique_ptr<TAreaListEntry> locateNextRecord(std::string& name, bool& descOnly) override;
    // fPriv is the name of the level, or its decimal number when the level has no name (or the
    // reader was given no privilege table).
    bool getArea(TArea& inf, const TAreaListEntry& entry) const override;
    bool check() const override { return fValid; }

  private:
    struct TRecord {
        uint16_t priv = 0;
        std::string name, path, filesbbs, info;
    };

    // Where the record after the one at `start` begins; false when the walk must end there.
    bool nextRecord(size_t start, size_t* next) const;
    // Decodes the record at `start`; false when it is malformed.
    bool decode(size_t start, TRecord* record) const;

    std::string fData;
    bool fValid = false;
    size_t fLocation = 0;
};
