/*
 * These tests hand small catalogues to TFileList and compare its entries, totals and progress text
 * with expected values. A catalogue goes in from memory through parse(), or as a real file in a
 * temporary directory through read() and readFile(); shape() then flattens the resulting list to
 * strings that can be compared. The constructor looks the files up while it reads, so a test
 * creates them on disk before it makes the list. File times are set relative to the fixed kRun,
 * which keeps the results independent of the clock.
 */
#include "files/TFileList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

constexpr time_t kDay = 86400;
constexpr time_t kRun = 1000000000;  // 2001-09-09 01:46:40 UTC
constexpr time_t kWeek = 7 * kDay;

using S = TAreaSort;

// How a test reads: the options of a run (its time kRun, new files those of a week) and the
// area's file order.
struct TReadOptions {
    // The values are matched to the fields of TOptions by position. runTime and recent have the
    // same type, so swapping those two fields there would still compile and quietly change which
    // files count as new.
    TFileList::TOptions list = {0, false, kRun, kWeek, ' ', 31, false};
    TAreaSort sort;
};

std::string blanks(size_t count) { return std::string(count, ' '); }

// "name|desc" per entry; a comment entry shows as "|desc".
std::vector<std::string> shape(const TFileList& list) {
    // A description of several lines shows its LF separators, so a file with one continuation line
    // gives "A.ZIP|x\nmore" as a single element.
    std::vector<std::string> out;
    for (const TFileEntry& entry : list) {
        // The texts are views into the list. Copying them into strings lets the result outlive a
        // temporary list, as in shape(read(catalogue, options)).
        out.push_back(std::string(entry.name()) + "|" + std::string(entry.desc()));
    }
    return out;
}

class TFileListTest : public ::testing::Test {
  protected:
    // The trailing slash is needed because callers append the catalogue's name directly.
    std::string area() const { return fDir.path() + "/area/"; }

    // Parses `catalogue` from memory, looking nothing up (every file is not found), progress
    // into fProgress.
    TFileList parse(std::string_view catalogue, const TReadOptions& o = {}) {
        // Tests call this in loops, so the text of the previous reading has to go first, or the
        // progress comparisons would see both.
        fProgress.str("");
        return TFileList::fromText(catalogue, nullptr, o.list, o.sort, &fReporter);
    }
    // Writes `catalogue` as the area's FILES.BBS and reads it, progress into fProgress.
    TFileList read(std::string_view catalogue, const TReadOptions& o = {}) {
        fDir.write("area/FILES.BBS", catalogue);
        return readFile(area() + "FILES.BBS", o);
    }
    TFileList readFile(const std::string& fbbs, const TReadOptions& o = {}) {
        THostFs host;  // a host of its own: no listing of earlier reads in the same test
        // The folder ends with this function while the returned list lives on; the list keeps its
        // own texts and file data and has no further need of it.
        TAreaFolder folder(host, area());
        fProgress.str("");
        return TFileList(folder, fbbs, o.list, o.sort, &fReporter);
    }

    TTempDir fDir;
    // Members are built in the order of their declaration, so this stream has to stand before the
    // reporter that is constructed with it.
    std::ostringstream fProgress;
    // A console that is a terminal: the line counter goes to fProgress.
    TReporter fReporter{std::cerr, fProgress, false, true};
};

