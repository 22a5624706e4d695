// Helpers for the tests of the area database readers: a reader over bytes held in memory, the
// walk over its records, and the check that every record the walk gives can be read.
// Header only: the tests alone use it, and it checks with GoogleTest as it walks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "areas/TArea.h"
#include "areas/TAreaConfig.h"
#include "areas/TAreaListEntry.h"

struct TWalked {
    std::string name;
    bool descOnly;
    int64_t offset;
};

// Every record of the walk from the top. Each entry carries the name the walk reports, and the
// walk's end leaves `descOnly` false.
inline std::vector<TWalked> walkAreas(TAreaConfig& reader) {
    std::vector<TWalked> found;
    reader.locateToTop();
    std::string name;
    bool descOnly = true;
    while (auto entry = reader.locateNextRecord(name, descOnly)) {
        EXPECT_EQ(entry->name(), name);
        found.push_back({name, descOnly, entry->offset()});
    }
    EXPECT_FALSE(descOnly);
    return found;
}

inline std::vector<std::string> namesOf(const std::vector<TWalked>& walked) {
    std::vector<std::string> result;
    for (const TWalked& w : walked) result.push_back(w.name);
    return result;
}

// A record that the walk gave is one that getArea reads.
inline void expectWalkedAreasRead(const TAreaConfig& reader, const std::vector<TWalked>& walked) {
    for (const TWalked& w : walked) {
        TArea area;
        EXPECT_TRUE(reader.getArea(area, TAreaListEntry(w.name, w.offset, {})));
    }
}

// A reader of either database format over `bytes`; `extra` (the privilege table of AREA.DAT)
// goes to its constructor after the sort.
template <class Reader, class... Extra>
std::unique_ptr<Reader> areaReaderOf(std::string bytes, const TAreaSort& sort = {},
                                     const Extra&... extra) {
    auto reader = std::make_unique<Reader>(sort, extra...);
    reader->parse(std::move(bytes));
    return reader;
}
