/*
 * Checks the Maximus 2 area reader against databases built in memory, a file in a temporary
 * directory and, where present, a stock file of the board. Most tests build records, walk the
 * reader and compare the names found, then pass the offsets from the walk to getArea() to check
 * the texts. The fixture loads the privilege names before each test, and its readers refer to that
 * one table. The later tests damage or cut the data to pin down where a walk skips a record and
 * where it ends.
 */
#include "areas/TMaxAreaConfig_v2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TAreaDbBuilder.h"
#include "TAreaWalk.h"
#include "TTempDir.h"
#include "areas/TMaxSeverity.h"
#include "platform/THostFs.h"

namespace {

// AREA.DAT knows no description-only records.
std::vector<TWalked> walk(TMaxAreaConfig_v2& reader) {
    auto walked = walkAreas(reader);
    // Checking this in the helper makes every test that walks through it cover the flag as well.
    for (const TWalked& w : walked) EXPECT_FALSE(w.descOnly);
    return walked;
}

class TMaxAreaConfig_v2Test : public testing::Test {
  protected:
    // The built-in names give the stored levels their names.
    void SetUp() override { fPrivileges.loadBuiltIn(); }

    // The reader gets the address of the fixture's table, so it must not be used after the fixture
    // is gone.
    std::unique_ptr<TMaxAreaConfig_v2> readerOf(std::string bytes, TAreaSort sort = {}) const {
        return areaReaderOf<TMaxAreaConfig_v2>(std::move(bytes), sort, &fPrivileges);
    }

    THostFs fHost;
    TMaxSeverity fPrivileges;
};

TEST_F(TMaxAreaConfig_v2Test, ReadsAreasOfEitherRecordLength) {
    // 800 is exactly the part that gets decoded; with 1248 the walk has to follow LEN over 448
    // further bytes to find the second record.
    for (uint16_t length : {800, 1248}) {
        SCOPED_TRACE(length);
        std::vector<TAreaDatRecord> records = {
            areaDatArea("util", "C:\\FILES\\UTIL", "Utilities", 2),
            areaDatArea("Arc", "C:\\FILES\\ARC\\", "Archivers", 10, "C:\\LISTS\\ARC.BBS"),
        };
        for (auto& r : records) r.recordLength = length;
        auto reader = readerOf(buildAreaDat(records));
        ASSERT_TRUE(reader->check());
        const auto walked = walk(*reader);
        ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"UTIL", "ARC"}));
        // The first record starts at 0, so the second one's offset equals the record length.
        EXPECT_EQ(walked[1].offset, length);

        TArea area;
        // getArea() goes by the offset alone; the name and the default sort given here play no
        // part in the lookup.
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry("UTIL", walked[0].offset, {})));
        EXPECT_EQ(area.fPath, "C:\\FILES\\UTIL\\");
        // The record stores no catalogue path, so the default name is appended to the directory,
        // after its missing separator has been added.
        EXPECT_EQ(area.fList, "C:\\FILES\\UTIL\\files.bbs");
        EXPECT_EQ(area.fInfo, "Utilities");
        EXPECT_EQ(area.fPriv, "Normal");
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry("ARC", walked[1].offset, {})));
        EXPECT_EQ(area.fPath, "C:\\FILES\\ARC\\");
        // A stored catalogue path is taken as it stands, not joined to the download directory.
        EXPECT_EQ(area.fList, "C:\\LISTS\\ARC.BBS");
        EXPECT_EQ(area.fInfo, "Archivers");
        EXPECT_EQ(area.fPriv, "Sysop");
    }
}

// The separator added follows the style of the stored path: a backslash for the DOS path, a slash
// for the Unix one. A path that already ends in either kind stays unchanged, even with the mixed
// ending of the third case.
TEST_F(TMaxAreaConfig_v2Test, PathsGetTheirSeparator) {
    struct Case {
        const char* stored;
        const char* path;
    } const cases[] = {
        {"C:\\FILES\\UTIL", "C:\\FILES\\UTIL\\"},
        {"C:\\FILES\\UTIL\\", "C:\\FILES\\UTIL\\"},
        {"File\\NewUp\\/", "File\\NewUp\\/"},
        {"//tmp/maxrun/stock/File/Util/", "//tmp/maxrun/stock/File/Util/"},
        {"/var/max/util", "/var/max/util/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto reader = readerOf(buildAreaDat({areaDatArea("A", c.stored)}));
        const auto walked = walk(*reader);
        ASSERT_EQ(walked.size(), 1u);
        TArea area;
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry("A", walked[0].offset, {})));
        EXPECT_EQ(area.fPath, c.path);
        EXPECT_EQ(area.fList, std::string(c.path) + "files.bbs");
    }
}

