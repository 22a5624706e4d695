/*
 * Checks that a masked hash ignores where the text was cut and what the volatile text says, but
 * nothing else. Two helpers feed a fresh hash, one with the whole text and one with two pieces,
 * and the tests compare results only with each other, so no fixed hash value is expected.
 */
#include "platform/TContentHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The hash of a text fed in two pieces split at `at`.
uint64_t splitHash(std::string_view text, size_t at, std::string_view volatileText) {
    TMaskedHash hash(volatileText);
    hash.update(text.substr(0, at));
    hash.update(text.substr(at));
    return hash.finish();
}

uint64_t wholeHash(std::string_view text, std::string_view volatileText = {}) {
    TMaskedHash hash(volatileText);
    hash.update(text);
    return hash.finish();
}

// The hash does not depend on how the text was cut into pieces, also where a piece ends
// inside an occurrence of the volatile text.
TEST(TContentHashTest, PiecesDoNotMatter) {
    // The middle date lacks its last digit: a match begun there fails at the space, and the full
    // date right after must still be found.
    const std::string text = "head 05.03.2000 14:07 middle 05.03.2000 14:0 05.03.2000 14:07";
    for (const std::string_view volatileText :
         {std::string_view(), std::string_view("05.03.2000 14:07")}) {
        const uint64_t whole = wholeHash(text, volatileText);
        for (size_t at = 0; at <= text.size(); ++at) {
            EXPECT_EQ(splitHash(text, at, volatileText), whole) << at;
        }
    }
}

TEST(TContentHashTest, OnlyTheVolatileTextIsMasked) {
    const std::string old = "<p>3 files</p><p>05.03.2000 14:07</p>";
    const struct {
        const char* text;
        const char* volatileText;
        bool same;
    } cases[] = {
        {"<p>3 files</p><p>06.03.2000 02:00</p>", "06.03.2000 02:00", true},
        {"<p>4 files</p><p>06.03.2000 02:00</p>", "06.03.2000 02:00", false},
        {"<p>3 files</p><p>06.03.2000 02:00</p>", "", false},
        {"<p>3 files</p><p>06.03.2000 02:00</p>.", "06.03.2000 02:00", false},
        {"<p>3 files</p><p></p>", "06.03.2000 02:00", false},
    };
    // Each side masks its own date, so the first case matches; the last one, with the date gone
    // altogether, must not.
    const uint64_t before = wholeHash(old, "05.03.2000 14:07");
    for (const auto& c : cases) {
        EXPECT_EQ(wholeHash(c.text, c.volatileText) == before, c.same) << c.text;
    }
}

TEST(TContentHashTest, ContentAndLengthCount) {
    EXPECT_NE(wholeHash(""), wholeHash(std::string(1, '\0')));
    EXPECT_NE(wholeHash(std::string(8, '\0')), wholeHash(std::string(9, '\0')));
    // The same two blocks of eight bytes, swapped: their order counts.
    EXPECT_NE(wholeHash("abcdefgh12345678"), wholeHash("12345678abcdefgh"));
    EXPECT_NE(wholeHash("a"), wholeHash("b"));
}

}  // namespace
