/*
 * Renders small catalogues through TWriteArea into string streams and compares the result with
 * literal text, so padding, rounding, line ends and escaping are checked byte for byte. The
 * fixture puts two files of known size and date into a temporary folder; a catalogue text is
 * matched against that folder to give a TFileList, which a writer then turns into sections using a
 * template built in the test. Run times are fixed constants, so whether a file counts as new does
 * not depend on the clock. The last test compares fingerprints instead of rendered text.
 */
#include "output/TWriteArea.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

// Noon UTC, so that the local dates agree in every time zone of the test machines.
constexpr time_t k5Mar1999 = 920635200;
constexpr time_t k7Nov1998 = 910440000;
// The usual run time: the file of 5 March is then 5 days old and new within a week, while the one
// of 7 November is 123 days old and is not.
constexpr time_t k10Mar1999 = 921067200;
constexpr time_t kWeek = 7 * 86400;

// One line for each case: a comment, a new file, an old file, and a name that SetUp does not
// create, so that it has neither size nor date. The fingerprint test skips the first line by its
// length, 13 characters with CR LF, so a change to that line must be made there too.
const char* const kCatalogue =
    "; Utilities\r\n"
    "PKZ204G.EXE Zip tool\r\n"
    "OLD.ZIP Old stuff\r\n"
    "MISSING.TXT Gone\r\n";

class TWriteAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fDir.writeSized("PKZ204G.EXE", 206000, k5Mar1999);
        fDir.writeSized("OLD.ZIP", 1, k7Nov1998);
        fArea.fName = "UTIL";
        fArea.fInfo = "Utilities & more";
        fArea.fPriv = "Normal";
        fArea.fPath = "C:\\FILES\\UTIL\\";
    }

    // The area folder of the files, opened afresh for each catalogue read; it stays open until
    // the end of the test.
    TAreaFolder* folder() {
        // A TAreaFolder reads its listing once and keeps it, so a test must write its extra files
        // before it calls this. The vector holds pointers, so earlier folders stay at their
        // address when it grows.
        fFolders.push_back(std::make_unique<TAreaFolder>(fHost, fDir.path() + "/"));
        return fFolders.back().get();
    }

    // A catalogue read at `runTime`, new files those of a week.
    static TFileList::TOptions options(time_t runTime) {
        TFileList::TOptions o;
        o.runTime = runTime;
        o.recent = kWeek;
        return o;
    }

    TFileList list(const std::string& catalogue) {
        return TFileList::fromText(catalogue, folder(), options(k10Mar1999), TAreaSort());
    }

    // The letters select header (H), file line (L), comment line (O) and trailer (T). A repeated
    // letter sets a column width that includes the percent signs: %GGGGGGG% is nine wide, so
    // 5.03.99 gets two blanks in front. An empty value still fills its placeholder, three blanks
    // for %T%.
    static TFormattedOutput textTemplate() {
        TFormattedOutput format;
        format.insert('H', "== %L% / %N% / %T% / %R% files %P% latest %V% in %5%");
        format.insert('L', "%bbbbbbbbbbb% %EEEEEEEEEE% %GGGGGGG%%2% %D%");
        format.insert('O', "%D%");
        format.insert('T', "-- %R% files %P% latest %V%");
        return format;
    }

    // The order of these members matters: they are destroyed from last to first, so the folders,
    // which hold a reference to the host, go before it, and the directory object goes last.
    TTempDir fDir;
    THostFs fHost;
    std::vector<std::unique_ptr<TAreaFolder>> fFolders;
    TArea fArea;
};

TEST_F(TWriteAreaTest, AllFilesAndNewFilesSections) {
    TFormattedOutput format = textTemplate();
    std::ostringstream all;
    std::ostringstream fresh;
    TWriteArea writer(all, &fresh, "*", true, 20, TWriteArea::STYLE_TEXT, format);
    writer.writeArea(fArea, list(kCatalogue));
    EXPECT_EQ(all.str(),
              "== UTIL / Utilities & more / Normal / 3 files 202K latest PKZ204G.EXE in "
              "C:\\FILES\\UTIL\\\r\n"
              "\r\n"
              "; Utilities\r\n"
              "PKZ204G.EXE           202K   5.03.99* Zip tool\r\n"
              "OLD.ZIP                 1K   7.11.98  Old stuff\r\n"
              "MISSING.TXT      <unknown>            Gone\r\n"
              "-- 3 files 202K latest PKZ204G.EXE\r\n");
    // The new-files section has its own totals, and the comment line is left out along with the
    // old and missing files.
    EXPECT_EQ(fresh.str(),
              "== UTIL / Utilities & more / Normal / 1 files 202K latest PKZ204G.EXE in "
              "C:\\FILES\\UTIL\\\r\n"
              "\r\n"
              "PKZ204G.EXE           202K   5.03.99* Zip tool\r\n"
              "-- 1 files 202K latest PKZ204G.EXE\r\n");
    EXPECT_EQ(&writer.allfilesFile(), &all);
    EXPECT_EQ(writer.newfilesFile(), &fresh);
}

