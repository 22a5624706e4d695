/*
 * Checks the table of class names and levels as filled from an ACCESS.DAT image or from the
 * built-in list, and the lookups in both directions. buildAccessDat makes an image from names,
 * while buildAccessDatRaw takes heap offsets and the heap itself, so a test can point them
 * anywhere. Most tests give the bytes straight to loadAccessDat; those that call init hand it a
 * directory, because init adds the search for the file and the fallback to the built-in list. Only
 * init empties the table, so direct loads add up.
 */
#include "areas/TMaxSeverity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TAccessBuilder.h"
#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

class TMaxSeverityTest : public ::testing::Test {
  protected:
    // A fresh, empty table and host per test.
    THostFs fHost;
    // Tests that load several images in a loop use a local table instead, because loadAccessDat
    // keeps what an earlier image added.
    TMaxSeverity fTable;
};

// The classes of the board's stock configuration.
const std::vector<TAccessClass> kStockClasses = {
    {0, "Transient", "Transient", "Twit"},
    {10, "Demoted", "Demoted", "Disgrace"},
    {20, "Limited", "Limited", ""},
    {30, "Normal", "Normal", ""},
    {40, "Worthy", "Worthy", ""},
    {50, "Privil", "Privil", ""},
    {60, "Favored", "Favored", ""},
    {70, "Extra", "Extra", ""},
    {80, "Clerk", "Clerk", ""},
    {90, "AsstSysop", "AsstSysop", ""},
    {100, "Sysop", "Sysop", ""},
    {65535, "Hidden", "Hidden", ""},
};

void expectBuiltInNames(const TMaxSeverity& table) {
    // Repeats the list in TMaxSeverity.cpp in the same order, since the position is the level:
    // Twit is 9 and Sysop 10. A change to one list must be made in the other.
    const char* names[] = {"Disgrace", "Limited", "Normal",    "Worthy", "Privil", "Favored",
                           "Extra",    "Clerk",   "AsstSysop", "Twit",   "Sysop",  "Hidden"};
    for (uint16_t level = 0; level < 12; ++level) {
        SCOPED_TRACE(names[level]);
        EXPECT_EQ(table.ascii2severity(names[level]), level);
        EXPECT_EQ(table.severity2ascii(level), names[level]);
    }
    // One past the last name: nothing may be left over from a file that was refused.
    EXPECT_EQ(table.severity2ascii(12), "");
}

TEST_F(TMaxSeverityTest, EmptyBeforeInit) {
    // 0 is the answer for an unknown name and also a valid level, so this result alone does not
    // tell the two apart.
    EXPECT_EQ(fTable.ascii2severity("Normal"), 0);
    EXPECT_EQ(fTable.severity2ascii(2), "");
}

TEST_F(TMaxSeverityTest, BuiltInNamesWithoutAccessDat) {
    TTempDir dir;
    // init puts the file name straight behind the path, so the separator has to be given here.
    fTable.init(fHost, dir.path() + "/");
    expectBuiltInNames(fTable);
    // ascii2severity compares exactly and knows only names. "sysop" differs in case and "10" is a
    // number, which accessLevel would take as level 10; here both give 0, just like an unknown
    // name.
    EXPECT_EQ(fTable.ascii2severity("sysop"), 0);
    EXPECT_EQ(fTable.ascii2severity("10"), 0);
    EXPECT_EQ(fTable.ascii2severity("Unknown"), 0);
}

TEST_F(TMaxSeverityTest, ReadsClassesFoundWithoutRegardToCase) {
    TTempDir dir;
    dir.write("max/Access.dat", buildAccessDat(kStockClasses));
    // Both the directory and the file differ in case from what init asks for, which is
    // MAX/ACCESS.DAT.
    fTable.init(fHost, dir / "MAX/");
    EXPECT_EQ(fTable.ascii2severity("Transient"), 0);
    EXPECT_EQ(fTable.ascii2severity("Twit"), 0);
    EXPECT_EQ(fTable.ascii2severity("Disgrace"), 10);
    EXPECT_EQ(fTable.ascii2severity("Normal"), 30);
    EXPECT_EQ(fTable.ascii2severity("Hidden"), 65535);
    EXPECT_EQ(fTable.severity2ascii(0), "Transient");
    EXPECT_EQ(fTable.severity2ascii(100), "Sysop");
    // Level 2 is "Normal" in the built-in list, so an empty answer shows that the list was not
    // loaded. In the same way "Favored" would be 5 there and is 60 in the file.
    EXPECT_EQ(fTable.severity2ascii(2), "");
    // The built-in names are not added beside a usable file.
    EXPECT_EQ(fTable.ascii2severity("Favored"), 60);
}

