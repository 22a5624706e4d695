// The ordered list of the file areas a run writes. Built once: it reads the board's area
// database (FAREA.DAT, else AREA.DAT), admits the areas the [Areas] patterns select, appends
// the areas of [AreaDefinition], and fixes the order. The area loop then walks it with
// locateFirstArea / getArea; the HTML tree asks it for the descriptions of areas and divisions.
//
// Order:
// - mustSort: by name, descending byte-wise (Z before A);
// - else with patterns: pattern by pattern, each area at the first including pattern that
//   matches it, in collection order within a pattern;
// - else: database order, then the configuration areas in file order.
#pragma once

#include <cstddef>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "areas/TArea.h"
#include "areas/TAreaConfig.h"
#include "areas/TAreaListEntry.h"
#include "areas/TAreaSort.h"
#include "config/TAdditionalArea.h"
#include "config/TAreaSelection.h"
#include "platform/TLinkRule.h"

class THostFs;
class TMaxSeverity;
class TReporter;

class TAreaList {
  public:
    // `path` is the Maximus directory; it is printed as given in the "Reading " line, so it
    // should end in its separator. The databases are read through `host`; `privileges` gives
    // the levels their names; progress and warning lines go to `reporter`.
    TAreaList(THostFs& host, const TMaxSeverity& privileges, TReporter& reporter,
              const std::string& path, bool mustSort, const TAreaSelectionList& fcmp,
              const TAdditionalAreaList& addAreas, const TAreaSort& defSort);

    void locateFirstArea();
    // Fills `inf` with the next area and moves on; false, with `inf` untouched, at the end of
    // the list or when the area cannot be read. `addAreas` must be the list the constructor had.
    bool getArea(TArea& inf, const TAdditionalAreaList& addAreas);
    // The description of a division (its name exact): that of its division record or of an
    // [AreaDefinition] entry without a folder; without one, the first description stored for
    // the name (an area's); "" when none.
    std::string divisionDescription(const std::string& division) const;

    size_t size() const { return fEntries.size(); }
    bool empty() const { return fEntries.empty(); }
    // 3 when FAREA.DAT was read, 2 for AREA.DAT, 0 when neither was usable.
    int version() const { return fVersion; }
    // The path of an area database too large to be read (the list is then empty); "" when none.
    const std::string& tooLargeFile() const { return fTooLargeFile; }
    // The folders (download paths) of every area the database and the configuration define,
    // listed or not, hidden or not, each with the name of its area.
    const std::vector<TBoardFolder>& allFolders() const { return fAllFolders; }
    // The catalogues of every area the database and the configuration define, listed or not.
    const std::vector<std::string>& allCatalogues() const { return fAllCatalogues; }
    // The listed entries, in order.
    const std::vector<TAreaListEntry>& entries() const { return fEntries; }

  private:
    using descMap = std::map<std::string, std::string>;

    void openDatabase(THostFs& host, const std::string& path, const TAreaSort& defSort,
                      std::ostream& out);
    void readDatabase(const TAreaSelectionList& fcmp, std::vector<TAreaListEntry>& collected);
    void appendConfigAreas(const TAreaSelectionList& fcmp, const TAdditionalAreaList& addAreas,
                           const TAreaSort& defSort, TReporter& reporter,
                           std::vector<TAreaListEntry>& collected);
    void order(bool mustSort, const TAreaSelectionList& fcmp,
               std::vector<TAreaListEntry> collected);

    const TMaxSeverity& fPrivileges;
    std::unique_ptr<TAreaConfig> fAreaConfig;
    int fVersion = 0;
    std::vector<TAreaListEntry> fEntries;
    size_t fIterator = 0;
    descMap fDescMap;
    descMap fDivisionDescMap;
    std::string fTooLargeFile;
    std::vector<TBoardFolder> fAllFolders;
    std::vector<std::string> fAllCatalogues;
    // The first [AreaDefinition] entry of each name, by name, in the list the constructor had.
    const TAdditionalAreaList* fAddAreas = nullptr;
    std::unordered_map<std::string, const TAdditionalArea*> fAddAreaByName;
};