TEST_F(TWriteAreaTest, BytesAndNoNewFiles) {
    TFormattedOutput format = textTemplate();
    std::ostringstream all;
    std::ostringstream fresh;
    TWriteArea writer(all, &fresh, "*", false, 20, TWriteArea::STYLE_TEXT, format);
    fArea.fPriv.clear();
    writer.writeArea(fArea, list("OLD.ZIP\r\n"));
    EXPECT_EQ(all.str(),
              "== UTIL / Utilities & more /     / 1 files 1 latest OLD.ZIP in C:\\FILES\\UTIL\\\r\n"
              "\r\n"
              "OLD.ZIP                  1   7.11.98     \r\n"
              "-- 1 files 1 latest OLD.ZIP\r\n");
    // Without a new file not even the header and trailer are written.
    EXPECT_EQ(fresh.str(), "");
}

TEST_F(TWriteAreaTest, OnlyCommentsHaveNoNewestFile) {
    TFormattedOutput format = textTemplate();
    // A value left in the template by earlier use must not show up: with no file in the list, the
    // newest-file field has to come out blank in both header and trailer.
    format.setParam(TFormattedOutput::SECTION_LATEST, "stale");
    std::ostringstream all;
    TWriteArea writer(all, nullptr, "", false, 20, TWriteArea::STYLE_TEXT, format);
    writer.writeArea(fArea, list("-- just a comment\r\n"));
    EXPECT_EQ(all.str(),
              "== UTIL / Utilities & more / Normal / 0 files 0 latest     in C:\\FILES\\UTIL\\\r\n"
              "\r\n"
              "-- just a comment\r\n"
              "-- 0 files 0 latest    \r\n");
    EXPECT_EQ(writer.newfilesFile(), nullptr);
}

TEST_F(TWriteAreaTest, NothingWithEmptyTemplateOrUnusableNewStream) {
    TFormattedOutput empty;
    std::ostringstream all;
    TWriteArea quiet(all, nullptr, "*", true, 20, TWriteArea::STYLE_TEXT, empty);
    quiet.writeArea(fArea, list(kCatalogue));
    // The second writer below gets this same stream, so it must be empty here for the later check
    // to show that the second writer wrote something.
    EXPECT_EQ(all.str(), "");

    // A new-files stream that is not usable when the writer is built gets nothing, not even
    // after it recovers.
    TFormattedOutput format = textTemplate();
    std::ostringstream fresh;
    fresh.setstate(std::ios::failbit);
    TWriteArea writer(all, &fresh, "*", true, 20, TWriteArea::STYLE_TEXT, format);
    fresh.clear();
    writer.writeArea(fArea, list(kCatalogue));
    EXPECT_NE(all.str(), "");
    EXPECT_EQ(fresh.str().find("PKZ204G.EXE           202K"), std::string::npos);
}

// Found by fuzzing FILES.BBS: the new-file test of a line subtracted the file's time from
// the run time, which overflows for a run time from SOURCE_DATE_EPOCH far after a file from
// before 1970.
TEST_F(TWriteAreaTest, RunTimeFarAfterAFileFromBefore1970) {
    // A negative time lies before 1970. Subtracting it from the largest time_t would give a value
    // 1000000000 above what the type can hold.
    fDir.writeSized("ANCIENT.ZIP", 10, -1000000000);
    constexpr time_t kLatest = std::numeric_limits<time_t>::max();
    const TFileList files =
        TFileList::fromText("ANCIENT.ZIP From 1938\r\n", folder(), options(kLatest), TAreaSort());
    TFormattedOutput format = textTemplate();
    std::ostringstream all;
    std::ostringstream fresh;
    TWriteArea writer(all, &fresh, "*", true, 20, TWriteArea::STYLE_TEXT, format);
    writer.writeArea(fArea, files);
    EXPECT_NE(all.str().find("ANCIENT.ZIP"), std::string::npos);
    // A difference that wrapped round would be negative, hence less than a week, and would mark
    // the file as new. The search covers the whole text because neither the template nor the
    // area's values contain an asterisk.
    EXPECT_EQ(all.str().find('*'), std::string::npos);
    EXPECT_EQ(fresh.str(), "");
}

