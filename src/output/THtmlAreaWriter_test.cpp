/*
 * Checks page names as plain string results, and whole index pages by writing them into a
 * temporary directory and comparing the bytes read back. The page tests share a small template
 * whose head and trailer show the same section values, so a value left behind by another page
 * shows up in the trailer. The remaining cases cover a template without a trailer, a page dropped
 * before finish() and a page that cannot be opened.
 */
#include "output/THtmlAreaWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

TEST(THtmlAreaWriterPageName, OnlySafeCharactersRemain) {
    struct Case {
        const char* name;
        const char* page;
    };
    // In "../../etc/passwd" the leading '.' gets a '_' in front and each '/' becomes '_', which
    // gives "_.._.._etc_passwd"; dots further in stay. The literal with \xE1 is split because the
    // 'e' after it would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"", "_"},
        {"FILES", "FILES"},
        {"B.X-1_y", "B.X-1_y"},
        {"A B", "A_B"},
        {"..", "_.."},
        {".hidden", "_.hidden"},
        {"../../etc/passwd", "_.._.._etc_passwd"},
        {"C:\\DOS", "C__DOS"},
        {"<script>", "_script_"},
        {"Stra\xE1"
         "e",
         "Stra_e"},
        {"a\nb", "a_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(THtmlAreaWriter::pageName(c.name), c.page);
    }
}

// A name the file system would refuse is cut to 191 bytes and told apart by 8 hex digits of a
// hash of the whole name: the same every run, different for names that differ after the cut.
TEST(THtmlAreaWriterPageName, LongNamesAreCutAndTaggedByTheirHash) {
    // 200 bytes is the longest name that stays whole; the 201 bytes further down are the shortest
    // that get cut.
    const std::string fits(200, 'A');
    EXPECT_EQ(THtmlAreaWriter::pageName(fits), fits);
    // The last of 4001 bytes lies far behind the cut at 191, so the "X" and "Y" names can differ
    // in their pages through the hash alone.
    const std::string longName = std::string(4000, 'B') + "X";
    const std::string page = THtmlAreaWriter::pageName(longName);
    ASSERT_EQ(page.size(), 200u);
    EXPECT_EQ(page.substr(0, 192), std::string(191, 'B') + "-");
    // The digits start at 192, after 191 bytes of the name and the '-', and run to the end of the
    // page name.
    EXPECT_TRUE(page.find_first_not_of("0123456789abcdef", 192) == std::string::npos) << page;
    EXPECT_EQ(THtmlAreaWriter::pageName(longName), page);
    EXPECT_NE(THtmlAreaWriter::pageName(std::string(4000, 'B') + "Y"), page);
    EXPECT_EQ(THtmlAreaWriter::pageName(std::string(201, 'C')).size(), 200u);
    // Its own characters stay those a page name may hold.
    EXPECT_EQ(THtmlAreaWriter::pageName(".." + std::string(300, '/')).substr(0, 6), "_..___");
}

class THtmlAreaWriterTest : public ::testing::Test {
  protected:
    // 'H' is the head, 'L' a row with a link, 'O' a row without one and 'T' the trailer. %L%, %N%,
    // %R% and %P% show the section's name, description, count and size, and they stand in both 'H'
    // and 'T' so that the two can be compared.
    void SetUp() override {
        fFormat.insert('H', "<h1>%L%</h1><p>%N% %R% %P%</p>");
        fFormat.insert('L', "<li><a href=\"%5%\">%B%</a> %D% (%J%, %F%)</li>");
        fFormat.insert('O', "<li>%B% %D%</li>");
        fFormat.insert('T', "<p>%L% %N% %R% %P%</p>");
        fFormat.setHtmlEscaping(true);
    }

    TTempDir fDir;
    // A fresh host per test: a run of its own, no output claimed yet.
    THostFs fHost;
    TFormattedOutput fFormat;
};

