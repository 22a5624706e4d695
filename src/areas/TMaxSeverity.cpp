#include "areas/TMaxSeverity.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/THostFs.h"
#include "platform/TRecordReader.h"
#include "platform/TText.h"

namespace {

// The names of the board's oldest privilege scheme; a name's level is its position, so
// "Twit" sits at 9, between "AsstSysop" and "Sysop".
constexpr const char* kBuiltInNames[] = {"Disgrace",  "Limited", "Normal", "Worthy",
                                         "Privil",    "Favored", "Extra",  "Clerk",
                                         "AsstSysop", "Twit",    "Sysop",  "Hidden"};

constexpr uint8_t kSignature[4] = {0x21, 0x93, 0x7C, 0x8F};
constexpr uint16_t kMinRecordSize = 10;
constexpr uint16_t kHighestLevel = 65535;

}  // namespace

// A plain insert: the first record naming a level or a name keeps it.
void TMaxSeverity::addName(const std::string& name, uint16_t level) {
    if (!fStrings.emplace(name, level).second) return;
    const auto [range, added] = fNamesNoCase.emplace(upperCopy(name), TLevelRange{level, level});
    if (!added) {
        range->second.lowest = std::min(range->second.lowest, level);
        range->second.highest = std::max(range->second.highest, level);
    }
}

namespace {

// Digits only, leading zeros allowed, at most 65535.
std::optional<uint16_t> decimalLevel(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > kHighestLevel) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

bool isKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!';
}

}  // namespace

// Looks a name up exactly, else without regard to case; `highest` picks among several
// case-blind matches.
std::optional<uint16_t> TMaxSeverity::nameLevel(std::string_view name, bool highest) const {
    const auto exact = fStrings.find(std::string(name));
    if (exact != fStrings.end()) return exact->second;
    const auto noCase = fNamesNoCase.find(upperCopy(name));
    if (noCase == fNamesNoCase.end()) return std::nullopt;
    return highest ? noCase->second.highest : noCase->second.lowest;
}

bool TMaxSeverity::init(THostFs& host, const std::string& maximusPath, std::string* tooLarge,
                        bool* builtIn) {
    // A table loaded anew (MaxDir changed by a switch) starts empty.
    fValues.clear();
    fStrings.clear();
    fNamesNoCase.clear();
    std::string bytes;
    const std::string path = maximusPath + "ACCESS.DAT";
    const THostFs::TRead read = host.readFile(path, &bytes, THostFs::kMaxSettingsFile);
    if (builtIn != nullptr) *builtIn = false;
    if (read == THostFs::TRead::TOO_LARGE) {
        if (tooLarge != nullptr) *tooLarge = path;
        return false;
    }
    if (read != THostFs::TRead::OK || !loadAccessDat(bytes)) {
        loadBuiltIn();
        if (builtIn != nullptr) *builtIn = true;
    }
    return true;
}

bool TMaxSeverity::loadAccessDat(std::string_view bytes) {
    TRecordReader file(bytes);
    const uint8_t* signature = nullptr;
    uint16_t firstRecord = 0, numberRecords = 0, recordSize = 0, dataSize = 0;
    file.take(sizeof kSignature, &signature);
    file.u16(&firstRecord);
    file.u16(&numberRecords);
    file.u16(&recordSize);
    file.u16(&dataSize);
    if (file.failed() || !std::equal(signature, signature + sizeof kSignature, kSignature)) {
        return false;
    }
    if (recordSize < kMinRecordSize || dataSize == 0) return false;

    // The heap starts right after the last record; all of it must be there.
    const size_t heapStart = size_t{firstRecord} + size_t{numberRecords} * recordSize;
    if (heapStart > bytes.size() || dataSize > bytes.size() - heapStart) return false;
    const TRecordReader heap(bytes.substr(heapStart, dataSize));

    int added = 0;
    TRecordReader records(bytes);
    records.seek(firstRecord);
    for (uint16_t i = 0; i < numberRecords; ++i) {
        const uint8_t* record = nullptr;
        if (!records.take(recordSize, &record)) break;
        const uint16_t level = readLe16(record);
        const uint16_t abbrevOffset = readLe16(record + 4);
        const uint16_t descOffset = readLe16(record + 6);
        const uint16_t aliasOffset = readLe16(record + 8);

        std::string abbrev;
        if (!heap.textAt(abbrevOffset, &abbrev)) continue;
        fValues.emplace(level, abbrev);
        addName(abbrev, level);
        std::string text;
        if (descOffset != abbrevOffset && descOffset != 0 && heap.textAt(descOffset, &text)) {
            addName(text, level);
        }
        if (aliasOffset != abbrevOffset && aliasOffset != descOffset && aliasOffset != 0 &&
            heap.textAt(aliasOffset, &text)) {
            addName(text, level);
        }
        ++added;
    }
    return added > 0;
}

void TMaxSeverity::loadBuiltIn() {
    uint16_t level = 0;
    for (const char* name : kBuiltInNames) {
        fValues.emplace(level, name);
        addName(name, level);
        ++level;
    }
}

uint16_t TMaxSeverity::ascii2severity(const std::string& name) const {
    const auto it = fStrings.find(name);
    return it == fStrings.end() ? 0 : it->second;
}

std::string TMaxSeverity::severity2ascii(uint16_t level) const {
    const auto it = fValues.find(level);
    return it == fValues.end() ? std::string() : it->second;
}

std::string TMaxSeverity::levelText(uint16_t level) const {
    // The name only when it reads back as this very level: a name that an earlier class
    // already took, or one holding a '/', would demand another level.
    const std::string name = severity2ascii(level);
    if (!name.empty() && accessLevel(name) == level) return name;
    // A class may be named like a number ("0"); leading zeros keep the value and, as there
    // are only so many names, soon stop naming a class.
    std::string number = std::to_string(level);
    while (accessLevel(number) != level) number.insert(0, 1, '0');
    return number;
}

uint16_t TMaxSeverity::accessLevel(std::string_view access) const {
    if (access.empty()) return 0;
    // "Class/keys" or "level/keys": keys restrict callers, not the listing.
    const size_t slash = access.find('/');
    const std::string_view base = access.substr(0, slash);
    if (slash != std::string_view::npos) {
        for (const char c : access.substr(slash + 1)) {
            if (!isKeyChar(c)) return kHighestLevel;
        }
    }
    if (base.empty()) return kHighestLevel;
    if (const auto level = nameLevel(base, true)) return *level;
    if (const auto level = decimalLevel(base)) return *level;
    return kHighestLevel;
}

uint16_t TMaxSeverity::topLevel(std::string_view name) const {
    if (const auto level = nameLevel(name, false)) return *level;
    if (const auto level = decimalLevel(name)) return *level;
    return 0;
}

bool TMaxSeverity::namesLevel(std::string_view name) const {
    return nameLevel(name, false).has_value() || decimalLevel(name).has_value();
}

std::vector<std::string_view> TMaxSeverity::names() const {
    std::vector<std::string_view> all;
    all.reserve(fStrings.size());
    for (auto it = fStrings.rbegin(); it != fStrings.rend(); ++it) all.emplace_back(it->first);
    return all;
}