// Each row is one catalogue with its expected entries; rows that leave out the last two values use
// a blank tag and indent 31. Literals are split after \x80 and \x1a where a letter from a to f
// follows, since a hex escape would swallow it. The rows with NUL bytes give explicit lengths,
// because a string built from a plain literal would end at the first NUL.
TEST_F(TFileListTest, LineGrammar) {
    const std::string cont31 = blanks(31);
    const struct {
        const char* what;
        std::string catalogue;
        std::vector<std::string> entries;
        char tagChar = ' ';
        long bbsIndent = 31;
    } cases[] = {
        {"name and description", "FILE.ZIP Some text\r\n", {"FILE.ZIP|Some text"}},
        {"blanks before the description, trailing blanks kept",
         "FILE.ZIP     Some text  \n",
         {"FILE.ZIP|Some text  "}},
        {"name alone", "FILE.ZIP", {"FILE.ZIP|"}},
        {"name and blanks only", "FILE.ZIP    \r\n", {"FILE.ZIP|"}},
        {"options word skipped", "FILE.ZIP /b Text here", {"FILE.ZIP|Text here"}},
        {"options word and many blanks", "FILE.ZIP   /b/t    Text", {"FILE.ZIP|Text"}},
        {"options word alone is the description", "FILE.ZIP /b", {"FILE.ZIP|/b"}},
        {"options word with only blanks after", "FILE.ZIP /b   ", {"FILE.ZIP|"}},
        {"slash later in the text", "FILE.ZIP Text /b x", {"FILE.ZIP|Text /b x"}},
        {"download counter is text", "A.ZIP    [0]  Game", {"A.ZIP|[0]  Game"}},
        {"first bytes of file lines",
         "_a 1\n&b 2\n$c 3\n!d 4\n#e 5\n9f 6\nzg 7\n",
         {"_a|1", "&b|2", "$c|3", "!d|4", "#e|5", "9f|6", "zg|7"}},
        {"first bytes of comment lines",
         "-a 1\n.b 2\n*c 3\n[d 4\n\x80"
         "e 5\n f 6\n",
         {"|-a 1", "|.b 2", "|*c 3", "|[d 4",
          "|\x80"
          "e 5",
          "| f 6"}},
        {"empty line is a comment", "A.ZIP x\n\nB.ZIP y\n", {"A.ZIP|x", "|", "B.ZIP|y"}},
        {"continuation at the indent",
         "A.ZIP x\n" + cont31 + "more  \n" + cont31 + "| end",
         {"A.ZIP|x\nmore  \n| end"}},
        {"deeper indentation keeps the extra blanks",
         "A.ZIP x\n" + blanks(34) + "more",
         {"A.ZIP|x\n   more"}},
        {"line of blanks only", "A.ZIP x\n" + blanks(35), {"A.ZIP|x\n    "}},
        {"one blank short is a comment that ends the entry",
         "A.ZIP x\n" + blanks(30) + "more\n" + cont31 + "orphan",
         {"A.ZIP|x", "|" + blanks(30) + "more", "|" + cont31 + "orphan"}},
        {"continuation without a file is a comment",
         cont31 + "lonely\nA.ZIP x",
         {"|" + cont31 + "lonely", "A.ZIP|x"}},
        {"short blank line is a comment", "A.ZIP x\n \n", {"A.ZIP|x", "| "}},
        {"tab counts as one position",
         "A.ZIP\tx\n\t" + blanks(30) + "more\n\t\tcomment",
         {"A.ZIP|x\nmore", "|  comment"}},
        {"tag continues", "A.ZIP x\n+  more\n+ y\n+ \n", {"A.ZIP|x\nmore\n", "|+ "}, '+', 3},
        {"tag on a short line is a comment",
         "A.ZIP x\n+x\n+  more",
         {"A.ZIP|x", "|+x", "|+  more"},
         '+',
         3},
        {"with a tag, indentation alone is a comment",
         "A.ZIP x\n" + cont31 + "more",
         {"A.ZIP|x", "|" + cont31 + "more"},
         '+',
         3},
        {"indent 0 continues every other line",
         "A.ZIP x\n\n-dash\n more\n",
         {"A.ZIP|x\n\n-dash\n more"},
         ' ',
         0},
        {"negative indent is indent 0", "A.ZIP x\n-dash", {"A.ZIP|x\n-dash"}, ' ', -5},
        {"CR without LF stays in the line", "A.ZIP one\rB.ZIP two\r\n", {"A.ZIP|one\rB.ZIP two"}},
        {"LF CR: the CR starts the next line", "A.ZIP one\n\rx\n", {"A.ZIP|one", "|\rx"}},
        {"NUL bytes are bytes",
         std::string("A\0B x\0y\n\0\n", 10),
         {std::string("A\0B|x\0y", 7), std::string("|\0", 2)}},
        {"^Z ends the catalogue", "A.ZIP x\r\n\x1a\r\nB.ZIP y\r\n", {"A.ZIP|x"}},
        {"^Z inside a line ends it", "A.ZIP x\r\nB.ZIP y\x1azzz", {"A.ZIP|x", "B.ZIP|y"}},
        {"^Z first gives nothing",
         "\x1a"
         "A.ZIP x",
         {}},
        {"empty catalogue", "", {}},
        {"line break only", "\r\n", {"|"}},
        {"long line", "A.ZIP " + std::string(100000, 'x'), {"A.ZIP|" + std::string(100000, 'x')}},
    };
    // A comment line also closes the pending file. With indent 31, a line of 30 blanks and "more"
    // is a comment, and the properly indented line after it then has no file to extend and becomes
    // a comment too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TReadOptions options;
        // With tag '+' and indent 3, "+  more" adds "more", and "+ y" is just long enough but has
        // nothing from position 3 on, so it adds an empty line. "+ " has only two bytes and
        // becomes a comment.
        options.list.tagChar = c.tagChar;
        // The indent is signed so that a row can pass -5, which has to act like 0. At indent 0
        // even an empty line is long enough to continue a description, but a line that starts like
        // a file line still opens a new entry.
        options.list.indent = c.bbsIndent;
        const TFileList list = parse(c.catalogue, options);
        EXPECT_EQ(shape(list), c.entries);
        EXPECT_EQ(list.empty(), c.entries.empty());
        EXPECT_EQ(list.size(), c.entries.size());
    }
}

