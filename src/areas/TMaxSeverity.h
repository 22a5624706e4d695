// The privilege table: class names and levels from the board's ACCESS.DAT, or a built-in list
// of twelve names when that file gives no usable class. Filled once and kept for the run.
//
// ACCESS.DAT (little-endian):
//   header, 12 bytes        offset width field
//                            0     4     signature 0x21 0x93 0x7C 0x8F
//                            4     2     file offset of the first class record
//                            6     2     number of class records
//                            8     2     size of one class record (at least 10)
//                           10     2     size of the string heap (at least 1)
//   class records follow one another from the first record's offset; the heap of
//   NUL-terminated names starts right after the last record.
//   class record            0     2     level
//                            2     2     (not read)
//                            4     2     heap offset of the abbreviation (the main name)
//                            6     2     heap offset of the description, 0: none
//                            8     2     heap offset of the alias, 0: none
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

class THostFs;

// A value: the configuration builds it from the board's ACCESS.DAT and hands it to whatever
// evaluates access.
class TMaxSeverity {
  public:
    // Loads "ACCESS.DAT" (found without regard to case) from `maximusPath`, which ends in its
    // separator, read through `host`; the built-in names when it gives no class (`builtIn`
    // then set). Entries already present are kept: a later class never replaces an earlier
    // one. A file larger than THostFs::kMaxSettingsFile is not read: false, with its path in
    // `tooLarge`.
    bool init(THostFs& host, const std::string& maximusPath, std::string* tooLarge = nullptr,
              bool* builtIn = nullptr);
    // Decodes ACCESS.DAT bytes into the table; false when the bytes give no class, in which
    // case nothing was added.
    bool loadAccessDat(std::string_view bytes);
    // Fills the table from the built-in names.
    void loadBuiltIn();

    // The level of a name, compared exactly; 0 when unknown.
    uint16_t ascii2severity(const std::string& name) const;
    // The main name of a level; "" when none.
    std::string severity2ascii(uint16_t level) const;
    // The name of a level, else its decimal number (with leading zeros when a class is named
    // like the number), so an unnamed level never reads as "no restriction".
    // accessLevel(levelText(n)) gives n back.
    std::string levelText(uint16_t level) const;
    // The level an area's access text demands. Class names (exact, else without regard to case:
    // the highest match), decimal numbers up to 65535, either followed by "/" and keys; empty
    // gives 0; anything else gives 65535 so an area whose access is not understood stays hidden.
    uint16_t accessLevel(std::string_view access) const;
    // The configured top level: the name exact, else without regard to case (the lowest
    // match), else a decimal number up to 65535, else 0.
    uint16_t topLevel(std::string_view name) const;
    // True when `name` is a class name (exact or without regard to case) or a level number:
    // topLevel then gives its level rather than 0 for a name it does not know.
    bool namesLevel(std::string_view name) const;
    // The class names, in byte order (views into the table).
    std::vector<std::string_view> names() const;

  private:
    // The lowest and the highest level of the names that are equal without regard to case, by
    // their upper-case form: an access text is looked up without a pass over every class name.
    struct TLevelRange {
        uint16_t lowest;
        uint16_t highest;
    };
    void addName(const std::string& name, uint16_t level);
    std::optional<uint16_t> nameLevel(std::string_view name, bool highest) const;

    std::map<uint16_t, std::string, std::greater<>> fValues;
    std::map<std::string, uint16_t, std::greater<>> fStrings;
    std::unordered_map<std::string, TLevelRange> fNamesNoCase;
};
