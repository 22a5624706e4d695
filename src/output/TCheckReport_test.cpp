/*
 * Tests the two static helpers of the check report, which need neither a host nor a board:
 * matching a pattern against a whole name, and splitting ignore values into patterns.
 */
#include "output/TCheckReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TCheckReportTest, PatternsMatchTheWholeNameWithoutLetterCase) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"gophermap", "gophermap", true},
        {"gophermap", "GOPHERMAP", true},
        {"gophermap", "gophermap.bak", false},  // the whole name
        {"*.bak", "OLD.BAK", true},
        {"*.bak", ".bak", true},
        {"*.bak", "old.bak.zip", false},
        {"00-index.txt", "00-INDEX.TXT", true},
        {"?.zip", "a.zip", true},
        {"?.zip", ".zip", false},
        {"?.zip", "ab.zip", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"\x82*", "\x82t\x82.zip", true},  // bytes above 127 compare as they are
        {"\x82*", "\x90t.zip", false},
    };
    // The case with many stars against a long run of the same letter is there for the running
    // time: a matcher that tried every split for each '*' would take far too long to fail.
    for (const auto& c : cases) {
        EXPECT_EQ(TCheckReport::matches(c.pattern, c.name), c.matches)
            << c.pattern << " / " << c.name;
    }
}

TEST(TCheckReportTest, IgnoreValuesSplitAtCommasAndAddUp) {
    // One vector goes through all three calls, as addPatterns appends to it. The second value
    // holds only blanks and commas and must add nothing.
    std::vector<std::string> patterns;
    TCheckReport::addPatterns("gophermap, 00-INDEX.TXT ,*.bak", &patterns);
    TCheckReport::addPatterns(" , ,", &patterns);
    TCheckReport::addPatterns("DESCRIPT.ION", &patterns);
    EXPECT_EQ(patterns,
              (std::vector<std::string>{"gophermap", "00-INDEX.TXT", "*.bak", "DESCRIPT.ION"}));
}