TEST_F(THtmlAreaWriterTest, TrailerShowsThePageOwnValues) {
    {
        // The markup characters in the description show that section values are escaped in the
        // head and again in the trailer.
        THtmlAreaWriter top(fHost, fDir / "allfiles.html", "All Files", "All Files of <BBS>",
                            fFormat);
        EXPECT_EQ(top.division(), "All Files");
        EXPECT_TRUE(top.open(3, 10));
        top.writeEntry("A", "A.html", "Area & a", 1, 2);
        {
            // A division page below replaces every section value while it is written.
            THtmlAreaWriter division(fHost, fDir / "B.html", "B", "Division B", fFormat);
            EXPECT_TRUE(division.open(2, 8));
            division.writeEntry("B.X", "B.X.html", "", 1, 4);
            EXPECT_EQ(division.finish(), TOutputFile::REPLACED);
        }
        // A row needs nothing restored after the division page, since writeEntry() sets all the
        // entry values itself. The section values come back in finish().
        top.writeEntry("B", "B.html", "Division B", 2, 8);
        // The empty link selects the 'O' line, which shows neither count nor size.
        top.writeEntry("Loose", "", "no link", 0, 0);
        EXPECT_EQ(top.finish(), TOutputFile::REPLACED);
    }
    EXPECT_EQ(fDir.read("allfiles.html"),
              "<h1>All Files</h1><p>All Files of &lt;BBS&gt; 3 10K</p>\r\n"
              "<li><a href=\"A.html\">A</a> Area &amp; a (1, 2K)</li>\r\n"
              "<li><a href=\"B.html\">B</a> Division B (2, 8K)</li>\r\n"
              "<li>Loose no link</li>\r\n"
              "<p>All Files All Files of &lt;BBS&gt; 3 10K</p>\r\n");
    // The empty description of B.X comes out as three blanks, between the two blanks that the
    // template itself has there.
    EXPECT_EQ(fDir.read("B.html"),
              "<h1>B</h1><p>Division B 2 8K</p>\r\n"
              "<li><a href=\"B.X.html\">B.X</a>     (1, 4K)</li>\r\n"
              "<p>B Division B 2 8K</p>\r\n");
}

// Without a 'T' line the trailer adds nothing, not even an empty line, and finish() still puts the
// page in place.
TEST_F(THtmlAreaWriterTest, PageWithoutTrailerEndsWithItsLastRow) {
    TFormattedOutput format;
    format.insert('H', "%L%");
    format.insert('L', "%B%");
    {
        THtmlAreaWriter page(fHost, fDir / "p.html", "P", "", format);
        page.open(0, 0);
        page.writeEntry("row", "row.html", "", 0, 0);
        EXPECT_EQ(page.finish(), TOutputFile::REPLACED);
    }
    EXPECT_EQ(fDir.read("p.html"), "P\r\nrow\r\n");
}

// A page that is not finished (the run stopped) leaves the old page as it was.
TEST_F(THtmlAreaWriterTest, UnfinishedPageKeepsTheOldOne) {
    // The inner block ends before the file is read, so the destructor has already dropped the new
    // page.
    fDir.write("p.html", "yesterday");
    {
        THtmlAreaWriter page(fHost, fDir / "p.html", "P", "", fFormat);
        page.open(1, 1);
        page.writeEntry("row", "row.html", "", 0, 0);
    }
    EXPECT_EQ(fDir.read("p.html"), "yesterday");
}

TEST_F(THtmlAreaWriterTest, UnusablePageWritesNothing) {
    // The optional lets the test destroy the page before it looks at the disk. The page is built
    // in place because it cannot be copied.
    std::optional<THtmlAreaWriter> page;
    page.emplace(fHost, fDir / "missing/folder/x.html", "X", "desc", fFormat);
    EXPECT_FALSE(page->usable());
    EXPECT_FALSE(page->open(1, 1));
    page->writeEntry("a", "a.html", "", 0, 0);
    EXPECT_EQ(page->finish(), TOutputFile::FAILED);
    page.reset();
    // Neither the failed open nor the destructor may leave a file at the path.
    TFileStatus status;
    EXPECT_FALSE(fHost.status(fDir / "missing/folder/x.html", &status));
}

}  // namespace