// A level without a name reads as its number, so that it still restricts the area.
TEST_F(TMaxAreaConfig_v2Test, PrivilegeText) {
    // 11 and 12 sit on both sides of the end of the named levels, so the text changes from a name
    // to a number between them. 65535 is the largest value the field can hold and would read as -1
    // if it were taken as signed.
    struct Case {
        uint16_t priv;
        const char* text;
    } const cases[] = {{0, "Disgrace"}, {9, "Twit"}, {11, "Hidden"}, {12, "12"}, {65535, "65535"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priv);
        auto reader = readerOf(buildAreaDat({areaDatArea("A", "a\\", "", c.priv)}));
        TArea area;
        // The first record lies at offset 0, so no walk is needed to get an entry for it.
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry("A", 0, {})));
        EXPECT_EQ(area.fPriv, c.text);
    }
}

TEST_F(TMaxAreaConfig_v2Test, WhatARecordIs) {
    struct Case {
        const char* what;
        TAreaDatRecord record;
        bool listed;
    } const cases[] = {
        {"file area", areaDatArea("A", "a\\"), true},
        {"message area: no download path", areaDatArea("MUFFIN", ""), false},
        {"division begin: lone slash", areaDatArea("DIV", "/"), false},
        {"division begin: lone backslash", areaDatArea("DIV", "\\"), false},
        {"division end", areaDatArea("", "/"), false},
        {"no name", areaDatArea("", "a\\"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // NEXT follows every case to show that an unlisted record is stepped over and does not end
        // the walk.
        auto reader = readerOf(buildAreaDat({c.record, areaDatArea("NEXT", "n\\")}));
        const auto walked = walk(*reader);
        // A listed case gives itself and NEXT, any other gives NEXT alone; back() is NEXT either
        // way.
        ASSERT_EQ(walked.size(), c.listed ? 2u : 1u);
        EXPECT_EQ(walked.back().name, "NEXT");
    }
}

TEST_F(TMaxAreaConfig_v2Test, OnlyTheFirstRecordIsIdentified) {
    TAreaDatRecord odd = areaDatArea("ODD", "o\\");
    // The walk finds this record through the LEN of the one before it, so its own first four bytes
    // do not matter.
    odd.id = "XXXX";
    auto reader = readerOf(buildAreaDat({areaDatArea("A", "a\\"), odd}));
    EXPECT_EQ(namesOf(walk(*reader)), (std::vector<std::string>{"A", "ODD"}));

    TAreaDatRecord first = areaDatArea("A", "a\\");
    // Only the last byte differs from the signature, so a comparison of fewer than four bytes
    // would let it through.
    first.id = "ADAX";
    EXPECT_FALSE(readerOf(buildAreaDat({first}))->check());
    EXPECT_FALSE(readerOf("")->check());
    // Three bytes are too short to hold the signature, although they match as far as they go.
    EXPECT_FALSE(readerOf("ADA")->check());
    // The signature alone makes a valid database without areas: the walk starts at 0, finds no LEN
    // field behind the four bytes and ends.
    EXPECT_TRUE(readerOf("ADAT")->check());
    EXPECT_TRUE(walk(*readerOf("ADAT")).empty());
}

TEST_F(TMaxAreaConfig_v2Test, FindsTheFileWithoutRegardToCase) {
    TTempDir dir;
    // The reader asks for AREA.DAT, while the file is stored in lower case. The second path below
    // also spells the directory differently and ends in a separator.
    dir.write("Max/area.dat", buildAreaDat({areaDatArea("A", "a\\")}));
    for (const std::string& path : {dir / "Max", dir / "max/"}) {
        SCOPED_TRACE(path);
        TMaxAreaConfig_v2 reader(fHost, path, TAreaSort(), &fPrivileges);
        EXPECT_TRUE(reader.check());
        EXPECT_EQ(namesOf(walk(reader)), std::vector<std::string>{"A"});
    }
    EXPECT_FALSE(TMaxAreaConfig_v2(fHost, dir / "none", TAreaSort(), &fPrivileges).check());
}

TEST_F(TMaxAreaConfig_v2Test, GetAreaAtAPlaceWithoutARecord) {
    auto reader = readerOf(buildAreaDat({areaDatArea("A", "a\\")}));
    // Each offset fails for its own reason: -1 is rejected by its sign, 1 leaves only 799 of the
    // 800 bytes needed, and 800 is the end of the data.
    for (int64_t offset : {int64_t{-1}, int64_t{1}, int64_t{800}}) {
        SCOPED_TRACE(offset);
        TArea area;
        // The marker shows that a failed call leaves the caller's area alone, since getArea()
        // decodes into a record of its own and fills inf only after that has worked.
        area.fInfo = "untouched";
        EXPECT_FALSE(reader->getArea(area, TAreaListEntry("X", offset, {})));
        EXPECT_EQ(area.fInfo, "untouched");
    }
}

TEST_F(TMaxAreaConfig_v2Test, MalformedRecords) {
    // Starts from a sound record and applies one change, so that each case differs from a readable
    // record in a single respect.
    auto damaged = [](auto change) {
        TAreaDatRecord r = areaDatArea("BAD", "b\\", "Bad");
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        TAreaDatRecord record;
        std::vector<std::string> expected;
    };
    // The two patches run exactly to the end of the decoded part, 8 + 792 = 800 and 718 + 82 =
    // 800, leaving no NUL to stop at. With a length of 600, BAD takes its catalogue path at 638
    // from byte 38 of LAST. The two LEN cases still list BAD, because the step to the next record
    // is worked out first but the current one is decoded regardless.
    const Case cases[] = {
        {"name without NUL",
         damaged([](auto& r) {
             r.patches = {{kAreaDatName, std::string(792, 'N')}};
         }),
         {"FIRST", "LAST"}},
        {"description without NUL",
         damaged([](auto& r) {
             r.patches = {{kAreaDatInfo, std::string(82, 'I')}};
         }),
         {"FIRST", "LAST"}},
        // A short record is still read with 800 bytes, reaching into the next one.
        {"LEN below 800", damaged([](auto& r) { r.recordLength = 600; }), {"FIRST", "BAD", "LAST"}},
        {"LEN 0 ends the walk after it",
         damaged([](auto& r) { r.lenField = 0; }),
         {"FIRST", "BAD"}},
        {"LEN beyond the file", damaged([](auto& r) { r.lenField = 65535; }), {"FIRST", "BAD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // FIRST shows that the walk reached the damaged record, and LAST whether it got past it.
        auto reader = readerOf(
            buildAreaDat({areaDatArea("FIRST", "f\\"), c.record, areaDatArea("LAST", "l\\")}));
        const auto walked = walk(*reader);
        EXPECT_EQ(namesOf(walked), c.expected);
        expectWalkedAreasRead(*reader, walked);
    }
}

TEST_F(TMaxAreaConfig_v2Test, EveryTruncation) {
    std::vector<TAreaDatRecord> records = {
        areaDatArea("0", "/f/uncheck/", "Unchecked uploads", 10),
        areaDatArea("MSG", ""),
        areaDatArea("1", "/f/newup/", "New Files"),
        areaDatArea("2", "/f/util/", "General Utilities"),
    };
    // The records start at 0, 1248, 2496 and 3744, with the message area at 1248.
    for (auto& r : records) r.recordLength = 1248;
    const std::string full = buildAreaDat(records);
    const std::vector<std::string> all = {"0", "1", "2"};
    // The bound is inclusive, so the uncut file is tested too.
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        auto reader = readerOf(full.substr(0, length));
        // Four bytes are enough for check(), long before any record can be listed.
        ASSERT_EQ(reader->check(), length >= 4);
        const auto walked = walk(*reader);
        // This has to stop the test on failure, as all.begin() + walked.size() below would
        // otherwise run past the end of all.
        ASSERT_LE(walked.size(), all.size());
        EXPECT_EQ(namesOf(walked),
                  std::vector<std::string>(all.begin(), all.begin() + walked.size()));
        expectWalkedAreasRead(*reader, walked);
        // A record is seen once its first 800 bytes are there.
        const size_t seen = length < 800              ? 0
                            : length < 2 * 1248 + 800 ? 1
                            : length < 3 * 1248 + 800 ? 2
                                                      : 3;
        // The limits are 800, 3296 and 4544. None lies at 1248 + 800 = 2048, because the record
        // completed there is the message area, which is not listed.
        EXPECT_EQ(walked.size(), seen);
    }
}

// The board's compatibility writer: four file areas and two message areas, records of 1248
// bytes. Its levels are those of the old privilege scheme (Sysop 10), which the built-in names
// follow.
TEST_F(TMaxAreaConfig_v2Test, StockFile) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock";
    TFileStatus st;
    // The stock file is optional, so its absence skips the test instead of failing it.
    if (!fHost.status(stock + "/area.dat", &st)) GTEST_SKIP() << "no stock files";
    TMaxAreaConfig_v2 reader(fHost, stock, TAreaSort(), &fPrivileges);
    ASSERT_TRUE(reader.check());
    const auto walked = walk(reader);
    // Stopping here on a mismatch also keeps expected[i] in range in the loop below.
    ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"0", "1", "2", "3"}));
    struct {
        const char* dir;
        const char* info;
        const char* priv;
    } const expected[] = {
        {"Uncheck/", "Unchecked uploads", "Sysop"},
        {"NewUp/", "New Files", "Disgrace"},
        {"Util/", "General Utilities", "Disgrace"},
        {"Max/", "Maximus-related files", "Disgrace"},
    };
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        // Offsets without gaps show that the four file areas come first in the file, ahead of the
        // message areas.
        EXPECT_EQ(walked[i].offset, static_cast<int64_t>(i * 1248));
        TArea area;
        ASSERT_TRUE(reader.getArea(area, TAreaListEntry(walked[i].name, walked[i].offset, {})));
        EXPECT_EQ(area.fPath, std::string("//tmp/maxrun/stock/File/") + expected[i].dir);
        EXPECT_EQ(area.fInfo, expected[i].info);
        EXPECT_EQ(area.fPriv, expected[i].priv);
        EXPECT_EQ(area.fList, area.fPath + "files.bbs");
    }
}

}  // namespace
