/*
 * Keeps two maps from page name to content record, one parsed from the last run's text and one
 * filled by this run, and merges them into the text to be written. parse() comes first, since
 * previous(), keptOld() and stale() look into its result. written() and keptOld() then fill the
 * current map, and forget() takes stale entries out of the old one.
 */
#include "output/TPageManifest.h"

#include <charconv>
#include <cstdio>

#include "output/THtmlAreaWriter.h"
#include "output/TSearchPage.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

constexpr std::string_view kHeader = "KAP pages 1";
constexpr std::string_view kHtml = ".html";

// The next word of `line` (up to a blank); `line` moves past it and the blank.
std::string_view nextWord(std::string_view& line) {
    // Without a blank the whole rest is the word and the line becomes empty. Two blanks in a row
    // give an empty word, which parseRecord() refuses.
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return word;
}

// The whole text must be consumed: "10x" stops at the x and is refused, as is a value beyond the
// range of T. A minus sign is accepted for signed types, which is why the nanoseconds are checked
// for being negative as well.
template <class T>
bool parseNumber(std::string_view text, T* value, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseRecord(std::string_view line, std::string* page, TContentRecord* record) {
    const std::string_view hash = nextWord(line);
    const std::string_view inputs = nextWord(line);
    const std::string_view size = nextWord(line);
    const std::string_view time = nextWord(line);
    const size_t dot = time.find('.');
    // Four words are cut off by now, so what is left in the line is the page name with any blanks
    // in it. A refused line may leave the record half filled; parse() therefore uses a fresh one
    // per line.
    if (hash.size() != 16 || !parseNumber(hash, &record->hash, 16) || inputs.size() != 16 ||
        !parseNumber(inputs, &record->inputs, 16) || !parseNumber(size, &record->size) ||
        dot == std::string_view::npos || !parseNumber(time.substr(0, dot), &record->mtimeSec) ||
        !parseNumber(time.substr(dot + 1), &record->mtimeNsec) || record->mtimeNsec < 0 ||
        record->mtimeNsec > 999999999 || !TPageManifest::isPageName(line)) {
        return false;
    }
    page->assign(line);
    return true;
}

}  // namespace

bool TPageManifest::isPageName(std::string_view name) {
    if (name == TSearchData::kDataName) return true;
    if (name.size() <= kHtml.size() || name.substr(name.size() - kHtml.size()) != kHtml) {
        return false;
    }
    const std::string_view base = name.substr(0, name.size() - kHtml.size());
    // The base passes when pageName() gives it back unchanged.
    return THtmlAreaWriter::pageName(base) == base;
}

void TPageManifest::parse(std::string_view text) {
    bool first = true;
    bool known = false;
    forEachLine(text, [&](std::string_view line) {
        if (first) {
            known = line == kHeader;
            first = false;
            return;
        }
        std::string page;
        TContentRecord record;
        // emplace() keeps the first record when a page is listed twice.
        if (known && parseRecord(line, &page, &record)) fPrevious.emplace(page, record);
    });
}

const TContentRecord* TPageManifest::previous(const std::string& page) const {
    const auto found = fPrevious.find(page);
    return found == fPrevious.end() ? nullptr : &found->second;
}

void TPageManifest::written(const std::string& page, const TContentRecord& record) {
    fCurrent[page] = record;
}

void TPageManifest::keptOld(const std::string& page) {
    if (const TContentRecord* old = previous(page)) fCurrent[page] = *old;
}

// The names are copies, so a caller can call forget() while going through the result.
std::vector<std::string> TPageManifest::stale() const {
    std::vector<std::string> pages;
    for (const auto& [page, record] : fPrevious) {
        if (fCurrent.count(page) == 0) pages.push_back(page);
    }
    return pages;
}

void TPageManifest::forget(const std::string& page) {
    if (fCurrent.count(page) == 0) fPrevious.erase(page);
}

std::string TPageManifest::text() const {
    std::string out(kHeader);
    out.append(kEol);
    const auto line = [&out](const std::string& page, const TContentRecord& r) {
        // The numbers and their separators take at most 97 characters. The page name, whose length
        // is open, is appended outside the buffer.
        char buffer[128];
        const int n = std::snprintf(
            buffer, sizeof buffer, "%016llx %016llx %llu %lld.%09lld ",
            static_cast<unsigned long long>(r.hash), static_cast<unsigned long long>(r.inputs),
            static_cast<unsigned long long>(r.size), static_cast<long long>(r.mtimeSec),
            static_cast<long long>(r.mtimeNsec));
        out.append(buffer, static_cast<size_t>(n));
        out.append(page).append(kEol);
    };
    auto current = fCurrent.begin();
    auto old = fPrevious.begin();
    // Both maps are in name order; a page of this run replaces its old record.
    while (current != fCurrent.end() || old != fPrevious.end()) {
        // With A and C in the current map and B and C in the old one, the lines are A, B, C, and C
        // comes from the current map.
        if (old == fPrevious.end() || (current != fCurrent.end() && current->first <= old->first)) {
            if (old != fPrevious.end() && old->first == current->first) ++old;
            line(current->first, current->second);
            ++current;
        } else {
            line(old->first, old->second);
            ++old;
        }
    }
    return out;
}
