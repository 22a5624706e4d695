/*
 * Checks the configuration reader through its public calls: most tests parse a literal text in
 * memory, and two near the end read files from a temporary directory through THostFs. walk and
 * walkText turn a section's first block into a vector of TEntry, so one comparison covers keys,
 * values, line numbers and order. Expected line numbers count from 1 and include headers, comments
 * and blank lines, so adding a line to a text shifts the numbers after it.
 */
#include "config/I_Config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

struct TEntry {
    std::string key;
    std::string value;
    int line;
    bool operator==(const TEntry&) const = default;
};

// GoogleTest prints entries through this operator when a comparison fails; the quotes make leading
// and trailing blanks visible.
std::ostream& operator<<(std::ostream& os, const TEntry& e) {
    return os << "{'" << e.key << "', '" << e.value << "', " << e.line << "}";
}

// Every entry of the first block of `section`, through the walk.
std::vector<TEntry> walk(I_CONFIG& conf, const char* section) {
    std::vector<TEntry> entries;
    const char* key = nullptr;
    // Only a null pointer ends the loop: an entry with an empty value returns "" and is still
    // collected.
    for (const char* value = conf.GetFirstEntry(section, &key); value != nullptr;
         value = conf.GetNextEntry(&key)) {
        // The strings are copied here, so the result outlives the reader, which walkText destroys
        // when it returns.
        entries.push_back({key, value, conf.GetLineNbr()});
    }
    return entries;
}

std::vector<TEntry> walkText(std::string_view text, const char* section) {
    I_CONFIG conf;
    conf.ParseConfig(text);
    return walk(conf, section);
}

TEST(I_ConfigTest, OneLineGivesOneEntry) {
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    };
    // No text here ends in a line feed, so an unterminated last line must count too; the row with
    // a bare CR keeps it, as CR is dropped only together with LF. "[Paths] ; files" does not end
    // in ']', so it becomes a key instead of a header.
    const Case cases[] = {
        {"Key = Value", "Key", "Value"},
        {"Key=Value", "Key", "Value"},
        {"  Key   =    Value   ", "Key", "Value"},
        {"Key = a = b", "Key", "a = b"},
        {"Key = v ; note", "Key", "v ; note"},
        {"Key = '  two  '", "Key", "  two  "},
        {"Key = ''", "Key", ""},
        {"Key = 'x", "Key", "'x"},
        {"Key = ''x''", "Key", "'x'"},
        {"Key = \"q\"", "Key", "\"q\""},
        {"'Key' = v", "'Key'", "v"},
        {"'Key'", "Key", ""},
        {"Key", "Key", ""},
        {"= v", "", "v"},
        {"Key =", "Key", ""},
        {"\t", "\t", ""},
        {"Key =\tv\t", "Key", "\tv\t"},
        {"[Paths] ; files", "[Paths] ; files", ""},
        {"[Paths", "[Paths", ""},
        {"Key = v\r", "Key", "v\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(walkText(c.line, ""), (std::vector<TEntry>{{c.key, c.value, 1}}));
    }
}

TEST(I_ConfigTest, BlankAndCommentLinesCountButLeaveNoEntry) {
    const char* text =
        "; comment\n"
        "\n"
        "   \n"
        "  ; indented comment\n"
        "A = 1\r\n"
        "\r\n"
        "B = 2";
    EXPECT_EQ(walkText(text, ""), (std::vector<TEntry>{{"A", "1", 5}, {"B", "2", 7}}));
}

TEST(I_ConfigTest, SectionsAreNamedExactly) {
    I_CONFIG conf;
    conf.ParseConfig(
        "Top = 0\n"
        "[Paths]\n"
        "MaxDir = C:\\MAX\n"
        "[ Paths ]\n"
        "MaxDir = spaced\n"
        "[]\n"
        "Empty = e\n"
        "[Empty section]\n"
        "[Style]\n"
        "key = lower\n");
    EXPECT_STREQ(conf.GetConfigString("", "Top", nullptr), "0");
    EXPECT_STREQ(conf.GetConfigString("Paths", "MaxDir", nullptr), "C:\\MAX");
    EXPECT_STREQ(conf.GetConfigString(" Paths ", "MaxDir", nullptr), "spaced");
    EXPECT_EQ(conf.GetConfigString("paths", "MaxDir", nullptr), nullptr);
    EXPECT_STREQ(conf.GetConfigString("Style", "Key", "dflt"), "dflt");
    EXPECT_STREQ(conf.GetConfigString("Style", "key", "dflt"), "lower");
    EXPECT_EQ(conf.GetFirstEntry("Empty section", nullptr), nullptr);
    // Entries above the first header and under "[]" share the empty name.
    EXPECT_EQ(walk(conf, ""), (std::vector<TEntry>{{"Top", "0", 1}}));
    // The walk above stops at [Paths], but a lookup scans the whole list and reaches the block
    // under "[]".
    EXPECT_STREQ(conf.GetConfigString("", "Empty", nullptr), "e");
}

