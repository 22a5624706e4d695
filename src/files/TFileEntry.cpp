/*
 * Builds catalogue entries, fills them with what the area folder reports, and compares them by
 * their area's sort order. An entry reads its texts through string views, which point either into
 * its own strings or at texts kept elsewhere. The code that copies, cuts or extends texts
 * therefore has to keep views and strings in step. File facts travel from lookUp through a TFound
 * into take, and an entry without one keeps zeros and counts as not found.
 */
#include "files/TFileEntry.h"

#include <limits>
#include <tuple>
#include <utility>

#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Day-wise date key: the time of day plays no part, entries without a date are 0, 0, 0.
std::tuple<int, int, int> dateKey(const TFileEntry& entry) {
    // Tuples compare from left to right, so the year must come first: 1999-12-31 is before
    // 2001-02-03 although its month and day are larger.
    return {entry.year(), entry.month(), entry.day()};
}

}  // namespace

TFileEntry::TFileEntry() = default;

// The views are set in the body, once the strings they point into are in place. The disk name is
// kept only when it differs from the listed name; otherwise its view stays null and diskName()
// falls back to the name.
TFileEntry::TFileEntry(TAreaFolder& folder, std::string name, std::string desc,
                       const TAreaSort& sort)
    : fOwnName(std::move(name)), fOwnDesc(std::move(desc)), fSort(sort) {
    fName = fOwnName;
    fDesc = fOwnDesc;
    TFound found;
    if (!fName.empty() && lookUp(folder, fName, &found)) {
        take(found);
        if (found.diskName != fName) {
            fOwnDiskName = std::move(found.diskName);
            fDiskName = fOwnDiskName;
        }
    }
}

TFileEntry TFileEntry::view(std::string_view name, std::string_view desc, const TAreaSort& sort,
                            const TFound* found, std::string_view diskName) {
    TFileEntry entry;
    entry.setView(name, desc, sort, found, diskName);
    return entry;
}

// The own strings are cleared first, so the texts passed in must not lie in them. The branch
// without a TFound resets every file field because an entry can be reused, as the list's iterator
// does from item to item.
void TFileEntry::setView(std::string_view name, std::string_view desc, const TAreaSort& sort,
                         const TFound* found, std::string_view diskName) {
    fOwnName.clear();
    fOwnDesc.clear();
    fOwnDiskName.clear();
    fName = name;
    fDesc = desc;
    fDiskName = diskName;
    fSort = sort;
    if (found != nullptr) {
        take(*found);
    } else {
        fFound = false;
        fIsNew = false;
        fSize = 0;
        fFileTime = 0;
        fDay = 0;
        fMonth = 0;
        fYear = 0;
    }
}

TFileEntry::TFileEntry(const TFileEntry& other) { *this = other; }

// The copied views still point where the other entry's views point, so adoptViews has to run after
// the own strings are copied.
TFileEntry& TFileEntry::operator=(const TFileEntry& other) {
    if (this == &other) return *this;
    fOwnName = other.fOwnName;
    fOwnDesc = other.fOwnDesc;
    fOwnDiskName = other.fOwnDiskName;
    fName = other.fName;
    fDesc = other.fDesc;
    fDiskName = other.fDiskName;
    fSize = other.fSize;
    fDay = other.fDay;
    fMonth = other.fMonth;
    fYear = other.fYear;
    fFileTime = other.fFileTime;
    fFound = other.fFound;
    fIsNew = other.fIsNew;
    fSort = other.fSort;
    adoptViews(other);
    return *this;
}

// A view may start inside its string after purgeSize, so offset and length are carried over:
// "12345 x" cut to "x" gives offset 6, length 1. Views of texts kept elsewhere stay as copied. The
// disk name is never cut, so its view covers the whole string.
void TFileEntry::adoptViews(const TFileEntry& other) {
    const auto inside = [](std::string_view view, const std::string& text) {
        return !text.empty() && view.data() >= text.data() &&
               view.data() + view.size() <= text.data() + text.size();
    };
    if (inside(other.fName, other.fOwnName)) {
        fName = std::string_view(fOwnName).substr(
            static_cast<size_t>(other.fName.data() - other.fOwnName.data()), other.fName.size());
    }
    if (inside(other.fDesc, other.fOwnDesc)) {
        fDesc = std::string_view(fOwnDesc).substr(
            static_cast<size_t>(other.fDesc.data() - other.fOwnDesc.data()), other.fDesc.size());
    }
    if (inside(other.fDiskName, other.fOwnDiskName)) fDiskName = fOwnDiskName;
}

