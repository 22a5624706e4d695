/*
 * Feeds entries for a real file, a missing file and a comment line through the writer into a
 * string stream and compares the exact output. Between them the tests cover escaping, sizes in
 * kilobytes and bytes, conversion to UTF-8, and the cases where nothing may be written. Joining
 * description lines is also tested alone, without a template.
 */
#include "output/THtmlFileWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

using K = TFormattedOutput;

// Noon keeps the local date at 5 March in time zones up to 11 hours either side of UTC.
constexpr time_t k5Mar1999 = 920635200;  // noon UTC

class THtmlFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 206000 bytes are a little over 201 * 1024 = 205824, so the expected "202K" shows that
        // kilobytes are rounded up.
        fDir.writeSized("PKZ204G.EXE", 206000, k5Mar1999);
        fFormat.insert('L',
                       "<tr><td>%B%</td><td>%F%</td><td>%H%</td><td>%3%</td><td>%D%</td></tr>");
        fFormat.insert('O', "<tr><td>%D%</td><td>%B%|%F%|%3%</td></tr>");
        fFormat.setHtmlEscaping(true);
    }

    // An empty name makes a comment entry, and a name that is not in fDir makes an entry without
    // size and date.
    TFileEntry entry(const std::string& name, const std::string& desc) {
        TAreaFolder folder(fHost, fDir.path() + "/");
        return TFileEntry(folder, name, desc, TAreaSort());
    }

    TTempDir fDir;
    THostFs fHost;
    TFormattedOutput fFormat;
};

TEST_F(THtmlFileWriterTest, EscapedDescriptionLinesJoinedByBreaks) {
    std::ostringstream out;
    THtmlFileWriter writer(&out, true, '*', fFormat);
    writer.write(entry("PKZ204G.EXE", "one & two\n<b>bold</b>\nthree"), true);
    // The entry is passed as not new, yet the expected line shows '*': a comment line does not
    // touch the marker of the file before it.
    writer.write(entry("", "<script>x</script>"), false);
    // The comment line still sees the last file's values.
    EXPECT_EQ(out.str(),
              "<tr><td>PKZ204G.EXE</td><td>202K</td><td>05.03.99</td><td>*</td><td>\r\n"
              "      one &amp; two<br>\r\n"
              "      &lt;b&gt;bold&lt;/b&gt;<br>\r\n"
              "      three</td></tr>\r\n"
              "<tr><td>&lt;script&gt;x&lt;/script&gt;</td><td>PKZ204G.EXE|202K|*</td></tr>\r\n");
}

// The placeholder for the unknown size is escaped like any other value, and the missing date is
// filled with three blanks. The second file is not new, so its marker is a blank.
TEST_F(THtmlFileWriterTest, MissingFileAndBytes) {
    std::ostringstream out;
    THtmlFileWriter writer(&out, false, '*', fFormat);
    writer.write(entry("GONE.TXT", ""), true);
    writer.write(entry("PKZ204G.EXE", "x"), false);
    EXPECT_EQ(out.str(),
              "<tr><td>GONE.TXT</td><td>&lt;unknown&gt;</td><td>   </td><td>*</td><td>\r\n"
              "      </td></tr>\r\n"
              "<tr><td>PKZ204G.EXE</td><td>206000</td><td>05.03.99</td><td> </td><td>\r\n"
              "      x</td></tr>\r\n");
}

TEST_F(THtmlFileWriterTest, WithoutEscapingAndInUtf8) {
    TFormattedOutput format;
    // The byte 0xC4 in the template and 0xE1 in the description are both converted, to a
    // box-drawing line and a sharp s. Escaping was not switched on, so the <i> tags pass through
    // as markup.
    format.insert('L', "%D%\xC4");
    format.setUtf8Output(true);
    std::ostringstream out;
    THtmlFileWriter writer(&out, false, '*', format);
    writer.write(entry("PKZ204G.EXE",
                       "<i>Stra\xE1"
                       "e</i>\n2"),
                 true);
    EXPECT_EQ(out.str(), "\r\n      <i>Straße</i><br>\r\n      2─\r\n");
}

TEST_F(THtmlFileWriterTest, NothingWithoutStreamOrTemplate) {
    TFormattedOutput empty;
    std::ostringstream out;
    THtmlFileWriter writer(&out, false, '*', empty);
    writer.write(entry("PKZ204G.EXE", "x"), true);
    // The null stream is paired with a filled template, so that each writer here meets just one of
    // the two conditions.
    THtmlFileWriter none(nullptr, false, '*', fFormat);
    none.write(entry("PKZ204G.EXE", "x"), true);
    EXPECT_EQ(out.str(), "");
}

TEST(THtmlFileWriterJoin, Lines) {
    struct Case {
        const char* desc;
        bool escape;
        const char* expected;
    };
    // The last two cases differ in the flag alone: the text's own markup is escaped or not, while
    // the joining <br> stays markup in both.
    const Case cases[] = {
        {"", true, "\n      "},
        {"a", true, "\n      a"},
        {"a\n", false, "\n      a<br>\n      "},
        {"<a>\n'b'", true, "\n      &lt;a&gt;<br>\n      &#39;b&#39;"},
        {"<a>\n'b'", false, "\n      <a><br>\n      'b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        // The old content must be gone afterwards, as the writer reuses its buffer from file to
        // file.
        std::string out = "old";
        THtmlFileWriter::joinDescription(out, c.desc, c.escape);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