// Section A has two blocks with B between them. A lookup for L reaches the second block, while the
// walk stops at X.
TEST(I_ConfigTest, DuplicatesAndRepeatedSections) {
    I_CONFIG conf;
    conf.ParseConfig(
        "[A]\n"
        "K = first\n"
        "K = second\n"
        "[B]\n"
        "X = 1\n"
        "[A]\n"
        "K = third\n"
        "L = later\n");
    EXPECT_STREQ(conf.GetConfigString("A", "K", nullptr), "first");
    EXPECT_STREQ(conf.GetConfigString("A", "L", nullptr), "later");
    // A walk covers the first block only.
    EXPECT_EQ(walk(conf, "A"), (std::vector<TEntry>{{"K", "first", 2}, {"K", "second", 3}}));
}

TEST(I_ConfigTest, AdjacentBlocksOfOneNameWalkAsOne) {
    EXPECT_EQ(walkText("[A]\nK = 1\n[A]\nL = 2\n", "A"),
              (std::vector<TEntry>{{"K", "1", 2}, {"L", "2", 4}}));
}

// A line is read whole, however long: a key, a value or a CheckIgnore list of 1,000 bytes is
// one entry on one line of the file.
TEST(I_ConfigTest, LongLinesAreReadWhole) {
    const std::string k(1000, 'k');
    const std::string v(1000, 'v');
    // Both line ends must give equal entries; a CR left over would show up in a key or value.
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        EXPECT_EQ(
            walkText("[S]" + std::string(eol) + k + eol + "Key = " + v + eol + "Next = n" + eol,
                     "S"),
            (std::vector<TEntry>{{k, "", 2}, {"Key", v, 3}, {"Next", "n", 4}}));
    }
}

TEST(I_ConfigTest, CtrlZEndsTheText) {
    // ^Z cuts the text in mid-line, so B keeps its value and C is not seen. The character after
    // \x1a must not be a hex digit, or it would become part of the escape.
    EXPECT_EQ(walkText("A = 1\nB = 2\x1a\nC = 3\n", ""),
              (std::vector<TEntry>{{"A", "1", 1}, {"B", "2", 2}}));
}

TEST(I_ConfigTest, GetConfigInt) {
    struct Case {
        const char* value;
        int32_t expected;
    };
    // No row holds the number 99, so 99 as a result means the default was taken. "' 3'" gives it
    // because the apostrophes keep the blank, which is then the first character; the twenty nines
    // are clamped to the largest 32-bit value.
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"0", 0},
        {"007", 7},
        {"-3", 99},
        {"+3", 99},
        {"' 3'", 99},
        {"''", 99},
        {"abc", 99},
        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        I_CONFIG conf;
        conf.ParseConfig(std::string("[S]\nN = ") + c.value + "\n");
        EXPECT_EQ(conf.GetConfigInt("S", "N", 99), c.expected);
    }
    I_CONFIG empty;
    EXPECT_EQ(empty.GetConfigInt("S", "N", 5), 5);
}

