/*
 * Checks the area selection from the single pattern up to the list. Patterns are first matched
 * against names directly, then their upper-casing and comparison are tested, then the way a key is
 * split into its minus and its pattern. The last test runs whole lists against an area name and
 * looks at both results of matchArea, the answer and the sort it hands back.
 */
#include "config/TAreaSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const TAreaSort kDefault;
const TAreaSort kByDate(TAreaSort::SortByDate, TAreaSort::SortDescending);
const TAreaSort kByFile(TAreaSort::SortByFile, TAreaSort::SortAscending);

TEST(TAreaSelectionTest, Match) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // In "A*B" the B has no effect, as matching ends with success at the star. The "files" rows
    // show that just the pattern is upper-cased: the name FILES matches and the name files does
    // not. An empty pattern matches an empty name and nothing longer.
    const Case cases[] = {
        {"FILE*", "FILE", true},   {"FILE*", "FILES", true},
        {"FILE*", "FILE_1", true}, {"FILE*", "FIL", false},
        {"F?LE", "FILE", true},    {"F?LE", "FOLE", true},
        {"F?LE", "FILES", false},  {"F?LE", "FLE", false},
        {"*", "", true},           {"*", "ANYTHING", true},
        {"A*B", "A", true},        {"A*B", "AXYZ", true},
        {"ABC*", "AB", false},     {"", "", true},
        {"", "A", false},          {"ABC", "ABC", true},
        {"ABC", "ABCD", false},    {"ABC", "AB", false},
        {"files", "FILES", true},  {"files", "files", false},
        {"?", "", false},          {"\x81X", "\x81X", true},
        {"A?", "A\xE1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(TAreaSelection(c.pattern, false, kDefault).match(c.name), c.match);
    }
}

TEST(TAreaSelectionTest, PatternIsUpperCasedAndComparesByPattern) {
    // The byte E1 lies outside a to z and must come through the upper-casing unchanged.
    const TAreaSelection lower("files\xe1", false, kByDate);
    EXPECT_EQ(lower.pattern(), "FILES\xe1");
    EXPECT_EQ(lower.sortInfo(), kByDate);
    EXPECT_FALSE(lower.excluded());
    EXPECT_EQ(lower, TAreaSelection("FILES\xe1", true, kDefault));
    EXPECT_LT(TAreaSelection("A", false, kDefault), TAreaSelection("B", false, kDefault));
}

TEST(TAreaSelectionTest, AddEntryTakesOneLeadingMinusAsExclusion) {
    TAreaSelectionList list;
    list.addEntry("-PRIVATE", kByFile);
    // One minus is taken away, so the second stays as the first character of the pattern "-X". A
    // lone minus leaves an empty, excluding pattern.
    list.addEntry("--X", kDefault);
    list.addEntry("-", kDefault);
    list.addEntry("uploads", kByDate);
    ASSERT_EQ(list.size(), 4u);
    const std::vector<TAreaSelection> entries(list.begin(), list.end());
    EXPECT_TRUE(entries[0].excluded());
    EXPECT_EQ(entries[0].pattern(), "PRIVATE");
    EXPECT_EQ(entries[1].pattern(), "-X");
    EXPECT_TRUE(entries[2].excluded());
    EXPECT_EQ(entries[2].pattern(), "");
    EXPECT_FALSE(entries[3].excluded());
    EXPECT_EQ(entries[3].pattern(), "UPLOADS");
}

TEST(TAreaSelectionTest, MatchAreaLastMatchDecides) {
    struct Entry {
        const char* key;
        TAreaSort sort;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* area;
        bool selected;
        TAreaSort sort;  // what `sort` holds afterwards, kByFile going in
    };
    const std::vector<Case> cases = {
        {"empty list", {}, "ANY", false, kByFile},
        {"all but private, private",
         {{"*", kDefault}, {"-PRIVATE", kByDate}},
         "PRIVATE",
         false,
         kByDate},
        {"all but private, other",
         {{"*", kDefault}, {"-PRIVATE", kByDate}},
         "PUBLIC",
         true,
         kDefault},
        {"later star decides", {{"-PRIVATE", kByDate}, {"*", kDefault}}, "PRIVATE", true, kDefault},
        {"only excluding", {{"-PRIVATE", kByDate}}, "PUBLIC", false, kByFile},
        {"sort of the match",
         {{"UPLOADS", kByDate}, {"U*", kDefault}, {"X", kByFile}},
         "UPLOADS",
         true,
         kDefault},
        {"no match keeps sort", {{"A*", kDefault}}, "B", false, kByFile},
        {"empty pattern", {{"-", kByDate}}, "", false, kByDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAreaSelectionList list;
        for (const Entry& e : c.entries) list.addEntry(e.key, e.sort);
        // No row in which a pattern matches expects kByFile back, so a row that does expect it
        // proves that matchArea left the sort untouched.
        TAreaSort sort = kByFile;
        EXPECT_EQ(list.matchArea(c.area, sort), c.selected);
        EXPECT_EQ(sort, c.sort);
    }
}

}  // namespace
