/*
 * Checks the text list writer from its smallest parts up to whole lines. The date text is compared
 * with what snprintf gives, and wrapLine is run directly on a table of lines and widths. The
 * remaining tests go through a fixture that puts sized and dated files in a temporary folder,
 * builds entries from that folder through a host object, and collects what the writer puts out in
 * a string stream. The writer works on the fixture's format object, so a test that needs other
 * line patterns replaces that object before it writes.
 */
#include "output/TTextFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

using K = TFormattedOutput;

// Noon UTC, so that the local date is the same in every time zone of the test machines.
constexpr time_t k5Mar1999 = 920635200;
constexpr time_t k7Nov1998 = 910440000;
constexpr time_t k1Jan2000 = 946728000;

// 13 + 1 + 12 + 1 + 9 + 1 + 1 columns before the description on the built-in file line.
const std::string kBlankFields(38, ' ');

// The date of the file lines, against the printf formats it stands for.
TEST(TFileWriterDate, AsPrintfWouldWriteIt) {
    // Beyond plain dates, the rows hold values no calendar has, because the result must match
    // printf there too. Year 1900 shows as 00, -2024 gives -24 since % keeps the sign, and day 100
    // or month 123 widens its field instead of being cut.
    const int values[][3] = {{1, 2, 1993},  {9, 9, 2009},   {10, 10, 2010}, {31, 12, 1999},
                             {0, 0, 0},     {5, 3, 1900},   {7, 1, 100},    {1, 1, -1},
                             {1, 1, -2024}, {100, 1, 1999}, {-1, 1, 1999},  {1, 123, 1999}};
    for (const auto& v : values) {
        for (const bool zeroDay : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << v[0] << "." << v[1] << "." << v[2] << " " << zeroDay);
            char expected[40];
            // Only the day's padding differs between the two forms: 1.2.1993 reads " 1.02.93"
            // without zeroDay and "01.02.93" with it.
            std::snprintf(expected, sizeof expected, zeroDay ? "%02i.%02i.%02i" : "%2i.%02i.%02i",
                          v[0], v[1], v[2] % 100);
            char buffer[40];
            EXPECT_EQ(TFileWriter::shownDate(buffer, v[0], v[1], v[2], zeroDay), expected);
        }
    }
}

TEST(TTextFileWriterWrap, PiecesOfTheFirstLine) {
    struct Case {
        const char* line;
        size_t width;
        std::vector<std::string> pieces;
    };
    // With width 20, the fourth word of the third row would make 23 characters, so the piece ends
    // after 17 and the blank at the break is dropped. Blanks at the end of a line count as a unit
    // of their own: "ddddd   " is 8 characters and keeps them. Width 0 still gives one word per
    // piece, because the first word is taken without looking at the width.
    const Case cases[] = {
        {"", 20, {}},
        {"     ", 20, {}},
        {"aaaaa bbbbb ccccc ddddd eeeee", 20, {"aaaaa bbbbb ccccc", "ddddd eeeee"}},
        {"aaaaa bbbbb ccccc dd", 20, {"aaaaa bbbbb ccccc dd"}},       // exactly the width
        {"aaaaa bbbbb ccccc ddd", 20, {"aaaaa bbbbb ccccc", "ddd"}},  // one more
        {"   lead  two   blanks", 20, {"lead  two   blanks"}},        // inner blanks stay
        {"ends in blanks   ", 20, {"ends in blanks   "}},             // rest fits: kept
        {"aaaaa bbbbb ccccc ddddd   ", 20, {"aaaaa bbbbb ccccc", "ddddd   "}},
        {"xx yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy zz",
         20,
         {"xx", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "zz"}},  // a longer word stands alone
        {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy zz", 20, {"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "zz"}},
        {"a b c d e f g h i j k l m n o p q r s t u v w x y z",
         32767,
         {"a b c d e f g h i j k l m n o p q r s t u v w x y z"}},
        {"ab cd", 0, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> pieces;
        TTextFileWriter::wrapLine(c.line, c.width,
                                  [&](std::string_view piece) { pieces.emplace_back(piece); });
        EXPECT_EQ(pieces, c.pieces);
    }
}

class TTextFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 206000 bytes are a little over 201 KB and show as 202K, and the single byte of OLD.ZIP
        // shows as 1K, so both sizes depend on rounding up.
        fDir.writeSized("PKZ204G.EXE", 206000, k5Mar1999);
        fDir.writeSized("OLD.ZIP", 1, k7Nov1998);
        // 'L' is the pattern of the file lines, and 'O' is the optional line through which entries
        // without a name show their comment.
        fFormat.insert('L', "%bbbbbbbbbbb% %EEEEEEEEEE% %GGGGGGG%%2% %D%");
        fFormat.insert('O', "%D%");
    }

    TFileEntry entry(const std::string& name, const std::string& desc) {
        TAreaFolder folder(*fHost, fDir.path() + "/");
        return TFileEntry(folder, name, desc, TAreaSort());
    }
    // A new host forgets the listings read so far, so that files written since are seen.
    void freshHost() { fHost = std::make_unique<THostFs>(); }

    // The flag in each pair decides whether an entry is new, not the entry's own date, so the
    // fixed dates of the files don't matter for the marker.
    std::string write(const std::vector<std::pair<TFileEntry, bool>>& entries, long wordBreak = 20,
                      bool inKBytes = true, char marker = '*') {
        std::ostringstream out;
        TTextFileWriter writer(&out, inKBytes, marker, wordBreak, fFormat);
        for (const auto& [e, isNew] : entries) writer.write(e, isNew);
        return out.str();
    }

    TTempDir fDir;
    std::unique_ptr<THostFs> fHost = std::make_unique<THostFs>();
    TFormattedOutput fFormat;
};