TEST_F(TMaxSeverityTest, StockAccessDat) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock/";
    if (!std::filesystem::exists(stock)) GTEST_SKIP() << "no stock board files";
    fTable.init(fHost, stock);
    for (const TAccessClass& c : kStockClasses) {
        SCOPED_TRACE(c.abbrev);
        EXPECT_EQ(fTable.ascii2severity(c.abbrev), c.level);
        EXPECT_EQ(fTable.severity2ascii(c.level), c.abbrev);
        // Only Transient and Demoted have an alias. Their aliases Twit and Disgrace are built-in
        // names too, at 9 and 0, so finding them at 0 and 10 shows that the levels come from the
        // file.
        if (!c.alias.empty()) {
            EXPECT_EQ(fTable.ascii2severity(c.alias), c.level);
        }
    }
    // The builder writes the very bytes of the board's compiler.
    std::string bytes;
    ASSERT_EQ(fHost.readFile(stock + "ACCESS.DAT", &bytes, THostFs::kMaxSettingsFile),
              THostFs::TRead::OK);
    const std::string built = buildAccessDat(kStockClasses);
    ASSERT_EQ(built.size(), bytes.size());
    // Compared in two pieces: the 12-byte header, and the heap, which starts behind twelve records
    // of 48 bytes at 12 + 576 = 588. The records in between are left out; the loop above has
    // checked their levels and names.
    EXPECT_EQ(built.substr(0, 12), bytes.substr(0, 12));
    EXPECT_EQ(built.substr(12 + 12 * 48), bytes.substr(12 + 12 * 48));
}

TEST_F(TMaxSeverityTest, FirstRecordWinsForLevelsAndNames) {
    // Levels and names are claimed separately. The second record finds level 5 taken but still
    // adds "Second" as a name for 5. The third finds "First" taken at 5 but gives level 7 its main
    // name, so 7 reads as "First" and "First" reads as 5. The last record's alias is already taken
    // and changes nothing.
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDat({
        {5, "First", "", ""},
        {5, "Second", "", ""},
        {7, "First", "", ""},
        {8, "Other", "Desc", "Second"},
    })));
    EXPECT_EQ(fTable.severity2ascii(5), "First");
    EXPECT_EQ(fTable.ascii2severity("First"), 5);
    EXPECT_EQ(fTable.ascii2severity("Second"), 5);
    EXPECT_EQ(fTable.severity2ascii(7), "First");
    EXPECT_EQ(fTable.ascii2severity("Desc"), 8);
}

TEST_F(TMaxSeverityTest, OffsetsDecideWhichNamesAreAdded) {
    // heap: NUL, "Abbr" at 1, "Desc" at 6, "Alias" at 11
    const std::string heap = std::string("\0Abbr\0Desc\0Alias\0", 17);
    struct Case {
        const char* name;
        TAccessRecord record;
        bool desc;
        bool alias;
    };
    // A record is the level, then the offsets of abbreviation, description and alias. An offset of
    // 0, or one equal to an earlier one, adds no name: with {4, 1, 11, 11} "Alias" comes in as the
    // description. The heap is 17 bytes long, so 17 is the first offset outside it. A bad
    // description or alias costs only that name and not the record.
    const Case cases[] = {
        {"all three", {4, 1, 6, 11}, true, true},
        {"description is the abbreviation", {4, 1, 1, 11}, false, true},
        {"no description", {4, 1, 0, 11}, false, true},
        {"no alias", {4, 1, 6, 0}, true, false},
        {"alias is the description", {4, 1, 11, 11}, false, true},
        {"description outside the heap", {4, 1, 400, 11}, false, true},
        {"alias outside the heap", {4, 1, 6, 17}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMaxSeverity table;
        ASSERT_TRUE(table.loadAccessDat(buildAccessDatRaw({c.record}, heap)));
        EXPECT_EQ(table.severity2ascii(4), "Abbr");
        EXPECT_EQ(table.ascii2severity("Desc"), c.desc ? 4 : 0);
        EXPECT_EQ(table.ascii2severity("Alias"), c.alias ? 4 : 0);
    }
}

TEST_F(TMaxSeverityTest, AbbreviationAtHeapOffsetZeroIsValid) {
    // Offset 0 means "none" only for the description and the alias; for the abbreviation it is a
    // place like any other.
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDatRaw({{3, 0, 0, 0}}, std::string("Zero\0", 5))));
    EXPECT_EQ(fTable.severity2ascii(3), "Zero");
}