TEST_F(TFileListTest, ProgressEveryTenLinesAndAtTheEnd) {
    const struct {
        int lines;
        const char* progress;
    } cases[] = {
        {0, "Line 0\r"},
        {3, "Line 3\r"},
        {20, "Line 10\rLine 20\rLine 20\r"},
        {25, "Line 10\rLine 20\rLine 25\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string catalogue;
        for (int i = 0; i < c.lines; ++i) catalogue += "F" + std::to_string(i) + ".ZIP x\r\n";
        parse(catalogue);
        EXPECT_EQ(fProgress.str(), c.progress);
    }
}

TEST_F(TFileListTest, SkipLinesIgnoresTopLinesButCountsThem) {
    TReadOptions options;
    options.list.skipLines = 2;
    // The first two lines would be file entries if they were not skipped. Since they are, the
    // indented third line finds no pending file and is kept whole as a comment.
    std::string catalogue = "HEADER.ZIP looks like a file\nALSO.ZIP skipped\n" + blanks(31) +
                            "orphan continuation\nA.ZIP x\n";
    for (int i = 0; i < 6; ++i) catalogue += "; filler\n";
    const TFileList list = read(catalogue, options);
    // The catalogue has ten lines: two skipped, the orphan, A.ZIP and six fillers, which leaves
    // eight entries. The line counter still reaches 10.
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.begin()->desc(), blanks(31) + "orphan continuation");
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_EQ(fProgress.str(), "Line 10\rLine 10\r");

    options.list.skipLines = 100;
    EXPECT_TRUE(read(catalogue, options).empty());
    // A negative count skips nothing, so HEADER.ZIP, ALSO.ZIP and A.ZIP are all files and the
    // indented line now extends ALSO.ZIP.
    options.list.skipLines = -1;
    EXPECT_EQ(read(catalogue, options).getCount(), 3);
}

TEST_F(TFileListTest, UnreadableCatalogueGivesEmptyListAndNoOutput) {
    fDir.mkdir("area/FILES.BBS.D");
    const std::string missing = area() + "NOFILES.BBS";
    const std::string directory = area() + "FILES.BBS.D";
    for (const std::string& fbbs : {missing, directory}) {
        SCOPED_TRACE(fbbs);
        const TFileList list = readFile(fbbs);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.getCount(), 0);
        EXPECT_EQ(list.getSize(), 0u);
        EXPECT_EQ(list.getNewestFile(), nullptr);
        EXPECT_EQ(fProgress.str(), "");
    }
}

TEST_F(TFileListTest, UnreadableFileGivesEmptyList) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string fbbs = fDir.write("area/FILES.BBS", "A.ZIP x\n");
    ::chmod(fbbs.c_str(), 0);
    // readFile() is used because read() would first try to write the catalogue whose permissions
    // were just taken away.
    EXPECT_TRUE(readFile(fbbs).empty());
    EXPECT_EQ(fProgress.str(), "");
}

