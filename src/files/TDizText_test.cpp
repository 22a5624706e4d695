#include "files/TDizText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TDizText, ShapesADescriptionAsTheConventionSays) {
    const std::string longWord(50, 'x');
    struct Case {
        const char* what;
        std::string raw;
        std::vector<std::string> lines;
    } cases[] = {
        {"nothing", "", {}},
        {"blanks and empty lines only", "  \r\n\r\n \t\r\n", {}},
        {"control bytes go, tab stays", "A\x07" "B\tC\x1B[2J\r\n", {"AB\tC[2J"}},
        {"empty lines at start and end go, inside stay", "\r\n\r\nOne\r\n\r\nTwo\r\n\r\n",
         {"One", "", "Two"}},
        {"^Z ends the text", "Before\x1A" "After", {"Before"}},
        {"wrapped at the last blank within 45",
         "The quick brown fox jumps over the lazy dog and runs away",
         {"The quick brown fox jumps over the lazy dog", "and runs away"}},
        {"a word longer than a line is cut", longWord, {std::string(45, 'x'), "xxxxx"}},
        {"at most ten lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"blanks at line ends go", "Text   \r\n", {"Text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TDizText::shape(c.raw), c.lines);
    }
}

TEST(TDizText, CatalogueLinesAreReadBackAsContinuations) {
    const std::vector<std::string> lines = {"First", "Second", ""};
    EXPECT_EQ(TDizText::catalogueLines("GAME.ZIP", lines, ' ', 4),
              (std::vector<std::string>{"GAME.ZIP  First", "    Second", "    "}));
    EXPECT_EQ(TDizText::catalogueLines("GAME.ZIP", lines, '|', 3),
              (std::vector<std::string>{"GAME.ZIP  First", "|  Second", "|  "}));
    EXPECT_EQ(TDizText::catalogueLines("A.ZIP", {}, ' ', 31), (std::vector<std::string>{"A.ZIP"}));
    EXPECT_EQ(TDizText::joined({"a", "", "b"}), "a\n\nb");
}

}  // namespace
