/*
 * Collects summary rows and prints them as a table through one shared template. Adding a row
 * updates the running totals as well, so the header can show them before any row is written.
 * Printing sets parameters on the template first and then asks it for a line, so each row
 * overwrites the values of the row before.
 */
#include "output/TAreaInfo.h"

#include <cstdint>

#include "platform/TText.h"

TAreaInfo::TAreaInfo(const TArea& area, int64_t count, uint64_t size, std::string page)
    : fAreaInfo(std::make_shared<const AreaInfoValue>(
          AreaInfoValue{area.fName, area.fInfo, std::move(page), count, size})) {}

void TAreaInfo::write(std::ostream& f, TFormattedOutput& format, bool inKBytes) const {
    if (format.empty() || !fAreaInfo) return;
    const AreaInfoValue& row = *fAreaInfo;
    format.setParam(TFormattedOutput::ENTRY_NAME, row.fArea);
    format.setParam(TFormattedOutput::ENTRY_DESC, row.fDesc);
    format.setParam(TFormattedOutput::ENTRY_COUNT, static_cast<uint64_t>(row.fCount), false);
    // A row rounds its area up to whole kilobytes; overflow-free for any 64-bit size.
    const uint64_t shown = inKBytes ? row.fSize / 1024 + (row.fSize % 1024 != 0) : row.fSize;
    format.setParam(TFormattedOutput::ENTRY_SIZE, shown, inKBytes);
    format.writeLine(f, false);
}

TAreaInfoList::TAreaInfoList(TFormattedOutput& format) : fFormat(format) {}

void TAreaInfoTotals::add(int64_t files, uint64_t bytes) {
    // Totals stop at the largest value instead of wrapping to a small one.
    count = files > INT64_MAX - count ? INT64_MAX : count + files;
    // Kilobytes and remainders are summed apart: 1023 bytes and then 1 byte bring `minor` to 1024,
    // which carries one kilobyte and leaves 0.
    kbytes = addSaturated(kbytes, bytes / 1024);
    minor += bytes % 1024;
    kbytes = addSaturated(kbytes, minor / 1024);
    minor %= 1024;
}

uint64_t TAreaInfoTotals::bytes() const {
    // Dividing the limit instead of multiplying the total finds the overflow before it can happen.
    return kbytes > (UINT64_MAX - minor) / 1024 ? UINT64_MAX : kbytes * 1024 + minor;
}

void TAreaInfoList::add(const TAreaInfo& areainfo) {
    fTotals.add(areainfo.count(), areainfo.size());
    fRows.push_back(areainfo);
}

void TAreaInfoList::write(std::ostream& f, bool inKBytes) {
    if (fFormat.empty()) return;
    fFormat.setParam(TFormattedOutput::SECTION_COUNT, static_cast<uint64_t>(fTotals.count), false);
    // Rows round up but the total rounds down: two rows of 600 bytes show 1K each, and 1K
    // together.
    fFormat.setParam(TFormattedOutput::SECTION_SIZE, inKBytes ? fTotals.kbytes : getBytes(),
                     inKBytes);
    fFormat.writeTop(f);
    for (const TAreaInfo& row : fRows) row.write(f, fFormat, inKBytes);
    fFormat.writeTail(f);
}
