// One area's handle in the area list: its name, where its record lies in the database file
// (-1 for an area defined in the configuration file) and the order of its files.
#pragma once

#include <cstdint>
#include <string>

#include "areas/TAreaSort.h"

class TAreaListEntry {
  public:
    TAreaListEntry(std::string name, int64_t offset, const TAreaSort& sort)
        : fName(std::move(name)), fOffset(offset), fSortInfo(sort) {}

    const std::string& name() const { return fName; }
    int64_t offset() const { return fOffset; }
    const TAreaSort& sortInfo() const { return fSortInfo; }
    bool isHandled() const { return fHandled; }
    void setHandled() { fHandled = true; }

    // Byte-wise name order: the only ordering the area list uses.
    bool operator>(const TAreaListEntry& other) const { return fName > other.fName; }

  private:
    std::string fName;
    int64_t fOffset;
    TAreaSort fSortInfo;
    bool fHandled = false;
};
