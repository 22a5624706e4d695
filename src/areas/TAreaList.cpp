/*
 * Builds the list of file areas in a single pass and then hands the areas out one at a time. The
 * constructor opens a database, collects its matching records, merges in the configured areas and
 * settles the order, and each step relies on the one before it. Entries carry only a name, an
 * offset and a sort; the full area is fetched again when getArea reaches it. Along the way the
 * description maps, folders and catalogues are filled, also from records that are not listed.
 */
#include "areas/TAreaList.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "areas/TMaxAreaConfig_v2.h"
#include "areas/TMaxAreaConfig_v3.h"
#include "areas/TMaxSeverity.h"
#include "platform/TReport.h"
#include "platform/TText.h"

// Keeps a reference to `privileges`, the address of `addAreas` and pointers to its elements, so
// both must outlive this object and the list must not be changed meanwhile.
TAreaList::TAreaList(THostFs& host, const TMaxSeverity& privileges, TReporter& reporter,
                     const std::string& path, bool mustSort, const TAreaSelectionList& fcmp,
                     const TAdditionalAreaList& addAreas, const TAreaSort& defSort)
    : fPrivileges(privileges) {
    std::vector<TAreaListEntry> collected;
    openDatabase(host, path, defSort, reporter.out());
    // Without a usable database fAreaConfig is null, and the configured areas alone make up the
    // list.
    if (fAreaConfig) readDatabase(fcmp, collected);
    appendConfigAreas(fcmp, addAreas, defSort, reporter, collected);
    order(mustSort, fcmp, std::move(collected));
}

void TAreaList::openDatabase(THostFs& host, const std::string& path, const TAreaSort& defSort,
                             std::ostream& out) {
    // FAREA.DAT wins whenever it carries its signature; AREA.DAT is not even read then.
    auto v3 = std::make_unique<TMaxAreaConfig_v3>(host, path, defSort);
    if (!v3->tooLargeFile().empty()) {
        // An oversized FAREA.DAT ends the search: AREA.DAT is not tried, and fVersion stays 0.
        fTooLargeFile = v3->tooLargeFile();
        return;
    }
    if (v3->check()) {
        fAreaConfig = std::move(v3);
        fVersion = 3;
        out << "Reading " << shownText(path) << "FAREA.DAT (Maximus v3)\n";
        return;
    }
    auto v2 = std::make_unique<TMaxAreaConfig_v2>(host, path, defSort, &fPrivileges);
    if (!v2->tooLargeFile().empty()) {
        fTooLargeFile = v2->tooLargeFile();
        return;
    }
    if (v2->check()) {
        fAreaConfig = std::move(v2);
        fVersion = 2;
        out << "Reading " << shownText(path) << "AREA.DAT (Maximus v2)\n";
    }
}

void TAreaList::readDatabase(const TAreaSelectionList& fcmp,
                             std::vector<TAreaListEntry>& collected) {
    fAreaConfig->locateToTop();
    std::string name;
    bool descOnly = false;
    while (auto entry = fAreaConfig->locateNextRecord(name, descOnly)) {
        TArea area;
        fAreaConfig->getArea(area, *entry);
        fDescMap.emplace(name, area.fInfo);  // the first description of a name stays
        // Every folder of the board counts for the link rule, and every catalogue as an input
        // that no output may replace, a hidden area's too.
        if (area.fPath.find_first_not_of("\\/") != std::string::npos) {
            fAllFolders.push_back({name, area.fPath});
            if (!area.fList.empty()) fAllCatalogues.push_back(area.fList);
        } else if (descOnly) {
            fDivisionDescMap.emplace(name, area.fInfo);  // a division record
        }
        // Description-only records have given their description and folder above, but never become
        // entries.
        if (descOnly) continue;
        TAreaSort sort = entry->sortInfo();
        // With no patterns every area is admitted and matchArea is not called, so the entry's own
        // sort stands.
        if (fcmp.empty() || fcmp.matchArea(name, sort)) {
            collected.emplace_back(name, entry->offset(), sort);
        }
    }
}

