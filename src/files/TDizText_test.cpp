/*
 * Checks that raw description bytes are shaped into lines, that those lines come out as catalogue
 * lines, and that the catalogue reader recovers them. The first two tests compare TDizText's
 * output with literal values. The third closes the loop: catalogueLines writes a small catalogue,
 * TFileList::fromText parses it, and the entry's description must equal joined() of the starting
 * lines. Writer and reader get the same tag character and indent, because the reader tells
 * continuation lines from comment lines by these two.
 */
#include "files/TDizText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/TAreaSort.h"
#include "files/TFileEntry.h"
#include "files/TFileList.h"

namespace {

TEST(TDizText, ShapesADescriptionAsTheConventionSays) {
    const std::string longWord(50, 'x');
    // The wrap case keeps 43 characters up to "dog"; taking "and" as well would need 47, over the
    // 45 allowed, so the break falls on the blank before it.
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
    // The empty last line must still come out with its full prefix: the reader takes a line
    // shorter than the indent for a comment, which would end the entry.
    const std::vector<std::string> lines = {"First", "Second", ""};
    EXPECT_EQ(TDizText::catalogueLines("GAME.ZIP", lines, ' ', 4),
              (std::vector<std::string>{"GAME.ZIP  First", "    Second", "    "}));
    EXPECT_EQ(TDizText::catalogueLines("GAME.ZIP", lines, '|', 3),
              (std::vector<std::string>{"GAME.ZIP  First", "|  Second", "|  "}));
    // Without description lines the name stands alone, with no blanks after it, whatever the
    // indent.
    EXPECT_EQ(TDizText::catalogueLines("A.ZIP", {}, ' ', 31), (std::vector<std::string>{"A.ZIP"}));
    EXPECT_EQ(TDizText::joined({"a", "", "b"}), "a\n\nb");
}

// The lines a check report offers to paste into a catalogue are read back by the catalogue
// reader as the same file with the same description, whatever the continuation style.
TEST(TDizText, CatalogueLinesReadBackAsTheSameEntry) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        char tagChar;
        size_t indent;
    } cases[] = {
        {"one line", {"A game of skill"}, ' ', 31},
        {"indented continuations", {"First", "Second", "Third"}, ' ', 31},
        {"a narrow indent", {"First", "Second"}, ' ', 4},
        {"a tag character", {"First", "Second"}, '|', 3},
        {"a tag and a wide indent", {"First", "Second"}, '+', 31},
        {"a line of full width", {std::string(45, 'w'), "end"}, ' ', 31},
        {"code page 437 bytes", {"\xC9\xCD\xCD\xBB box", "\xC8\xCD\xCD\xBC"}, ' ', 31},
        {"a line that begins with the tag", {"First", "|piped"}, '|', 3},
        {"an empty line inside", {"One", "", "Two"}, ' ', 31},
        {"an empty line inside, tagged", {"One", "", "Two"}, '|', 3},
        {"no description", {}, ' ', 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string catalogue;
        for (const std::string& line : TDizText::catalogueLines("GAME.ZIP", c.lines, c.tagChar,
                                                                c.indent)) {
            catalogue += line + "\r\n";
        }
        TFileList::TOptions options;
        options.tagChar = c.tagChar;
        options.indent = static_cast<long>(c.indent);
        // The null folder keeps the file system out of the test: the file counts as not found, but
        // its name and description are still read.
        const TFileList list = TFileList::fromText(catalogue, nullptr, options, TAreaSort());
        // A continuation line the reader did not recognise would become a comment entry of its
        // own, so the count is checked before the text.
        ASSERT_EQ(list.size(), 1u) << catalogue;
        const TFileEntry entry = list.entry(0);
        EXPECT_EQ(entry.name(), "GAME.ZIP");
        EXPECT_EQ(entry.desc(), TDizText::joined(c.lines)) << catalogue;
    }
}

}  // namespace