TEST_F(TFileListTest, CatalogueAndFilesAreFoundWithoutRegardToCase) {
    fDir.write("Area/files.bbs", "PKZ204G.EXE PKZIP\r\nreadme.1st Read me\r\n");
    fDir.writeSized("Area/pkz204g.exe", 300, kRun);
    fDir.writeSized("Area/README.1ST", 20, kRun);
    THostFs host;
    // The path uses backslashes and AREA where the disk has Area, so separators and case both have
    // to be resolved for the directory as well as for the names in it.
    TAreaFolder folder(host, fDir.path() + "\\AREA\\");
    const TFileList list(folder, fDir.path() + "\\AREA\\FILES.BBS", TReadOptions().list,
                         TAreaSort());
    // Entries keep the catalogue's spelling: readme.1st stays in lower case although the disk has
    // README.1ST.
    ASSERT_EQ(shape(list), (std::vector<std::string>{"PKZ204G.EXE|PKZIP", "readme.1st|Read me"}));
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getSize(), 320u);
    for (const TFileEntry& entry : list) EXPECT_TRUE(entry.available()) << entry.name();
}

TEST_F(TFileListTest, TotalsNewFilesAndNewest) {
    fDir.writeSized("area/a.zip", 100, kRun - kWeek);       // exactly at the limit: new
    fDir.writeSized("area/b.zip", 200, kRun - kWeek - 1);   // one second older: not new
    fDir.writeSized("area/c.zip", 0, kRun + 3600);          // dated in the future: new
    fDir.writeSized("area/d.zip", 4000, kRun - 30 * kDay);  // old
    const TFileList list = read(
        "; header comment\r\n"
        "a.zip A\r\n"
        "b.zip B\r\n" +
        blanks(31) +
        "more B\r\n"
        "gone.zip not uploaded\r\n"
        "c.zip C\r\n"
        "d.zip D\r\n");
    // The header comment and five file lines make six entries; the indented line belongs to b.zip
    // and adds none.
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(list.getCount(), 5);  // the missing file counts, the comment does not
    // 100 + 200 + 0 + 4000; gone.zip adds to the count but has no size to add.
    EXPECT_EQ(list.getSize(), 4300u);
    EXPECT_EQ(list.getNewCount(), 2);
    // a.zip and c.zip are the new ones, and c.zip is empty, so the sum stays at 100 while the
    // count is 2.
    EXPECT_EQ(list.getNewSize(), 100u);
    ASSERT_NE(list.getNewestFile(), nullptr);
    EXPECT_EQ(list.getNewestFile()->name(), "c.zip");
    for (const TFileEntry& entry : list) {
        // Comment entries have an empty name and must not be available either, hence the second
        // condition.
        EXPECT_EQ(entry.available(), entry.name() != "gone.zip" && !entry.name().empty())
            << entry.name();
    }
}

