// The walk both area-database targets make: every record the walk hands out, decoded again
// by getArea, with the promises of the readers checked on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TFuzzInput.h"
#include "areas/TArea.h"
#include "areas/TAreaConfig.h"
#include "output/THtmlAreaWriter.h"

struct TWalkedEntry {
    std::string name;
    int64_t offset = 0;
    bool descOnly = false;
    bool operator==(const TWalkedEntry&) const = default;
};

// Walks `reader` from the top; `onArea` sees each entry with its decoded area.
inline std::vector<TWalkedEntry> walkDatabase(
    TAreaConfig& reader, size_t fileSize,
    const std::function<void(const TWalkedEntry&, const TArea&)>& onArea) {
    std::vector<TWalkedEntry> walked;
    reader.locateToTop();
    std::string name;
    bool descOnly = false;
    while (auto entry = reader.locateNextRecord(name, descOnly)) {
        // Every record starts at its own byte further on: a walk cannot return more entries
        // than the file has bytes.
        KAP_FUZZ_CHECK(walked.size() < fileSize);
        KAP_FUZZ_CHECK(entry->name() == name && !name.empty());
        KAP_FUZZ_CHECK(walked.empty() || entry->offset() > walked.back().offset);
        TArea area;
        // A record the walk hands out always decodes again.
        KAP_FUZZ_CHECK(reader.getArea(area, *entry));
        KAP_FUZZ_CHECK(!area.fPath.empty() && !area.fList.empty());
        KAP_FUZZ_CHECK(area.fPath.back() == '\\' || area.fPath.back() == '/');
        // A page name never leaves the HTML folder, whatever the area is called.
        const std::string page = THtmlAreaWriter::pageName(name);
        KAP_FUZZ_CHECK(!page.empty() && page.front() != '.');
        KAP_FUZZ_CHECK(page.find_first_of("/\\:") == std::string::npos);
        walked.push_back({name, entry->offset(), descOnly});
        onArea(walked.back(), area);
    }
    KAP_FUZZ_CHECK(!reader.locateNextRecord(name, descOnly));  // an ended walk stays ended
    return walked;
}
