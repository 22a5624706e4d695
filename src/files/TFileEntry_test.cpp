/*
 * Exercises entries against real files in a temporary directory, together with the comparison,
 * size figure and new-file rules. The fixture writes files with fixed times, opens an area folder
 * for an entry and pins the time zone to UTC, so that expected dates do not depend on the machine.
 * Tests of other zones put a further guard on top of the fixture's. Many ordering and equality
 * cases name files that do not exist, which is enough where only names count and gives the zero
 * date where dates count.
 */
#include "files/TFileEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

constexpr time_t kFeb3Noon = 981201600;   // 2001-02-03 12:00:00 UTC
// Same UTC day as kFeb3Noon, but still 2 February in a zone five hours behind.
constexpr time_t kFeb3TwoAm = 981165600;  // 2001-02-03 02:00:00 UTC
// One hour before the year ends in UTC, so a zone ahead of it already has 1 January 2000.
constexpr time_t kDec31Late = 946681200;  // 1999-12-31 23:00:00 UTC

// With SortDescending the operators give the plain "earlier" and "later", without negation.
const TAreaSort kByName(TAreaSort::SortByFile, TAreaSort::SortDescending);

// Sets TZ for the lifetime of the object and puts the old value back.
class TZoneGuard {
  public:
    explicit TZoneGuard(const char* zone) {
        // The value is copied because the pointer from getenv may no longer hold it once setenv
        // has changed the variable.
        if (const char* old = std::getenv("TZ")) fOld = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was not set before is removed again rather than left empty. Nested guards
    // undo their changes in reverse order, each restoring the zone it found.
    ~TZoneGuard() {
        if (fOld) {
            ::setenv("TZ", fOld->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> fOld;
};

class TFileEntryTest : public ::testing::Test {
  protected:
    // The area folder at the board path `boardDir`, opened afresh for each entry as the entry
    // once opened it itself; it stays open until the end of the test.
    TAreaFolder& folder(const std::string& boardDir) {
        // The folders are held by pointer, so references handed out earlier stay valid when the
        // vector grows.
        fFolders.push_back(std::make_unique<TAreaFolder>(fHost, boardDir));
        return *fFolders.back();
    }
    // The area folder as the board writes it: a board path ending in its separator.
    TAreaFolder& area() { return folder(fDir.path() + "/area/"); }

    // Members are destroyed in reverse order, so the folders go before the host they were given,
    // and the directory goes last.
    TTempDir fDir;
    THostFs fHost;
    std::vector<std::unique_ptr<TAreaFolder>> fFolders;
    TZoneGuard fZone{"UTC0"};
};

TEST_F(TFileEntryTest, DefaultEntryIsEmpty) {
    const TFileEntry entry;
    EXPECT_EQ(entry.name(), "");
    EXPECT_EQ(entry.desc(), "");
    EXPECT_EQ(entry.size(), 0u);
    EXPECT_EQ(entry.day() + entry.month() + entry.year(), 0);
    EXPECT_EQ(entry.fileTime(), 0);
    EXPECT_FALSE(entry.available());
    EXPECT_EQ(entry.sort(), TAreaSort(TAreaSort::NoSorting, TAreaSort::SortAscending));
}

TEST_F(TFileEntryTest, FoundFileHasSizeAndLocalDate) {
    fDir.writeSized("area/pkz204g.exe", 1234, kFeb3Noon);
    const TFileEntry entry(area(), "pkz204g.exe", "PKZIP 2.04g", kByName);
    EXPECT_TRUE(entry.available());
    EXPECT_EQ(entry.name(), "pkz204g.exe");
    EXPECT_EQ(entry.desc(), "PKZIP 2.04g");
    EXPECT_EQ(entry.size(), 1234u);
    EXPECT_EQ(entry.fileTime(), kFeb3Noon);
    EXPECT_EQ(entry.day(), 3);
    EXPECT_EQ(entry.month(), 2);
    EXPECT_EQ(entry.year(), 2001);
    EXPECT_EQ(entry.sort(), kByName);
}

TEST_F(TFileEntryTest, DateIsBrokenDownInLocalTime) {
    fDir.writeSized("area/a.zip", 1, kFeb3TwoAm);
    fDir.writeSized("area/b.zip", 1, kDec31Late);
    // POSIX zone strings count hours west of UTC as positive. 02:00 UTC on 3 February is 21:00 on
    // the 2nd here, hence 20010202.
    const TZoneGuard zone("EST5");  // five hours behind UTC, no summer time
    const TFileEntry a(area(), "a.zip", "", kByName);
    EXPECT_EQ(a.year() * 10000 + a.month() * 100 + a.day(), 20010202);
    // Nine hours ahead of UTC: 23:00 on 31 December 1999 is 08:00 on 1 January 2000. The entry
    // made before keeps its date, since the date is broken down once, during construction.
    const TZoneGuard east("JST-9");
    const TFileEntry b(area(), "b.zip", "", kByName);
    EXPECT_EQ(b.year() * 10000 + b.month() * 100 + b.day(), 20000101);
}

// A size of 0 alone does not mean a missing file; available() tells the two apart.
TEST_F(TFileEntryTest, EmptyFileIsAvailable) {
    fDir.write("area/empty.txt", "", kFeb3Noon);
    const TFileEntry entry(area(), "empty.txt", "nothing in it", kByName);
    EXPECT_TRUE(entry.available());
    EXPECT_EQ(entry.size(), 0u);
    EXPECT_EQ(entry.fileTime(), kFeb3Noon);
    EXPECT_EQ(entry.year(), 2001);
}

TEST_F(TFileEntryTest, FileNotFoundIsListedWithoutSizeOrDate) {
    // The files written here make the refusals meaningful: there.zip, secret.txt and inner.zip do
    // exist, so the names with path parts, a drive letter, a control byte or a trailing blank fail
    // for their form and not for want of a file.
    fDir.writeSized("area/there.zip", 10, kFeb3Noon);
    fDir.mkdir("area/SUBDIR.DOC");  // a directory is not a file
    fDir.writeSized("secret.txt", 10, kFeb3Noon);
    fDir.writeSized("area/sub/inner.zip", 10, kFeb3Noon);
    const char* names[] = {
        "gone.zip",
        "SUBDIR.DOC",
        "subdir.doc",
        "../secret.txt",
        "..\\secret.txt",
        "sub/inner.zip",
        "sub\\inner.zip",
        "C:there.zip",
        ".",
        "..",
        "there\x01.zip",
        "there.zip ",
        "sub",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const TFileEntry entry(area(), name, "desc", kByName);
        // The catalogue's name and description survive a failed lookup, so the file can still be
        // listed.
        EXPECT_EQ(entry.name(), name);
        EXPECT_EQ(entry.desc(), "desc");
        EXPECT_FALSE(entry.available());
        EXPECT_EQ(entry.size(), 0u);
        EXPECT_EQ(entry.fileTime(), 0);
        EXPECT_EQ(entry.day() + entry.month() + entry.year(), 0);
    }
}

TEST_F(TFileEntryTest, NamesAreFoundWithoutRegardToCase) {
    fDir.writeSized("Area/pkz204g.exe", 7, kFeb3Noon);
    fDir.writeSized("Area/ReadMe.1st", 9, kFeb3Noon);
    // The directory on disk is "Area", so the folder path too must be matched without regard to
    // case.
    const std::string boardDir = fDir.path() + "\\AREA\\";  // DOS separators, other case
    const struct {
        const char* name;
        uint64_t size;
    } cases[] = {{"PKZ204G.EXE", 7}, {"pkz204g.exe", 7}, {"README.1ST", 9}, {"readme.1st", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TFileEntry entry(folder(boardDir), c.name, "", kByName);
        EXPECT_TRUE(entry.available());
        EXPECT_EQ(entry.size(), c.size);
        EXPECT_EQ(entry.name(), c.name);  // listed as the catalogue writes it
    }
}

TEST_F(TFileEntryTest, CommentEntryIsNeverLookedUp) {
    // A file named like the comment's text exists, so a lookup by description instead of name
    // would show up as a found file.
    fDir.writeSized("area/x", 5, kFeb3Noon);
    const TFileEntry comment(area(), "", "x", kByName);
    EXPECT_FALSE(comment.available());
    EXPECT_EQ(comment.size(), 0u);
    EXPECT_EQ(comment.desc(), "x");
}

TEST_F(TFileEntryTest, FileOverFourGigabytesKeepsItsSize) {
    const std::string file = fDir.writeSized("area/huge.iso", 0, kFeb3Noon);
    // This is 5368709123 bytes; cut to 32 bits it would read 1073741827.
    constexpr uint64_t kSize = (5ull << 30) + 3;
    std::error_code error;
    std::filesystem::resize_file(file, kSize, error);  // sparse: no disk space taken
    // A file system that refuses such a size skips the test instead of failing it.
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    const TFileEntry entry(area(), "HUGE.ISO", "", kByName);
    EXPECT_EQ(entry.size(), kSize);
}

// The digits must form exactly the file's size: "1234" is only a prefix of 12345 and stays. In
// "12345\ntext" there is no blank at all, so the cut runs to the end of the description.
TEST_F(TFileEntryTest, PurgeSizeDropsTheExactSizeFigure) {
    fDir.writeSized("area/f.zip", 12345, kFeb3Noon);
    const struct {
        const char* desc;
        const char* after;
    } cases[] = {
        {"12345  Archive of things", "Archive of things"},
        {"12345 x", "x"},
        {"12345", ""},
        {"12345   ", ""},
        {"12345K text", "text"},  // a suffix glued to the figure goes with it
        {"12345, text", "text"},
        {"12345\ntext", ""},  // only a blank ends the figure
        {"12346  Archive", "12346  Archive"},
        {"12344  Archive", "12344  Archive"},
        {"1234  Archive", "1234  Archive"},
        {" 12345  Archive", " 12345  Archive"},
        {"+12345  Archive", "+12345  Archive"},
        {"Archive 12345", "Archive 12345"},
        {"", ""},
        {"99999999999999999999999 big", "99999999999999999999999 big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        TFileEntry entry(area(), "f.zip", c.desc, kByName);
        entry.purgeSize();
        EXPECT_EQ(entry.desc(), c.after);
    }
}

// A file not found has size 0, so a leading "0" matches and is dropped, while "10" is read as ten
// and stays.
TEST_F(TFileEntryTest, PurgeSizeOfMissingFileMatchesZero) {
    TFileEntry zero(area(), "missing.zip", "0 bytes", kByName);
    zero.purgeSize();
    EXPECT_EQ(zero.desc(), "bytes");
    TFileEntry other(area(), "missing.zip", "10 bytes", kByName);
    other.purgeSize();
    EXPECT_EQ(other.desc(), "10 bytes");
}

// Every call puts a line feed before its text, even when the description so far or the added line
// is empty. That is why the result starts with one, and why the empty second line leaves two in a
// row.
TEST_F(TFileEntryTest, AppendDescAddsLines) {
    TFileEntry entry(area(), "", "", kByName);
    entry.appendDesc("first");
    EXPECT_EQ(entry.desc(), "\nfirst");
    entry.appendDesc("");
    entry.appendDesc("  third ");
    EXPECT_EQ(entry.desc(), "\nfirst\n\n  third ");
}

// Description and sort order play no part in equality. A default entry equals a comment because
// both have an empty name.
TEST_F(TFileEntryTest, EqualityComparesNamesByteWise) {
    const TAreaSort byDate(TAreaSort::SortByDate, TAreaSort::SortAscending);
    EXPECT_TRUE(TFileEntry(area(), "a.zip", "one", kByName) ==
                TFileEntry(area(), "a.zip", "two", byDate));
    EXPECT_FALSE(TFileEntry(area(), "a.zip", "", kByName) ==
                 TFileEntry(area(), "A.ZIP", "", kByName));
    EXPECT_TRUE(TFileEntry() == TFileEntry(area(), "", "comment", kByName));
}

// The expected values pin down the direction rule, including the cases where both operators agree:
// equal keys give false twice when descending and true twice when ascending. Missing files and
// comments carry the date 0, 0, 0 and so come before the dated ones.
TEST_F(TFileEntryTest, OrderingFollowsKeyAndDirection) {
    fDir.writeSized("area/old.zip", 1, kDec31Late);
    fDir.writeSized("area/new1.zip", 1, kFeb3TwoAm);
    fDir.writeSized("area/new2.zip", 1, kFeb3Noon);  // same day as new1.zip
    using S = TAreaSort;
    const struct {
        S sort;
        const char* left;
        const char* right;
        bool less;
        bool greater;
    } cases[] = {
        // Descending direction: the plain "earlier" / "later".
        {S(S::SortByFile, S::SortDescending), "a", "b", true, false},
        {S(S::SortByFile, S::SortDescending), "b", "a", false, true},
        {S(S::SortByFile, S::SortDescending), "a", "a", false, false},
        {S(S::SortByFile, S::SortDescending), "a", "ab", true, false},    // prefix first
        {S(S::SortByFile, S::SortDescending), "B", "a", true, false},     // case-sensitive
        {S(S::SortByFile, S::SortDescending), "z", "\x80", true, false},  // bytes unsigned
        {S(S::SortByDate, S::SortDescending), "old.zip", "new1.zip", true, false},
        {S(S::SortByDate, S::SortDescending), "new2.zip", "new1.zip", false, false},
        {S(S::SortByDate, S::SortDescending), "", "old.zip", true, false},  // no date is earliest
        {S(S::SortByDate, S::SortDescending), "gone.zip", "old.zip", true, false},
        {S(S::NoSorting, S::SortDescending), "b", "a", true, true},
        // Ascending direction: the negations.
        {S(S::SortByFile, S::SortAscending), "a", "b", false, true},
        {S(S::SortByFile, S::SortAscending), "b", "a", true, false},
        {S(S::SortByFile, S::SortAscending), "a", "a", true, true},
        {S(S::SortByDate, S::SortAscending), "old.zip", "new1.zip", false, true},
        {S(S::SortByDate, S::SortAscending), "new2.zip", "new1.zip", true, true},
        {S(S::NoSorting, S::SortAscending), "a", "b", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " / " + c.right + " key " +
                     std::to_string(c.sort.getSortKey()) + " order " +
                     std::to_string(c.sort.getSortOrder()));
        // Both entries get the same order, though an operator reads only the one of its left
        // operand.
        const TFileEntry left(area(), c.left, "", c.sort);
        const TFileEntry right(area(), c.right, "", c.sort);
        EXPECT_EQ(left < right, c.less);
        EXPECT_EQ(left > right, c.greater);
    }
}

// The first two cases sit on the limit: an age of 7 is still new, 8 is not. The last four have
// differences beyond the range of a 64-bit time_t, where the order of the two times decides, even
// against a negative age limit.
TEST_F(TFileEntryTest, NewRuleHoldsForEveryPairOfTimes) {
    constexpr time_t kMax = std::numeric_limits<time_t>::max();
    constexpr time_t kMin = std::numeric_limits<time_t>::min();
    const struct {
        time_t run, file, age;
        bool isNew;
    } cases[] = {
        {1000, 1000 - 7, 7, true},
        {1000, 1000 - 8, 7, false},
        {1000, 2000, 0, true},                  // from after the run
        {kMax, -1000000000, 7 * 86400, false},  // the difference does not fit a time_t
        {kMax, kMin, kMax, false},
        {kMin, kMax, 0, true},
        {-5, kMax, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.run) + " " + std::to_string(c.file));
        EXPECT_EQ(TFileEntry::isNew(c.run, c.file, c.age), c.isNew);
    }
}

// Sort algorithms need an entry not to be less than itself, which operator< does not give under
// SortAscending. Both directions are run to show that keyLess returns the same for either.
TEST_F(TFileEntryTest, KeyLessIgnoresDirectionAndIsStrict) {
    using S = TAreaSort;
    for (const auto order : {S::SortAscending, S::SortDescending}) {
        SCOPED_TRACE(order);
        const TFileEntry a(area(), "a", "", S(S::SortByFile, order));
        const TFileEntry b(area(), "b", "", S(S::SortByFile, order));
        EXPECT_TRUE(a.keyLess(b));
        EXPECT_FALSE(b.keyLess(a));
        EXPECT_FALSE(a.keyLess(a));
        const TFileEntry c(area(), "c", "", S(S::NoSorting, order));
        EXPECT_FALSE(c.keyLess(c));
    }
}

}  // namespace
