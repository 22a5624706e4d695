// The reader of the sectioned configuration file: "[Section]" headers and "Key = Value"
// lines, kept in file order with every duplicate. It knows no section or key names of its own.
//
// The format, as the board's tools have always read it:
//  - A line is read whole, whatever its length; LF and CR LF end a line; ^Z ends the file.
//    Line numbers (GetLineNbr) count the lines of the file.
//  - Only blanks and line feeds are white space; a tab is ordinary text.
//  - A piece that is empty after stripping, or begins with ';', is a comment.
//  - "[name]" (first character '[' and last ']') opens a section; blanks inside the brackets
//    belong to the name. Entries above the first header belong to the section "".
//  - "Key = Value" splits at the first '='; the value may be wrapped in one pair of
//    apostrophes to keep its blanks. A line without '=' is a key with an empty value (the
//    key then loses one pair of apostrophes instead).
//  - Section and key names compare exactly, letter case included.
//  - A walk (GetFirstEntry/GetNextEntry) covers only the first unbroken block of a section;
//    lookups see every block, the first occurrence winning.
//
// Returned pointers stay valid until DiscardConfig or the reader goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class THostFs;

class I_CONFIG {
  public:
    I_CONFIG();
    I_CONFIG(THostFs& host, const char* CfgName);

    // Appends the entries of the named file, found without regard to case and read through
    // `host`. A file that cannot be read leaves the reader as it was, without a message. A file
    // larger than THostFs::kMaxSettingsFile, or one that does not fit into memory, gives no
    // entry at all and is named by GetTooLarge.
    void ReadConfig(THostFs& host, const char* CfgName);
    // Appends the entries of a configuration text held in memory.
    void ParseConfig(std::string_view text);
    // The configuration file that was too large to be read; "" when none.
    const std::string& GetTooLarge() const { return TooLargeName; }
    // True when the named file was found and read (ReadConfig).
    bool WasRead() const { return fRead; }
    // Why the named file could not be read (errno); 0 when it was read or is not there.
    int GetReadError() const { return fReadError; }

    // Calls `onEntry(section, key, value, line)` for every entry in file order.
    template <class F>
    void ForEachEntry(F&& onEntry) const {
        for (const ConfigEntryTag& entry : CfgList) {
            onEntry(std::string_view(*entry.Section), std::string_view(entry.Key),
                    std::string_view(entry.Value), entry.LineNbr);
        }
    }
    // Calls `onSection(name, line)` for every section header in file order.
    template <class F>
    void ForEachSection(F&& onSection) const {
        for (const auto& [name, line] : SectionList) onSection(std::string_view(name), line);
    }
    // The line of the first entry of `Section` with `Key`; 0 when there is none.
    int32_t GetConfigLine(const char* Section, const char* Key) const;

    // The value of the first entry of `Section` with `Key`, else `Default` (may be null).
    const char* GetConfigString(const char* Section, const char* Key, const char* Default) const;
    // The leading decimal digits of the value, clamped to 32 bits; `Default` when the key is
    // absent or its value does not begin with a digit.
    int32_t GetConfigInt(const char* Section, const char* Key, int32_t Default) const;
    // YES or NO in any letter case; `Default` for any other value or an absent key.
    bool GetConfigBool(const char* Section, const char* Key, bool Default) const;

    // Starts a walk over the first block of `Section`: the first entry's value, its key
    // through `pKey` (may be null); null when the section has no entry.
    const char* GetFirstEntry(const char* Section, const char** pKey);
    // The next entry of the walk; null, ending the walk, when the block is over.
    const char* GetNextEntry(const char** pKey);
    // The line number of the entry the walk stands at; 0 with no walk under way.
    int32_t GetLineNbr() const;

    void DiscardConfig();

    static std::string_view StripSpace(std::string_view s);
    static std::string_view StripQuotes(std::string_view s);

  private:
    struct ConfigEntryTag {
        std::shared_ptr<const std::string> Section;  // one copy per section header
        std::string Key;
        std::string Value;
        int32_t LineNbr = 0;
    };

    void initVars();
    void AddConfigEntry(std::string_view Key, std::string_view Value, int32_t Line);
    void parsePiece(std::string_view piece, int32_t line);
    const ConfigEntryTag* find(const char* Section, const char* Key) const;

    std::deque<ConfigEntryTag> CfgList;  // a deque never moves its elements when it grows
    size_t TmpEntry = 0;                 // index of the walk's entry, valid while fWalking
    bool fWalking = false;
    bool fTooLarge = false;
    bool fRead = false;
    int fReadError = 0;
    std::string TooLargeName;
    std::vector<std::pair<std::string, int32_t>> SectionList;
    std::string TmpSection;
    std::shared_ptr<const std::string> CurSection;
};