TEST(I_ConfigTest, GetConfigBool) {
    struct Case {
        const char* value;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const Case cases[] = {
        {"YES", true, true},   {"yes", true, true},  {"Yes", true, true}, {"NO", false, false},
        {"no", false, false},  {"nO", false, false}, {"Y", false, true},  {"1", false, true},
        {"TRUE", false, true}, {"ON", false, true},  {"''", false, true}, {"YESS", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        I_CONFIG conf;
        conf.ParseConfig(std::string("[S]\nB = ") + c.value + "\n");
        // Both defaults are tried: a recognised value gives the same result twice, while another,
        // such as "YESS", follows the default.
        EXPECT_EQ(conf.GetConfigBool("S", "B", false), c.whenDefaultFalse);
        EXPECT_EQ(conf.GetConfigBool("S", "B", true), c.whenDefaultTrue);
    }
}

TEST(I_ConfigTest, WalkState) {
    I_CONFIG conf;
    conf.ParseConfig("[A]\nK = 1\nL = 2\n[B]\nM = 3\n");
    EXPECT_EQ(conf.GetLineNbr(), 0);
    EXPECT_EQ(conf.GetNextEntry(nullptr), nullptr);  // no walk under way

    EXPECT_STREQ(conf.GetFirstEntry("A", nullptr), "1");
    EXPECT_EQ(conf.GetLineNbr(), 2);
    // Lookups leave the walk where it stands.
    EXPECT_STREQ(conf.GetConfigString("B", "M", nullptr), "3");
    const char* key = nullptr;
    EXPECT_STREQ(conf.GetNextEntry(&key), "2");
    EXPECT_STREQ(key, "L");
    EXPECT_EQ(conf.GetNextEntry(&key), nullptr);
    EXPECT_EQ(conf.GetLineNbr(), 0);
    // Asking again after the end still gives null and does not restart the walk.
    EXPECT_EQ(conf.GetNextEntry(&key), nullptr);

    // The last entry of the file ends its walk too.
    EXPECT_STREQ(conf.GetFirstEntry("B", &key), "3");
    EXPECT_EQ(conf.GetNextEntry(&key), nullptr);
    // A failed start ends a walk under way.
    EXPECT_STREQ(conf.GetFirstEntry("A", &key), "1");
    EXPECT_EQ(conf.GetFirstEntry("C", &key), nullptr);
    EXPECT_EQ(conf.GetNextEntry(&key), nullptr);
}

TEST(I_ConfigTest, PointersStayValidWhileMoreIsRead) {
    I_CONFIG conf;
    conf.ParseConfig("[A]\nK = short\n");
    const char* value = conf.GetConfigString("A", "K", nullptr);
    std::string more;
    // A thousand entries make the list grow. Had growth moved the first entry, the pointer taken
    // above could dangle, as short strings are commonly stored inside the string object itself.
    for (int i = 0; i < 1000; ++i) more += "X" + std::to_string(i) + " = y\n";
    conf.ParseConfig(more);
    EXPECT_STREQ(value, "short");
    // A second text continues in the section in force.
    EXPECT_STREQ(conf.GetConfigString("A", "X999", nullptr), "y");
}

TEST(I_ConfigTest, DiscardConfigEmptiesTheReader) {
    I_CONFIG conf;
    conf.ParseConfig("[A]\nK = 1\n");
    conf.DiscardConfig();
    EXPECT_STREQ(conf.GetConfigString("A", "K", "gone"), "gone");
    EXPECT_EQ(conf.GetFirstEntry("A", nullptr), nullptr);
}

TEST(I_ConfigTest, ReadConfigFindsTheFileWithoutRegardToCase) {
    TTempDir dir;
    // The ^Z stands right before [Style], so that section is in the file but not in the reader.
    dir.write("kap.cfg", "[Paths]\r\nMaxDir = C:\\MAX\r\n\x1a[Style]\r\nWordBreak = 5\r\n");
    THostFs host;
    I_CONFIG conf(host, (dir / "KAP.CFG").c_str());
    EXPECT_STREQ(conf.GetConfigString("Paths", "MaxDir", nullptr), "C:\\MAX");
    EXPECT_EQ(conf.GetFirstEntry("Style", nullptr), nullptr);
}

TEST(I_ConfigTest, MissingOrBinaryFileIsNoError) {
    TTempDir dir;
    THostFs host;
    I_CONFIG missing(host, (dir / "none.cfg").c_str());
    EXPECT_STREQ(missing.GetConfigString("Paths", "MaxDir", "dflt"), "dflt");
    EXPECT_EQ(missing.GetFirstEntry("", nullptr), nullptr);
    I_CONFIG null(host, nullptr);
    EXPECT_EQ(null.GetFirstEntry("", nullptr), nullptr);

    std::string binary;
    // 37 is odd, so each run of 256 bytes holds every byte value once, NUL, LF and ^Z among them;
    // the first ^Z comes at offset 146.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) % 256));
    dir.write("bin.cfg", binary);
    I_CONFIG conf(host, (dir / "bin.cfg").c_str());  // must neither crash nor hang
    EXPECT_EQ(conf.GetConfigString("Paths", "MaxDir", nullptr), nullptr);
}

TEST(I_ConfigTest, StripSpaceTouchesBlanksAndLineFeedsOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Blanks and line feeds go in any mixture, tabs and CR stay, and a text of blanks alone gives
    // an empty view.
    const Case cases[] = {
        {"  a b  ", "a b"}, {"\n a\n \n", "a"}, {"   ", ""}, {"", ""},
        {"\ta\t", "\ta\t"}, {"a\r", "a\r"},     {"x", "x"},  {" \nx", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(I_CONFIG::StripSpace(c.in), c.out);
    }
}

}  // namespace