// The newest file is a file that was found: the first one found, until one strictly later
// comes. A comment line or a file not found never is, whatever its time.
TEST_F(TFileListTest, NewestFileRules) {
    fDir.writeSized("area/old.zip", 1, kRun - 10 * kDay);
    fDir.writeSized("area/x.zip", 1, kRun - kDay);
    fDir.writeSized("area/y.zip", 1, kRun - kDay);
    // Its time equals the default time of a file record, so only the found flag tells this file
    // from a missing one.
    fDir.writeSized("area/epoch.zip", 0, 0);
    const struct {
        const char* what;
        const char* catalogue;
        const char* newest;  // null: no newest file
    } cases[] = {
        {"first file taken, later one replaces it", "gone.zip\nold.zip\nx.zip\n", "x.zip"},
        {"first of equal times", "x.zip\ny.zip\nold.zip\n", "x.zip"},
        {"a missing file never is the newest", "gone.zip\n", nullptr},
        {"after a comment the first file found", "; c\ngone.zip\nold.zip\n", "old.zip"},
        {"a file found at time 0 is a file", "epoch.zip\ngone.zip\n", "epoch.zip"},
        {"comments only", "; one\n; two\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The files stay on disk for all rows while FILES.BBS is rewritten for each, so the
        // catalogue alone decides which of them are considered.
        const TFileList list = read(c.catalogue);
        if (c.newest == nullptr) {
            EXPECT_EQ(list.getNewestFile(), nullptr);
        } else {
            ASSERT_NE(list.getNewestFile(), nullptr);
            EXPECT_EQ(list.getNewestFile()->name(), c.newest);
        }
    }
}

// Comment lines and files not found are never new, however far back the new-file age reaches
// (a file found at time 0 is as new as its age says).
TEST_F(TFileListTest, OnlyFoundFilesAreNew) {
    fDir.writeSized("area/epoch.zip", 5, 0);
    fDir.writeSized("area/fresh.zip", 7, kRun - kDay);
    fDir.write("area/FILES.BBS", "; comment\nepoch.zip E\ngone.zip G\nfresh.zip F\n");
    THostFs host;
    TAreaFolder folder(host, area());
    // That is 2,592,000,000 seconds, more than kRun, so the limit lies before time 0. By age
    // alone, a missing file or a comment with time 0 would pass as new.
    const time_t allTime = time_t{30000} * kDay;  // /D30000
    TReadOptions options;
    options.list.recent = allTime;
    const TFileList list(folder, area() + "FILES.BBS", options.list, TAreaSort());
    EXPECT_EQ(list.getNewCount(), 2);
    EXPECT_EQ(list.getNewSize(), 12u);
    std::vector<std::string> fresh;
    for (const TFileEntry& entry : list) {
        if (entry.isNew()) fresh.emplace_back(entry.name());
    }
    EXPECT_EQ(fresh, (std::vector<std::string>{"epoch.zip", "fresh.zip"}));
}

TEST_F(TFileListTest, SortKeysAndDirections) {
    fDir.writeSized("area/b.zip", 1, kRun - 2 * kDay);
    fDir.writeSized("area/a.zip", 1, kRun - kDay);
    // The 60 seconds show that sorting by date compares full times, not days: c.zip has to land on
    // the later side of b.zip.
    fDir.writeSized("area/c.zip", 1, kRun - 2 * kDay + 60);  // same day as b.zip, later
    const std::string catalogue =
        "; top\nb.zip B\n" + blanks(31) + "b more\na.zip A\n; mid\nc.zip C\ngone.zip G\n";
    // SortDescending puts comments first in catalogue order, then files from a to z or from oldest
    // to newest, with the missing file at time 0 as the oldest. SortAscending is the exact
    // reverse, comments included. Without a sort key the direction has no effect.
    const struct {
        TAreaSort sort;
        std::vector<std::string> order;
    } cases[] = {
        {S(S::NoSorting, S::SortAscending),
         {"|; top", "b.zip|B\nb more", "a.zip|A", "|; mid", "c.zip|C", "gone.zip|G"}},
        {S(S::NoSorting, S::SortDescending),
         {"|; top", "b.zip|B\nb more", "a.zip|A", "|; mid", "c.zip|C", "gone.zip|G"}},
        {S(S::SortByFile, S::SortDescending),
         {"|; top", "|; mid", "a.zip|A", "b.zip|B\nb more", "c.zip|C", "gone.zip|G"}},
        {S(S::SortByFile, S::SortAscending),
         {"gone.zip|G", "c.zip|C", "b.zip|B\nb more", "a.zip|A", "|; mid", "|; top"}},
        {S(S::SortByDate, S::SortDescending),
         {"|; top", "|; mid", "gone.zip|G", "b.zip|B\nb more", "c.zip|C", "a.zip|A"}},
        {S(S::SortByDate, S::SortAscending),
         {"a.zip|A", "c.zip|C", "b.zip|B\nb more", "gone.zip|G", "|; mid", "|; top"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sort.getSortKey()) + "/" +
                     std::to_string(c.sort.getSortOrder()));
        TReadOptions options;
        options.sort = c.sort;
        const TFileList list = read(catalogue, options);
        EXPECT_EQ(shape(list), c.order);
        for (const TFileEntry& entry : list) EXPECT_EQ(entry.sort(), c.sort);
        ASSERT_NE(list.getNewestFile(), nullptr);
        // The newest file comes from the times, not from the place in the list, so it is the same
        // for every order.
        EXPECT_EQ(list.getNewestFile()->name(), "a.zip");
    }
}

TEST_F(TFileListTest, EqualNamesKeepCatalogueOrderOrItsReverse) {
    std::string catalogue;
    // The entries differ only in their descriptions, which number them by their place in the
    // catalogue.
    for (int i = 0; i < 40; ++i) catalogue += "SAME.ZIP " + std::to_string(i) + "\n";
    for (const auto order : {S::SortDescending, S::SortAscending}) {
        SCOPED_TRACE(order);
        TReadOptions options;
        options.sort = S(S::SortByFile, order);
        const TFileList list = read(catalogue, options);
        // Ties follow the reversal too: SortDescending has to give 0 up to 39, SortAscending 39
        // down to 0.
        int expected = order == S::SortDescending ? 0 : 39;
        for (const TFileEntry& entry : list) {
            EXPECT_EQ(entry.desc(), std::to_string(expected));
            expected += order == S::SortDescending ? 1 : -1;
        }
    }
}

TEST_F(TFileListTest, PurgeSizeAppliesToTheFileLineOnly) {
    fDir.writeSized("area/f.zip", 12345, kRun);
    TReadOptions options;
    options.list.purgeSize = true;
    // The figure goes together with the blanks after it, so "12345  Archive" becomes "Archive".
    // g.zip is not on disk and still loses its "0", so the removal does not depend on finding the
    // file.
    const std::string catalogue =
        "f.zip 12345  Archive\n" + blanks(31) + "12345 more\n; 12345 comment\ng.zip 0 bytes\n";
    EXPECT_EQ(
        shape(read(catalogue, options)),
        (std::vector<std::string>{"f.zip|Archive\n12345 more", "|; 12345 comment", "g.zip|bytes"}));
    options.list.purgeSize = false;
    EXPECT_EQ(read(catalogue, options).begin()->desc(), "12345  Archive\n12345 more");
}

TEST_F(TFileListTest, RefusedNamesCountAsNotFound) {
    // This file lies outside the area but exists, as does inner.zip in a subfolder. A lookup that
    // followed the path in the name would succeed and show up as 50 or 60 bytes in the sum.
    fDir.writeSized("secret.txt", 50, kRun);
    fDir.writeSized("area/sub/inner.zip", 60, kRun);
    // The name matches docs.dir apart from its case, but it is a directory, and a directory does
    // not count as a found file.
    fDir.mkdir("area/DOCS.DIR");
    const TFileList list = read(
        "X\\..\\..\\secret.txt escape\n"
        "X/../../secret.txt escape\n"
        "sub/inner.zip into a folder\n"
        "C:secret.txt drive\n"
        "docs.dir a directory\n");
    EXPECT_EQ(list.getCount(), 5);
    EXPECT_EQ(list.getSize(), 0u);
    for (const TFileEntry& entry : list) EXPECT_FALSE(entry.available()) << entry.name();
}

TEST_F(TFileListTest, FromTextReadsLikeAFile) {
    fDir.writeSized("area/a.zip", 10, kRun);
    const std::string catalogue = "; c\r\na.zip A\r\n" + blanks(31) + "more\r\n\x1a; after";
    const TFileList fromFile = read(catalogue);
    std::ostringstream progress;
    // This reading gets a stream of its own, so fProgress still holds the text from read() and the
    // two can be compared.
    TReporter reporter(std::cerr, progress, false, true);
    THostFs host;
    TAreaFolder folder(host, area());
    const TFileList fromText =
        TFileList::fromText(catalogue, &folder, TReadOptions().list, TAreaSort(), &reporter);
    EXPECT_EQ(shape(fromText), shape(fromFile));
    EXPECT_EQ(fromText.getSize(), 10u);
    EXPECT_EQ(progress.str(), fProgress.str());
    // The comment, the file line and its continuation are counted; the text after ^Z is not.
    EXPECT_EQ(progress.str(), "Line 3\r");
}

}  // namespace