TEST_F(TMaxSeverityTest, RecordWithBadAbbreviationIsSkipped) {
    const std::string heap = std::string("\0Good\0Tail", 10);  // "Tail" has no NUL
    // Offset 500 lies outside the heap and 6 is the unterminated "Tail". Both records are passed
    // over completely, so their levels get no name either, and the one good record is enough for
    // success.
    ASSERT_TRUE(fTable.loadAccessDat(
        buildAccessDatRaw({{1, 500, 0, 0}, {2, 6, 0, 0}, {3, 1, 0, 0}}, heap)));
    EXPECT_EQ(fTable.severity2ascii(1), "");
    EXPECT_EQ(fTable.severity2ascii(2), "");
    EXPECT_EQ(fTable.severity2ascii(3), "Good");
}

TEST_F(TMaxSeverityTest, UnusableFilesGiveTheBuiltInNames) {
    const std::string good = buildAccessDat({{30, "Normal", "", ""}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // These fail at different steps: reading the header, finding a record that counts, and fitting
    // the heap into the file.
    std::vector<Case> cases = {
        {"empty file", ""},
        {"short header", good.substr(0, 11)},
        {"no records", buildAccessDat({})},
        {"only bad abbreviations", buildAccessDatRaw({{1, 99, 0, 0}}, std::string(4, '\0'))},
        {"heap cut short", good.substr(0, good.size() - 1)},
    };
    std::string foreign = good;
    foreign[3] = '\x8E';
    cases.push_back({"foreign signature", foreign});
    std::string small = good;
    // Offset 8 is the record size. The alias offset takes bytes 8 and 9 of a record, so 9 is one
    // byte too few.
    putLe16(small, 8, 9);
    cases.push_back({"record size below 10", small});
    std::string noHeap = good;
    putLe16(noHeap, 10, 0);
    cases.push_back({"heap of 0 bytes", noHeap});
    std::string farFirst = good;
    // With the first record at 65535 the heap would start behind the end of this small file, so
    // the image is refused before a record is read.
    putLe16(farFirst, 4, 0xFFFF);
    cases.push_back({"first record beyond the file", farFirst});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMaxSeverity decoded;
        EXPECT_FALSE(decoded.loadAccessDat(c.bytes));
        // The image names level 30 "Normal", so an empty answer shows that a refused load has
        // added nothing.
        EXPECT_EQ(decoded.severity2ascii(30), "");

        TTempDir dir;
        dir.write("ACCESS.DAT", c.bytes);
        TMaxSeverity loaded;
        // The file is there and can be read; the fallback comes from loadAccessDat refusing its
        // bytes.
        loaded.init(fHost, dir.path() + "/");
        expectBuiltInNames(loaded);
    }
}

TEST_F(TMaxSeverityTest, EveryTruncationIsHandled) {
    const std::string bytes = buildAccessDat(kStockClasses, 20);
    // Stops one short of the full size. The whole image is loaded after the loop, which shows that
    // the cut and not the image causes the refusals.
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        TMaxSeverity table;
        // The heap lies at the end, so any cut leaves the file unusable.
        EXPECT_FALSE(table.loadAccessDat(std::string_view(bytes).substr(0, size)));
    }
    EXPECT_TRUE(fTable.loadAccessDat(bytes));
    EXPECT_EQ(fTable.ascii2severity("Hidden"), 65535);
}

TEST_F(TMaxSeverityTest, SecondInitOnlyAdds) {
    // Two loads without init, which would empty the table in between. Level 2 and the name
    // "Normal" are already taken, so {2, "Other"} adds only its name, and {50, "Normal"} only a
    // main name for level 50.
    fTable.loadBuiltIn();
    ASSERT_TRUE(
        fTable.loadAccessDat(buildAccessDat({{2, "Other", "", ""}, {50, "Normal", "", ""}})));
    EXPECT_EQ(fTable.severity2ascii(2), "Normal");
    EXPECT_EQ(fTable.ascii2severity("Normal"), 2);
    EXPECT_EQ(fTable.ascii2severity("Other"), 2);
}

TEST_F(TMaxSeverityTest, LevelText) {
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDat(kStockClasses)));
    EXPECT_EQ(fTable.levelText(100), "Sysop");
    EXPECT_EQ(fTable.levelText(0), "Transient");
    // Neither 42 nor 65534 has a class, and no class is named like these numbers, so the plain
    // digits come back.
    EXPECT_EQ(fTable.levelText(42), "42");
    EXPECT_EQ(fTable.levelText(65534), "65534");
}

TEST_F(TMaxSeverityTest, LevelTextReadsBackAsItsLevel) {
    // "Shared" names level 7 too, but reads back as 5; an empty name says nothing.
    ASSERT_TRUE(fTable.loadAccessDat(
        buildAccessDat({{5, "Shared", "", ""}, {7, "Shared", "", ""}, {9, "", "", ""}})));
    EXPECT_EQ(fTable.levelText(5), "Shared");
    EXPECT_EQ(fTable.levelText(7), "7");
    EXPECT_EQ(fTable.levelText(9), "9");
    // 11 has no record at all; reading back must work for such levels too.
    for (const uint16_t level : {5, 7, 9, 11}) {
        EXPECT_EQ(fTable.accessLevel(fTable.levelText(level)), level);
    }
}