void TFileEntry::take(const TFound& found) {
    fFound = true;
    fSize = found.size;
    fFileTime = static_cast<time_t>(found.mtime);
    fIsNew = found.isNew;
    fDay = found.day;
    fMonth = found.month;
    fYear = found.year;
}

bool TFileEntry::lookUp(TAreaFolder& folder, std::string_view name, TFound* found) {
    // The name is looked up only inside the area folder; names with path parts, drive
    // letters or control bytes are refused there and count as not found.
    TFileStatus status;
    std::string diskName;
    if (!folder.fileStatus(name, &status, &diskName)) return false;
    *found = TFound();
    found->diskName = std::move(diskName);
    // Only the identity part is assigned, which leaves the disk name set just above in place.
    static_cast<TFileIdentity&>(*found) = status;
    std::tm local{};
    // When the time cannot be broken down, the date stays 0, 0, 0 but the file still counts as
    // found. tm_mon counts from 0 and tm_year from 1900, so 1 and 101 become February 2001.
    if (folder.host().localTime(status.mtime, &local)) {
        found->day = local.tm_mday;
        found->month = local.tm_mon + 1;
        found->year = local.tm_year + 1900;
    }
    return true;
}

bool TFileEntry::isNew(time_t runTime, time_t fileTime, time_t ageNew) {
    time_t age = 0;
    // The difference overflows only when the times are extremely far apart, so their order alone
    // decides: a file from after the run is new, one from before it is too old.
    if (__builtin_sub_overflow(runTime, fileTime, &age)) return runTime < fileTime;
    return age <= ageNew;
}

bool TFileEntry::operator==(const TFileEntry& right) const { return fName == right.fName; }

bool TFileEntry::keyLess(const TFileEntry& right) const {
    switch (fSort.getSortKey()) {
        case TAreaSort::SortByFile:
            // std::char_traits<char> compares bytes as unsigned values.
            return fName < right.fName;
        case TAreaSort::SortByDate:
            return dateKey(*this) < dateKey(right);
        case TAreaSort::NoSorting:
            break;
    }
    return false;
}

bool TFileEntry::operator<(const TFileEntry& right) const {
    // Without a key this is true before the direction is applied, so such entries give true when
    // descending and false when ascending. Equal keys under SortAscending make both < and > true.
    const bool less = fSort.getSortKey() == TAreaSort::NoSorting || keyLess(right);
    return fSort.getSortOrder() == TAreaSort::SortAscending ? !less : less;
}

bool TFileEntry::operator>(const TFileEntry& right) const {
    bool greater = true;
    switch (fSort.getSortKey()) {
        case TAreaSort::SortByFile:
            greater = right.fName < fName;
            break;
        case TAreaSort::SortByDate:
            greater = dateKey(right) < dateKey(*this);
            break;
        case TAreaSort::NoSorting:
            break;
    }
    return fSort.getSortOrder() == TAreaSort::SortAscending ? !greater : greater;
}

// For "12345K text" and size 12345 the digits give 12345, the first blank is at 6 and the text
// starts at 7, so 7 is returned. A result of 0 means nothing is to be cut.
size_t TFileEntry::sizeFigureLength(std::string_view desc, uint64_t size) {
    // Only a figure right at the start counts: a leading blank or sign keeps the text.
    if (desc.empty() || !isDigit(desc.front())) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < desc.size() && isDigit(desc[i]); ++i) {
        const uint64_t digit = static_cast<uint64_t>(desc[i] - '0');
        // Tested before multiplying, so the value cannot wrap round and match a size by accident.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;  // no size
        value = value * 10 + digit;
    }
    if (value != size) return 0;
    size_t cut = desc.find(' ');
    if (cut == std::string_view::npos) cut = desc.size();
    while (cut < desc.size() && desc[cut] == ' ') ++cut;
    return cut;
}

// Only the view moves forward; the text behind it is unchanged.
void TFileEntry::purgeSize() { fDesc.remove_prefix(sizeFigureLength(fDesc, fSize)); }

void TFileEntry::appendDesc(std::string_view desc) {
    // Joined in a separate string because fDesc, and perhaps `desc` too, may point into fOwnDesc.
    // An entry that showed a text kept elsewhere owns its description afterwards.
    std::string joined;
    joined.reserve(fDesc.size() + 1 + desc.size());
    joined.append(fDesc).append(1, '\n').append(desc);
    fOwnDesc = std::move(joined);
    fDesc = fOwnDesc;
}