// All entries go through one writer and one format, so the test also shows that no value of a file
// line leaks into the lines after it: the comment follows OLD.ZIP without its name or size, and
// MISSING.TXT, which is not on disk, gets <unknown> and a blank date.
TEST_F(TTextFileWriterTest, FileLinesWithWrappedAndFurtherLines) {
    const std::string out = write({
        {entry("PKZ204G.EXE", "Zip tool"), true},
        {entry("OLD.ZIP", "aaaaa bbbbb ccccc ddddd eeeee\n  second line\n\nthird"), false},
        {entry("", "; a comment"), false},
        {entry("MISSING.TXT", ""), false},
        {entry("", ""), false},
    });
    // An empty description still takes three blanks. That is why the empty third line of OLD.ZIP
    // ends in them after the 38 blank columns, and why the empty comment is a line of three
    // blanks.
    EXPECT_EQ(out,
              "PKZ204G.EXE           202K   5.03.99* Zip tool\r\n"
              "OLD.ZIP                 1K   7.11.98  aaaaa bbbbb ccccc\r\n" +
                  kBlankFields + "ddddd eeeee\r\n" + kBlankFields + "  second line\r\n" +
                  kBlankFields + "   \r\n" + kBlankFields + "third\r\n" +
                  "; a comment\r\n"
                  "MISSING.TXT      <unknown>               \r\n"
                  "   \r\n");
}

// A first line of blanks gives no piece to wrap, yet the file must still be listed. Its line is
// written with an empty description, and "next" follows under blank fields.
TEST_F(TTextFileWriterTest, BlankDescriptionWithFurtherLines) {
    EXPECT_EQ(write({{entry("OLD.ZIP", "   \nnext"), true}}),
              "OLD.ZIP                 1K   7.11.98*    \r\n" + kBlankFields + "next\r\n");
}

// The sizes lie on both sides of a full KB: 1024 stays 1K while 1025 becomes 2K, 2048 stays 2K
// while 2049 becomes 3K, and an empty file is 0K.
TEST_F(TTextFileWriterTest, SizesDatesAndMarkers) {
    fDir.writeSized("EMPTY.DAT", 0, k1Jan2000);
    fDir.writeSized("K1.DAT", 1024, k1Jan2000);
    fDir.writeSized("K2.DAT", 1025, k1Jan2000);
    fDir.writeSized("K3.DAT", 2048, k1Jan2000);
    fDir.writeSized("K4.DAT", 2049, k1Jan2000);
    freshHost();
    TFormattedOutput format;
    format.insert('L', "%F%|%H%|%3%|");
    fFormat = format;
    const std::vector<std::pair<TFileEntry, bool>> files = {
        {entry("EMPTY.DAT", ""), true}, {entry("OLD.ZIP", ""), false}, {entry("K1.DAT", ""), false},
        {entry("K2.DAT", ""), false},   {entry("K3.DAT", ""), false},  {entry("K4.DAT", ""), true},
    };
    EXPECT_EQ(write(files),
              "0K| 1.01.00|*|\r\n1K| 7.11.98| |\r\n1K| 1.01.00| |\r\n2K| 1.01.00| |\r\n"
              "2K| 1.01.00| |\r\n3K| 1.01.00|*|\r\n");
    // Bytes, and an empty marker setting: a new file's marker field stays blank.
    EXPECT_EQ(write(files, 20, false, '\0'),
              "0| 1.01.00| |\r\n1| 7.11.98| |\r\n1024| 1.01.00| |\r\n1025| 1.01.00| |\r\n"
              "2048| 1.01.00| |\r\n2049| 1.01.00| |\r\n");
}

// Without an 'O' pattern a comment entry leaves no output at all, not even a line end.
TEST_F(TTextFileWriterTest, CommentsWithoutOptionalLinesAndBadStreams) {
    TFormattedOutput format;
    format.insert('L', "%B%");
    fFormat = format;
    EXPECT_EQ(write({{entry("", "comment"), false}}), "");

    std::ostringstream bad;
    bad.setstate(std::ios::failbit);
    TTextFileWriter writer(&bad, false, '*', 20, fFormat);
    writer.write(entry("OLD.ZIP", "x"), true);
    // A writer without a stream has nothing to compare; the call merely has to return before it
    // uses the null pointer.
    TTextFileWriter none(nullptr, false, '*', 20, fFormat);
    none.write(entry("OLD.ZIP", "x"), true);
    EXPECT_EQ(bad.str(), "");
}

}  // namespace