// Found by fuzzing ACCESS.DAT: a class named like a number ("0", "05") or holding a '/'
// made levelText give a text that demands another level.
TEST_F(TMaxSeverityTest, LevelTextOfNamesThatReadAsNumbersOrKeys) {
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDat({{30, "Normal", "0", ""},
                                                     {40, "5", "05", ""},
                                                     {5, "Keyed/x", "", ""},
                                                     {6, "Six/1C", "", ""}})));
    // Level 0 has no class, and "0" is the description of the class at 30, so a zero is put in
    // front until the text no longer names a class.
    EXPECT_EQ(fTable.levelText(0), "00");
    // "Keyed/x" is read as the unknown class "Keyed" with key x. "5" and "05" both name the class
    // at 40, so only "005" is left to be read as a number.
    EXPECT_EQ(fTable.levelText(5), "005");
    EXPECT_EQ(fTable.levelText(6), "6");  // "Six/1C" reads as the unknown class "Six"
    // The text looks like another level but is the name of this class, and names are tried before
    // numbers.
    EXPECT_EQ(fTable.levelText(40), "5");
    for (const uint16_t level : {0, 5, 6, 30, 40, 41}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(fTable.accessLevel(fTable.levelText(level)), level);
    }
}

TEST_F(TMaxSeverityTest, AccessLevel) {
    // "Dup" and "DUP" differ only in case; "30" is a class name that reads like a number.
    std::vector<TAccessClass> classes = kStockClasses;
    // The three spellings share one case-blind entry with the levels 15 to 95. The last one added,
    // 17, is neither the lowest nor the highest, so a table that kept only the latest level would
    // fail here.
    classes.push_back({95, "Dup", "", ""});
    classes.push_back({15, "DUP", "", ""});
    classes.push_back({17, "dUP", "", ""});
    classes.push_back({5, "30", "", ""});
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDat(classes)));
    struct Case {
        const char* access;
        uint16_t level;
    };
    // Only the first slash separates keys, so in "Normal/1/C" the second one is a bad key
    // character, as "-" is in "Normal/1-C". Spaces are not trimmed. "999999999999" is given up at
    // its fifth digit, when the value passes 65535, long before it could overflow. What is not
    // understood gives 65535, the same level as "Hidden".
    const Case cases[] = {
        {"", 0},
        {"Sysop", 100},
        {"sysop", 100},
        {"SYSOP", 100},
        {"Twit", 0},
        {"Hidden", 65535},
        {"Dup", 95},
        {"DUP", 15},
        {"dup", 95},  // the highest of the case-blind matches
        {"30", 5},    // a class name before a number
        {"40", 40},
        {"0", 0},
        {"00042", 42},
        {"65535", 65535},
        {"65536", 65535},
        {"999999999999", 65535},
        {"Normal/1C", 30},
        {"normal/!J", 30},
        {"Normal/", 30},
        {"25/AB", 25},
        {"Normal/1-C", 65535},
        {"Normal/1/C", 65535},
        {"<=Normal/12|AsstSysop/!J", 65535},
        {"Normal|Sysop", 65535},
        {"Normal&Clerk", 65535},
        {"(Normal)", 65535},
        {"name=John_Doe", 65535},
        {"Unknown", 65535},
        {" Normal", 65535},
        {"Normal ", 65535},
        {"-5", 65535},
        {"/1C", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        EXPECT_EQ(fTable.accessLevel(c.access), c.level);
    }
}

TEST_F(TMaxSeverityTest, TopLevel) {
    std::vector<TAccessClass> classes = kStockClasses;
    classes.push_back({95, "Dup", "", ""});
    classes.push_back({15, "DUP", "", ""});
    classes.push_back({17, "dUP", "", ""});
    ASSERT_TRUE(fTable.loadAccessDat(buildAccessDat(classes)));
    struct Case {
        const char* name;
        uint16_t level;
    };
    // The same names as accessLevel takes, but with other rules: "dup" gives the lowest match, 15
    // instead of 95, an unknown name gives 0 instead of 65535, and "Normal/1C" is not split at the
    // slash and so is unknown. "065535" shows that leading zeros do not count against the limit.
    const Case cases[] = {
        {"Sysop", 100}, {"SYSOP", 100}, {"Dup", 95},       {"DUP", 15},
        {"dup", 15},    {"42", 42},     {"065535", 65535}, {"65536", 0},
        {"Unknown", 0}, {"", 0},        {"Normal/1C", 0},  {"-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fTable.topLevel(c.name), c.level);
    }
}

}  // namespace
