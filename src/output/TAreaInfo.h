// Summary rows and the summary table of the text lists.
//
// A row (TAreaInfo) is a handle on a shared value: the all-files table and the tables of
// the HTML tree hold copies of the same rows, and a value lives as long as any of them.
// The table keeps its byte total as whole kilobytes plus the bytes below one kilobyte, so
// the kilobyte total is the exact sum rounded down, and the byte total is printed whole
// (64 bits, never wrapped at 4 GiB; a total beyond 64 bits stops at the largest value).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "areas/TArea.h"
#include "output/TFormattedOutput.h"

// A count of files and their bytes, summed without wrapping: the bytes as whole kilobytes
// plus the bytes below one kilobyte, so the kilobyte total is the exact sum rounded down.
struct TAreaInfoTotals {
    int64_t count = 0;
    uint64_t kbytes = 0;  // whole kilobytes
    uint64_t minor = 0;   // always below 1024

    void add(int64_t files, uint64_t bytes);
    // The exact byte total (the largest value when it does not fit).
    uint64_t bytes() const;
};

class TAreaInfo {
  public:
    // A new value holding the area's name and description, its file count and bytes, and the
    // name of its HTML page ("" without one).
    TAreaInfo(const TArea& area, int64_t count, uint64_t size, std::string page = {});

    const std::string& name() const { return fAreaInfo->fArea; }
    const std::string& desc() const { return fAreaInfo->fDesc; }
    const std::string& page() const { return fAreaInfo->fPage; }
    int64_t count() const { return fAreaInfo->fCount; }
    uint64_t size() const { return fAreaInfo->fSize; }
    // Number of handles sharing this row's value.
    long useCount() const { return fAreaInfo.use_count(); }
    bool sharesValueWith(const TAreaInfo& other) const { return fAreaInfo == other.fAreaInfo; }

    // Writes the row through the template's list lines: ENTRY_NAME, ENTRY_DESC,
    // ENTRY_COUNT and ENTRY_SIZE (in kilobytes rounded up when `inKBytes`). An empty
    // template writes nothing.
    void write(std::ostream& f, TFormattedOutput& format, bool inKBytes) const;

  private:
    struct AreaInfoValue {
        std::string fArea;
        std::string fDesc;
        std::string fPage;
        int64_t fCount = 0;
        uint64_t fSize = 0;
    };
    std::shared_ptr<const AreaInfoValue> fAreaInfo;
};

class TAreaInfoList {
  public:
    using const_iterator = std::vector<TAreaInfo>::const_iterator;

    explicit TAreaInfoList(TFormattedOutput& format);

    // Adds the row's count and bytes to the totals and keeps a copy of the handle.
    void add(const TAreaInfo& areainfo);
    // Room for one more row, so that adding it takes no memory (the room grows as a vector's
    // does, by doubling, so that a board of many areas is not copied area by area).
    void reserveOne() {
        if (fRows.size() == fRows.capacity()) fRows.reserve(std::max<size_t>(16, 2 * fRows.size()));
    }
    // Header (with SECTION_COUNT and SECTION_SIZE of the totals), the rows in the order of
    // adding, trailer. An empty template writes nothing at all.
    void write(std::ostream& f, bool inKBytes);

    int64_t getCount() const { return fTotals.count; }
    // The total in whole kilobytes, rounded down, whatever the kilobyte setting.
    uint64_t getSize() const { return fTotals.kbytes; }
    // The exact byte total (the largest value when it does not fit).
    uint64_t getBytes() const { return fTotals.bytes(); }
    // The bytes of the total below one kilobyte.
    uint64_t getMinor() const { return fTotals.minor; }

    size_t size() const { return fRows.size(); }
    bool empty() const { return fRows.empty(); }
    const TAreaInfo& operator[](size_t i) const { return fRows[i]; }
    const_iterator begin() const { return fRows.begin(); }
    const_iterator end() const { return fRows.end(); }

  private:
    std::vector<TAreaInfo> fRows;
    TAreaInfoTotals fTotals;
    TFormattedOutput& fFormat;
};
