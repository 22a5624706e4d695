#include "files/TFileEntry.h"

#include <limits>
#include <tuple>
#include <utility>

#include "platform/THostFs.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Day-wise date key: the time of day plays no part, entries without a date are 0, 0, 0.
std::tuple<int, int, int> dateKey(const TFileEntry& entry) {
    return {entry.year(), entry.month(), entry.day()};
}

}  // namespace

TFileEntry::TFileEntry() = default;

TFileEntry::TFileEntry(const std::string& path, const std::string& name, const std::string& desc,
                       const TAreaSort& sort)
    : TFileEntry(path, std::string(name), std::string(desc), sort) {}

TFileEntry::TFileEntry(const std::string& path, std::string&& name, std::string&& desc,
                       const TAreaSort& sort)
    : fName(std::move(name)), fDesc(std::move(desc)), fSort(sort) {
    if (!fName.empty()) getFileSizeDate(path);
}

void TFileEntry::getFileSizeDate(const std::string& path) {
    // The name is looked up only inside the area directory; names with path parts, drive
    // letters or control bytes are refused there and count as not found.
    TFileStatus status;
    if (!THostFs::fileInDir(path, fName, &status)) {
        fFileTime = 0;
        return;
    }
    fSize = status.size;
    fFileTime = status.mtime;
    std::tm local{};
    if (THostFs::localTime(fFileTime, &local)) {
        fDay = local.tm_mday;
        fMonth = local.tm_mon + 1;
        fYear = local.tm_year + 1900;
    }
}

bool TFileEntry::isNew(time_t runTime, time_t fileTime, time_t ageNew) {
    time_t age = 0;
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

void TFileEntry::purgeSize() {
    // Only a figure right at the start counts: a leading blank or sign keeps the text.
    if (fDesc.empty() || !isDigit(fDesc.front())) return;
    uint64_t value = 0;
    for (size_t i = 0; i < fDesc.size() && isDigit(fDesc[i]); ++i) {
        const uint64_t digit = static_cast<uint64_t>(fDesc[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return;  // no size
        value = value * 10 + digit;
    }
    if (value != fSize) return;
    size_t cut = fDesc.find(' ');
    if (cut == std::string::npos) cut = fDesc.size();
    while (cut < fDesc.size() && fDesc[cut] == ' ') ++cut;
    fDesc.erase(0, cut);
}

void TFileEntry::appendDesc(std::string_view desc) {
    fDesc.push_back('\n');
    fDesc.append(desc);
}
