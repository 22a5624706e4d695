// The board's file-area database, read through one interface whatever its layout: AREA.DAT of
// Maximus 2 (TMaxAreaConfig_v2) or FAREA.DAT of Maximus 3 (TMaxAreaConfig_v3).
//
// A reader serves two passes. The walk (locateToTop, then locateNextRecord until it yields
// null) names every file area and every record that only supplies a description, and hands
// back an entry that remembers where the record lies. getArea then decodes such a record again
// and fills the directory, description, catalogue and access of a TArea.
//
// The whole database is read into memory once by the constructor of a concrete reader; every
// later read is bounded by the bytes held. A record that the walk hands out always decodes
// again in getArea, because the bytes never change.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "areas/TArea.h"
#include "areas/TAreaListEntry.h"
#include "areas/TAreaSort.h"

class THostFs;
class TMaxSeverity;

class TAreaConfig {
  public:
    // `privileges` names the levels a database stores as numbers (AREA.DAT); without it they
    // are written as numbers.
    explicit TAreaConfig(const TAreaSort& sort, const TMaxSeverity* privileges = nullptr)
        : fSort(sort), fPrivileges(privileges) {}
    virtual ~TAreaConfig() = default;
    TAreaConfig(const TAreaConfig&) = delete;
    TAreaConfig& operator=(const TAreaConfig&) = delete;

    // Restarts the walk at the first record.
    virtual void locateToTop() = 0;
    // The next record that is a file area or a description-only record (a division, a hidden
    // area), or null when the walk is over. `name` receives the upper-cased area name (the
    // entry's name), `descOnly` tells that the record must not be listed as an area.
    virtual std::unique_ptr<TAreaListEntry> locateNextRecord(std::string& name, bool& descOnly) = 0;
    // Fills fPath, fInfo, fList and fPriv of `inf` from the record at `entry.offset()`; false,
    // with `inf` untouched, when there is no such record.
    virtual bool getArea(TArea& inf, const TAreaListEntry& entry) const = 0;
    // True when the database was found and carries its identification.
    virtual bool check() const = 0;
    // The path of a database that was found but is too large to be read; "" otherwise.
    const std::string& tooLargeFile() const { return fTooLargeFile; }

  protected:
    // Reads `fileName` (found without regard to case) from the Maximus directory `dir`; an
    // empty `dir` is the current directory. On failure `data` is left empty; a file larger
    // than THostFs::kMaxSettingsFile is not read and noted in tooLargeFile.
    bool loadDatabase(THostFs& host, const std::string& dir, std::string_view fileName,
                      std::string* data);

    // A download path that names a directory: not empty and not made of separators only.
    // Division records of the compatibility writer carry a lone "/" or "\".
    static bool isUsablePath(std::string_view path);

    // Fills the four database fields of `inf`. The directory gets its separator; an empty
    // catalogue path means FILES.BBS inside that directory.
    static void fillArea(TArea& inf, std::string path, std::string info, std::string list,
                         std::string priv);

    // The sort information put into every entry this reader creates.
    TAreaSort fSort;
    const TMaxSeverity* fPrivileges;
    std::string fTooLargeFile;
};