TEST_F(TWriteAreaTest, HtmlPageEscapesEveryValue) {
    TFormattedOutput format;
    format.insert('H', "<h1>%L%</h1><p>%N% %R% %P% %5%</p>");
    format.insert(
        'L', "<tr><td><a href=\"%5%%B%\">%B%</a>%3%</td><td>%F%</td><td>%H%</td><td>%D%</td></tr>");
    format.insert('O', "<tr><td>%D%</td></tr>");
    format.insert('T', "</table>");
    format.setHtmlEscaping(true);
    fArea.fName = "A<B>";
    // This path is only printed. The files are still looked up in the temporary folder, which is
    // why the size and date of PKZ204G.EXE are known here.
    fArea.fPath = "files/a'b/";
    std::ostringstream page;
    TWriteArea writer(page, nullptr, "*", true, 32767, TWriteArea::STYLE_HTML, format);
    writer.writeArea(fArea, list("; <hr>\r\nPKZ204G.EXE <script>alert(1)</script> and more\r\n"
                                 "MISSING.TXT\r\n"));
    EXPECT_EQ(page.str(),
              "<h1>A&lt;B&gt;</h1><p>Utilities &amp; more 2 202K files/a&#39;b/</p>\r\n"
              "\r\n"
              "<tr><td>; &lt;hr&gt;</td></tr>\r\n"
              "<tr><td><a href=\"files/a&#39;b/PKZ204G.EXE\">PKZ204G.EXE</a>*</td><td>202K</td>"
              "<td>05.03.99</td><td>\r\n"
              "      &lt;script&gt;alert(1)&lt;/script&gt; and more</td></tr>\r\n"
              "<tr><td><a href=\"files/a&#39;b/MISSING.TXT\">MISSING.TXT</a> </td>"
              "<td>&lt;unknown&gt;</td><td>   </td><td>\r\n"
              "      </td></tr>\r\n"
              "</table>\r\n");
}

}  // namespace

namespace {

// The fingerprint of an area page changes with anything the page shows, and only with that:
// not with the run's time of day as long as no file changes its new state.
TEST_F(TWriteAreaTest, PageFingerprintFollowsWhatThePageShows) {
    // Each call builds its own template, stream and file list, so nothing carries over from one
    // fingerprint to the next and a difference can only come from the arguments.
    const auto fingerprintOf = [this](const TArea& area, const std::string& catalogue,
                                      time_t runTime, const std::string& marker, bool inKBytes,
                                      const std::string& extraLine) {
        TFormattedOutput format;
        format.insert('H', "<h1>%L%</h1> %N% %T% %R% %P% %V% %X%");
        format.insert('L', "<a href=\"%5%%B%\">%B%</a>%3% %F% %H% %D%");
        if (!extraLine.empty()) format.insert('T', extraLine);
        format.setHtmlEscaping(true);
        format.setParam(TFormattedOutput::BBS_NAME, "Board");
        format.setParam(TFormattedOutput::CREATION_DATE,
                        std::to_string(runTime));  // differs with every run time
        std::ostringstream page;
        TWriteArea writer(page, nullptr, marker, inKBytes, 20, TWriteArea::STYLE_HTML, format);
        return writer.fingerprint(
            area, TFileList::fromText(catalogue, folder(), options(runTime), TAreaSort()));
    };
    const uint64_t base = fingerprintOf(fArea, kCatalogue, k10Mar1999, "*", true, "");
    // One hour later the file is 5 days and 1 hour old and still new, while the creation date
    // parameter has changed; equality therefore shows that neither the run time nor that date
    // counts by itself.
    EXPECT_EQ(fingerprintOf(fArea, kCatalogue, k10Mar1999 + 3600, "*", true, ""), base);

    // Copies of the area, each with one field changed, so that a failure points to that field.
    TArea renamed = fArea;
    renamed.fName = "UTILS";
    TArea described = fArea;
    described.fInfo = "Utilities";
    TArea moved = fArea;
    moved.fPath = "../files/util/";
    TArea guarded = fArea;
    guarded.fPriv = "Sysop";
    // Each row changes one input and is compared with the base, not with the other rows. For the
    // file that became old, the run time is one second past a week after its date, 604801 seconds
    // against a limit of 604800, so its marker goes away.
    const struct {
        const char* change;
        uint64_t fingerprint;
    } changes[] = {
        {"area name", fingerprintOf(renamed, kCatalogue, k10Mar1999, "*", true, "")},
        {"area description", fingerprintOf(described, kCatalogue, k10Mar1999, "*", true, "")},
        {"area path", fingerprintOf(moved, kCatalogue, k10Mar1999, "*", true, "")},
        {"access", fingerprintOf(guarded, kCatalogue, k10Mar1999, "*", true, "")},
        {"a description",
         fingerprintOf(fArea, std::string(kCatalogue) + "                               more\r\n",
                       k10Mar1999, "*", true, "")},
        {"a comment", fingerprintOf(fArea, std::string("; Tools\r\n") + (kCatalogue + 13),
                                    k10Mar1999, "*", true, "")},
        {"file order",
         fingerprintOf(
             fArea,
             "; Utilities\r\nOLD.ZIP Old stuff\r\nPKZ204G.EXE Zip tool\r\nMISSING.TXT Gone\r\n",
             k10Mar1999, "*", true, "")},
        {"a file became old",
         fingerprintOf(fArea, kCatalogue, k5Mar1999 + kWeek + 1, "*", true, "")},
        {"marker", fingerprintOf(fArea, kCatalogue, k10Mar1999, "+", true, "")},
        {"bytes", fingerprintOf(fArea, kCatalogue, k10Mar1999, "*", false, "")},
        {"template", fingerprintOf(fArea, kCatalogue, k10Mar1999, "*", true, "%Z%")},
    };
    for (const auto& c : changes) EXPECT_NE(c.fingerprint, base) << c.change;
}

}  // namespace
