/*
 * Turns configuration text into one list of entries in file order and answers lookups and walks
 * from it. ReadConfig fetches the text through the host and hands it to ParseConfig, which cuts it
 * at ^Z and feeds each line to parsePiece; that switches CurSection at a header or appends an
 * entry through AddConfigEntry. The lookups share find, a scan from the front, so the first of
 * several duplicates wins. A walk keeps its place in the reader itself, so GetFirstEntry must come
 * before GetNextEntry and one reader holds one walk at a time.
 */
#include "config/I_Config.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

bool isStripped(char c) { return c == ' ' || c == '\n'; }

}  // namespace

I_CONFIG::I_CONFIG() { initVars(); }

I_CONFIG::I_CONFIG(THostFs& host, const char* CfgName) {
    initVars();
    ReadConfig(host, CfgName);
}

void I_CONFIG::initVars() {
    fTooLarge = false;
    fRead = false;
    fReadError = 0;
    SectionList.clear();
    TooLargeName.clear();
    CfgList.clear();
    TmpEntry = 0;
    fWalking = false;
    TmpSection.clear();
    // Must not be null: entries above the first header take this pointer, and find and the walk
    // dereference it unchecked.
    CurSection = std::make_shared<const std::string>();
}

void I_CONFIG::ReadConfig(THostFs& host, const char* CfgName) {
    if (CfgName == nullptr) return;
    std::string text;
    THostFs::TRead read = THostFs::TRead::MISSING;
    try {
        read = host.readTextFile(CfgName, &text, THostFs::kMaxSettingsFile, &fReadError);
    } catch (const std::bad_alloc&) {
        read = THostFs::TRead::TOO_LARGE;
    }
    fRead = read == THostFs::TRead::OK;
    if (read == THostFs::TRead::OK) ParseConfig(text);
    // ParseConfig sets fTooLarge itself when memory runs out midway. The whole list goes then,
    // including entries from earlier reads, so no partial file is left to look up.
    if (read == THostFs::TRead::TOO_LARGE || fTooLarge) {
        CfgList.clear();
        fTooLarge = true;
        TooLargeName = CfgName;
    }
}

void I_CONFIG::ParseConfig(std::string_view text) {
    const size_t eof = text.find('\x1a');
    if (eof != std::string_view::npos) text = text.substr(0, eof);

    // Every line is read whole, of any length: LF or CR LF end it.
    int32_t line = 1;
    try {
        forEachLine(text, [&](std::string_view whole) {
            parsePiece(whole, line);
            // Stops at the limit, as signed overflow is undefined.
            if (line < INT32_MAX) ++line;
        });
    } catch (const std::bad_alloc&) {
        fTooLarge = true;
    }
}

void I_CONFIG::parsePiece(std::string_view piece, int32_t line) {
    const std::string_view s = StripSpace(piece);
    if (s.empty() || s.front() == ';') return;
    if (s.front() == '[' && s.back() == ']' && s.size() >= 2) {
        // Entries below share this copy, and earlier ones keep the old name. A repeated header
        // gets a copy of its own, so sections are compared by text, not by pointer.
        CurSection = std::make_shared<const std::string>(s.substr(1, s.size() - 2));
        SectionList.emplace_back(*CurSection, line);
        return;
    }
    const size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        AddConfigEntry(StripQuotes(s), std::string_view(), line);
    } else {
        // Blanks are stripped before apostrophes, so in "Key = '  two  '" the inner blanks
        // survive.
        AddConfigEntry(StripSpace(s.substr(0, eq)), StripQuotes(StripSpace(s.substr(eq + 1))),
                       line);
    }
}

void I_CONFIG::AddConfigEntry(std::string_view Key, std::string_view Value, int32_t Line) {
    ConfigEntryTag entry;
    entry.Section = CurSection;
    entry.Key.assign(Key);
    entry.Value.assign(Value);
    entry.LineNbr = Line;
    CfgList.push_back(std::move(entry));
}

std::string_view I_CONFIG::StripSpace(std::string_view s) {
    size_t start = 0;
    while (start < s.size() && isStripped(s[start])) ++start;
    if (start == s.size()) return s.substr(start);
    // The character at start is known to be kept, so the loop below need not test it.
    size_t end = s.size();
    while (end > start + 1 && isStripped(s[end - 1])) --end;
    return s.substr(start, end - start);
}

std::string_view I_CONFIG::StripQuotes(std::string_view s) {
    // The size test keeps a lone apostrophe, which is both first and last; ''x'' becomes 'x'.
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') return s.substr(1, s.size() - 2);
    return s;
}

const I_CONFIG::ConfigEntryTag* I_CONFIG::find(const char* Section, const char* Key) const {
    if (Section == nullptr || Key == nullptr) return nullptr;
    for (const ConfigEntryTag& entry : CfgList) {
        if (*entry.Section == Section && entry.Key == Key) return &entry;
    }
    return nullptr;
}

const char* I_CONFIG::GetConfigString(const char* Section, const char* Key,
                                      const char* Default) const {
    const ConfigEntryTag* entry = find(Section, Key);
    return entry ? entry->Value.c_str() : Default;
}

int32_t I_CONFIG::GetConfigLine(const char* Section, const char* Key) const {
    const ConfigEntryTag* entry = find(Section, Key);
    return entry ? entry->LineNbr : 0;
}

int32_t I_CONFIG::GetConfigInt(const char* Section, const char* Key, int32_t Default) const {
    const ConfigEntryTag* entry = find(Section, Key);
    if (entry == nullptr || entry->Value.empty()) return Default;
    const char first = entry->Value.front();
    // Signs and blanks are refused here: "-3" gives Default, while "12abc" gives 12.
    if (first < '0' || first > '9') return Default;
    return static_cast<int32_t>(leadingNumber(entry->Value, false));
}

bool I_CONFIG::GetConfigBool(const char* Section, const char* Key, bool Default) const {
    const ConfigEntryTag* entry = find(Section, Key);
    if (entry == nullptr) return Default;
    if (equalNoCase(entry->Value, "NO")) return false;
    if (equalNoCase(entry->Value, "YES")) return true;
    return Default;
}

const char* I_CONFIG::GetFirstEntry(const char* Section, const char** pKey) {
    // Cleared first, so a failed start also ends a walk under way.
    fWalking = false;
    TmpSection.clear();
    if (Section == nullptr) return nullptr;
    for (size_t i = 0; i < CfgList.size(); ++i) {
        if (*CfgList[i].Section == Section) {
            TmpEntry = i;
            TmpSection = Section;
            fWalking = true;
            if (pKey) *pKey = CfgList[i].Key.c_str();
            return CfgList[i].Value.c_str();
        }
    }
    return nullptr;
}

const char* I_CONFIG::GetNextEntry(const char** pKey) {
    // The bound is tested before the next entry is touched, as the walk may stand at the last one.
    if (!fWalking || TmpEntry + 1 >= CfgList.size() ||
        *CfgList[TmpEntry + 1].Section != TmpSection) {
        fWalking = false;
        TmpSection.clear();
        return nullptr;
    }
    ++TmpEntry;
    if (pKey) *pKey = CfgList[TmpEntry].Key.c_str();
    return CfgList[TmpEntry].Value.c_str();
}

int32_t I_CONFIG::GetLineNbr() const { return fWalking ? CfgList[TmpEntry].LineNbr : 0; }

void I_CONFIG::DiscardConfig() {
    CfgList.clear();
    // The walk has to end with the list, since TmpEntry would index an entry that is gone.
    fWalking = false;
    TmpSection.clear();
}