void TAreaList::appendConfigAreas(const TAreaSelectionList& fcmp,
                                  const TAdditionalAreaList& addAreas, const TAreaSort& defSort,
                                  TReporter& reporter, std::vector<TAreaListEntry>& collected) {
    // Set before the early return, so getArea can recognise the list by its address even when it
    // is empty.
    fAddAreas = &addAreas;
    if (addAreas.empty()) return;
    reporter.out() << "Appending file areas from configuration file\n";
    std::unordered_map<std::string, size_t> firstByName;
    // emplace keeps the first index of a repeated name: for A, B, A the map holds A at 0, and only
    // that entry can be overruled below.
    for (size_t i = 0; i < collected.size(); ++i) firstByName.emplace(collected[i].name(), i);

    for (const TAdditionalArea& add : addAreas) {
        const std::string& name = add.getAreaName();
        fDescMap.emplace(name, add.getFileDesc());
        fAddAreaByName.emplace(name, &add);
        // An area without a directory only describes a division.
        if (add.getFilePath().empty()) {
            // The database was read first, so its division record keeps the description if both
            // define the name.
            fDivisionDescMap.emplace(name, add.getFileDesc());
            continue;
        }
        std::string folder = add.getFilePath();
        appendDirSeparator(folder);
        // Must come before the next statement, which moves `folder` away.
        fAllCatalogues.push_back(add.getFilesBbs().empty() ? folder + "files.bbs"
                                                           : add.getFilesBbs());
        fAllFolders.push_back({name, std::move(folder)});
        TAreaSort sort = defSort;
        // Tested only after the folder and catalogue were recorded, because areas that are not
        // selected count there too.
        if (!fcmp.empty() && !fcmp.matchArea(name, sort)) continue;
        // The offset -1 tells getArea to look in the configuration instead of the database.
        TAreaListEntry entry(name, -1, sort);
        const auto known = firstByName.find(name);
        if (known != firstByName.end()) {
            reporter.warning("Warning: Overruling area '" + name +
                             "' by definition in config file !");
            // Replaced in place, so the area keeps its database position: with A, B, C collected
            // and B configured, the order stays A, B, C and only B's offset becomes -1.
            collected[known->second] = entry;
        } else {
            // The size before push_back is the index the new entry will get.
            firstByName.emplace(name, collected.size());
            collected.push_back(entry);
        }
    }
}

void TAreaList::order(bool mustSort, const TAreaSelectionList& fcmp,
                      std::vector<TAreaListEntry> collected) {
    if (mustSort) {
        // Stable, so entries of equal name stay in collection order.
        std::stable_sort(collected.begin(), collected.end(),
                         [](const TAreaListEntry& a, const TAreaListEntry& b) { return a > b; });
        fEntries = std::move(collected);
    } else if (!fcmp.empty()) {
        // Each area is listed once, at the first including pattern that matches it.
        fEntries.reserve(collected.size());
        // If Z, X, Y were collected, the first pattern matches X and Y and the second X and Z, the
        // result is X, Y, Z. An entry that no including pattern matches is dropped.
        for (const TAreaSelection& selection : fcmp) {
            if (selection.excluded()) continue;
            for (TAreaListEntry& entry : collected) {
                if (entry.isHandled() || !selection.match(entry.name())) continue;
                entry.setHandled();
                fEntries.push_back(entry);
            }
        }
    } else {
        fEntries = std::move(collected);
    }
}

void TAreaList::locateFirstArea() { fIterator = 0; }

bool TAreaList::getArea(TArea& inf, const TAdditionalAreaList& addAreas) {
    if (fIterator >= fEntries.size()) return false;
    // The position advances before the area is read, so a call after a failure goes on to the
    // following entry instead of retrying.
    const TAreaListEntry& entry = fEntries[fIterator++];
    // Working on a copy leaves `inf` untouched on failure and keeps the caller's values in fields
    // not set here.
    TArea area = inf;
    area.fName = entry.name();
    area.fSortInfo = entry.sortInfo();
    if (entry.offset() < 0) {
        const TAdditionalArea* add = nullptr;
        if (&addAreas == fAddAreas) {
            const auto byName = fAddAreaByName.find(entry.name());
            if (byName != fAddAreaByName.end()) add = byName->second;
        } else {
            // Another list object is searched linearly, taking the first entry of the name just as
            // the map does.
            const auto found = std::find_if(addAreas.begin(), addAreas.end(), [&](const auto& a) {
                return a.getAreaName() == entry.name();
            });
            if (found != addAreas.end()) add = &*found;
        }
        if (add == nullptr) return false;
        std::string path = add->getFilePath();
        appendDirSeparator(path);
        area.fList = add->getFilesBbs().empty() ? path + "files.bbs" : add->getFilesBbs();
        area.fPath = std::move(path);
        area.fInfo = add->getFileDesc();
        // The access text is reduced to a level and named again, which drops any keys. With the
        // built-in names "Normal/1C" gives level 2 and so "Normal", while an unknown class gives
        // 65535, shown as that number.
        area.fPriv = fPrivileges.levelText(fPrivileges.accessLevel(add->getAccess()));
    } else if (!fAreaConfig || !fAreaConfig->getArea(area, entry)) {
        return false;
    }
    inf = std::move(area);
    return true;
}

std::string TAreaList::divisionDescription(const std::string& division) const {
    // A division record's description; without one, that of the first record of the name.
    const auto own = fDivisionDescMap.find(division);
    // An empty description stored here still counts as found and stops the fallback.
    if (own != fDivisionDescMap.end()) return own->second;
    const auto found = fDescMap.find(division);
    return found == fDescMap.end() ? std::string() : found->second;
}
