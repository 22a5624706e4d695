/*
 * Builds area files in memory, walks them with the reader and reads back each area the walk finds.
 * Records from the builder become bytes, readerOf puts a reader over them, walkAreas collects
 * name, offset and descOnly of each entry, and getArea then gets a walked offset to check the
 * fields. The first tests settle what good records give; later ones cut or damage the bytes and
 * look at how the walk ends. Two tests need the stock files in the shared directory and skip
 * themselves without them; one writes a temporary directory to check how the file is found.
 */
#include "areas/TMaxAreaConfig_v3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TAreaDbBuilder.h"
#include "TAreaWalk.h"
#include "TTempDir.h"
#include "platform/THostFs.h"

namespace {

// Takes the bytes by value and moves them on, so a test can hand over a temporary or keep its own
// image for the next round, as DamagedBytesAnywhere does.
std::unique_ptr<TMaxAreaConfig_v3> readerOf(std::string bytes, TAreaSort sort = {}) {
    return areaReaderOf<TMaxAreaConfig_v3>(std::move(bytes), sort);
}

// The areas of the board's stock configuration, as its compiler writes them.
std::vector<TFAreaRecord> stockAreas() {
    // Three of the download paths end in a backslash followed by a slash. The expected paths in
    // the tests keep both characters, so the odd ending must stay.
    std::vector<TFAreaRecord> records = {
        fareaArea("0", "File\\Uncheck/", "Unchecked uploads", "Sysop"),
        fareaArea("1", "File\\NewUp\\/", "New Files", "Demoted"),
        fareaArea("2", "File\\Util\\/", "General Utilities", "Demoted"),
        fareaArea("3", "File\\Max\\/", "Maximus-related files", "Demoted"),
    };
    records[0].uppath = "File\\Uncheck/";
    // Starts at 1 because record 0 has an upload path without the backslash. The field checks
    // never look at upload paths, but BuilderMatchesTheStockLayout compares whole files, so the
    // spelling counts there.
    for (size_t i = 1; i < records.size(); ++i) records[i].uppath = "File\\Uncheck\\/";
    return records;
}

TEST(TMaxAreaConfig_v3, ReadsAreasWithTheirFields) {
    auto reader = readerOf(buildFAreaDat(stockAreas()));
    ASSERT_TRUE(reader->check());
    const auto walked = walkAreas(*reader);
    // ASSERT and not EXPECT: the code below indexes walked[0] and expected[i], so there must be
    // exactly four entries before it goes on.
    ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"0", "1", "2", "3"}));
    // The first record starts right behind the four signature bytes.
    EXPECT_EQ(walked[0].offset, 4);

    struct {
        const char* path;
        const char* info;
        const char* priv;
    } const expected[] = {
        {"File\\Uncheck/", "Unchecked uploads", "Sysop"},
        {"File\\NewUp\\/", "New Files", "Demoted"},
        {"File\\Util\\/", "General Utilities", "Demoted"},
        {"File\\Max\\/", "Maximus-related files", "Demoted"},
    };
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(walked[i].name);
        EXPECT_FALSE(walked[i].descOnly);
        TArea area;
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry(walked[i].name, walked[i].offset, {})));
        EXPECT_EQ(area.fPath, expected[i].path);
        EXPECT_EQ(area.fInfo, expected[i].info);
        // The stock areas name no list file, so "files.bbs" is put straight behind the path, which
        // already ends in a separator.
        EXPECT_EQ(area.fList, std::string(expected[i].path) + "files.bbs");
        EXPECT_EQ(area.fPriv, expected[i].priv);
        EXPECT_EQ(area.fName, "");  // the area list fills the name
    }
}

TEST(TMaxAreaConfig_v3, EntriesCarryTheReadersSort) {
    const TAreaSort sort(TAreaSort::SortByDate, TAreaSort::SortDescending);
    auto reader = readerOf(buildFAreaDat({fareaArea("A", "x\\")}), sort);
    std::string name;
    bool descOnly = true;
    // The entry itself is needed for its sortInfo, so this test walks by hand: to the top first,
    // then a single step.
    reader->locateToTop();
    const auto entry = reader->locateNextRecord(name, descOnly);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sortInfo(), sort);
}

// The name comes back in upper case, while path, description and access text keep their case. A
// separator is added only where the path lacks one, and its kind follows the path: "C:\FILES\UTIL"
// gets a backslash, "/var/max/file" a slash. A list file given in the record is taken as it
// stands, even when it lies in another directory than the files.
TEST(TMaxAreaConfig_v3, FieldsKeepTheirCaseAndPathsGetTheirSeparator) {
    struct Case {
        const char* downpath;
        const char* filesbbs;
        const char* path;
        const char* list;
    } const cases[] = {
        {"File\\NewUp\\/", "", "File\\NewUp\\/", "File\\NewUp\\/files.bbs"},
        {"C:\\FILES\\UTIL", "", "C:\\FILES\\UTIL\\", "C:\\FILES\\UTIL\\files.bbs"},
        {"C:\\FILES\\UTIL\\", "", "C:\\FILES\\UTIL\\", "C:\\FILES\\UTIL\\files.bbs"},
        {"/var/max/file", "", "/var/max/file/", "/var/max/file/files.bbs"},
        {"d:\\Util", "d:\\Lists\\Util.Bbs", "d:\\Util\\", "d:\\Lists\\Util.Bbs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downpath);
        auto reader = readerOf(buildFAreaDat(
            {fareaArea("util.dos", c.downpath, "Mixed Case", "Normal/1C", c.filesbbs)}));
        const auto walked = walkAreas(*reader);
        ASSERT_EQ(namesOf(walked), std::vector<std::string>{"UTIL.DOS"});
        TArea area;
        ASSERT_TRUE(reader->getArea(area, TAreaListEntry("UTIL.DOS", walked[0].offset, {})));
        EXPECT_EQ(area.fPath, c.path);
        EXPECT_EQ(area.fList, c.list);
        EXPECT_EQ(area.fInfo, "Mixed Case");
        EXPECT_EQ(area.fPriv, "Normal/1C");
    }
}

TEST(TMaxAreaConfig_v3, WhatARecordIs) {
    struct Case {
        const char* what;
        TFAreaRecord record;
        bool listed;  // an entry at all
        bool descOnly;
    };
    // Replaces all attribute bits, also those the record was built with, so a case states the
    // complete value. The record is a copy and the caller's stays as it was.
    auto withAttribs = [](TFAreaRecord r, uint16_t attribs) {
        r.attribs = attribs;
        return r;
    };
    // 0x4000 opens a division and 0x8000 closes one; 0xC000 is both and gives no entry here. A
    // download path outweighs either bit and makes the record a file area. A lone separator counts
    // as no path: with 0x4000 the record is a division, without it there is no entry. 0x0019 is
    // hidden and 0x0017 is not, so the bit that decides is 0x0008, the only one set in the first
    // and clear in the second that matters here.
    const Case cases[] = {
        {"file area", fareaArea("A", "d\\"), true, false},
        {"division begin", fareaDivision("DIV", "A division"), true, true},
        {"division with display file", fareaDivision("DIV", "d", "", "div.bbs"), true, true},
        {"division begin and end bits", withAttribs(fareaDivision("DIV", "d"), 0xC000), false,
         false},
        {"division end", fareaDivisionEnd(), false, false},
        {"division end with a name", withAttribs(fareaDivision("DIV", "d"), 0x8000), false, false},
        {"division end bit with a download path", withAttribs(fareaArea("A", "d\\"), 0x8000), true,
         false},
        {"division bit with a download path", withAttribs(fareaArea("A", "d\\"), 0x4000), true,
         false},
        {"division bit with a lone separator", withAttribs(fareaArea("A", "/"), 0x4000), true,
         true},
        {"hidden area", withAttribs(fareaArea("A", "d\\"), kFAreaHidden), true, true},
        {"hidden among other bits", withAttribs(fareaArea("A", "d\\"), 0x0019), true, true},
        {"other bits", withAttribs(fareaArea("A", "d\\"), 0x0017), true, false},
        {"no download path", fareaArea("A", ""), false, false},
        {"lone slash", fareaArea("A", "/"), false, false},
        {"lone backslash", fareaArea("A", "\\"), false, false},
        {"empty name", fareaArea("", "d\\"), false, false},
        {"division without a name", fareaDivision("", "d"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A good area behind it shows that the walk goes on.
        auto reader = readerOf(buildFAreaDat({c.record, fareaArea("NEXT", "n\\")}));
        const auto walked = walkAreas(*reader);
        // NEXT is counted in both outcomes, so a listed record gives two entries and a dropped one
        // gives one. descOnly is compared only for listed records, because otherwise walked[0] is
        // NEXT itself.
        ASSERT_EQ(walked.size(), c.listed ? 2u : 1u);
        EXPECT_EQ(walked.back().name, "NEXT");
        if (c.listed) {
            EXPECT_EQ(walked[0].descOnly, c.descOnly);
        }
    }
}

TEST(TMaxAreaConfig_v3, DivisionRecordGivesItsDescription) {
    // Three records give two entries, since the closing record has none. The heading carries a
    // display file as well, and getArea must still give the description.
    auto reader = readerOf(buildFAreaDat({fareaDivision("files", "All the files", "", "div.bbs"),
                                          fareaArea("FILES.UTIL", "u\\"), fareaDivisionEnd()}));
    const auto walked = walkAreas(*reader);
    ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"FILES", "FILES.UTIL"}));
    TArea area;
    ASSERT_TRUE(reader->getArea(area, TAreaListEntry("FILES", walked[0].offset, {})));
    EXPECT_EQ(area.fInfo, "All the files");
}

// The heap lies behind the override entries, whose size depends on the build that wrote
// the file; the chain that ends exactly at the end of the file tells which.
TEST(TMaxAreaConfig_v3, OverridesOfEightAndTwelveBytes) {
    // Without overrides both sizes give the same layout, and the reader reports 8 even for a file
    // built with 12. With {1, 0, 2} at 12 bytes, steps of 8 would look for the second record 4
    // bytes early. With {0, 0, 5} both sizes reach the last record correctly, and only the end of
    // the file decides: 8-byte steps stop 5 * 4 = 20 bytes short of it.
    struct Case {
        int overrideSize;
        std::vector<uint16_t> numOver;
        size_t detected;
    } const cases[] = {
        {8, {0, 0, 0}, 8}, {12, {0, 0, 0}, 8},  {8, {1, 0, 2}, 8},   {12, {1, 0, 2}, 12},
        {8, {3, 3, 3}, 8}, {12, {3, 3, 3}, 12}, {12, {0, 0, 5}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overrideSize << " bytes, first " << c.numOver[0]);
        std::vector<TFAreaRecord> records = {
            fareaArea("A", "a\\", "Area A", "Sysop"),
            fareaDivision("B", "Division B"),
            fareaArea("B.C", "c\\", "Area C", "Normal"),
        };
        for (size_t i = 0; i < records.size(); ++i) records[i].numOver = c.numOver[i];
        auto reader = readerOf(buildFAreaDat(records, c.overrideSize));
        EXPECT_EQ(reader->overrideSize(), c.detected);
        const auto walked = walkAreas(*reader);
        ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"A", "B", "B.C"}));
        const char* infos[] = {"Area A", "Division B", "Area C"};
        for (size_t i = 0; i < walked.size(); ++i) {
            TArea area;
            // The description lies in the heap behind the overrides, so the right text shows that
            // getArea uses the detected size just as the walk does.
            ASSERT_TRUE(
                reader->getArea(area, TAreaListEntry(walked[i].name, walked[i].offset, {})));
            EXPECT_EQ(area.fInfo, infos[i]);
        }
    }
}

TEST(TMaxAreaConfig_v3, FixedPartLongerThan64Bytes) {
    TFAreaRecord longer = fareaArea("LONG", "l\\", "Longer fixed part");
    // With 16 bytes more than the usual 64, the heap starts at 80. Both the step to NEXT and the
    // text lookup must go by the record's own length and not by a constant.
    longer.fixedLen = 80;
    auto reader = readerOf(buildFAreaDat({longer, fareaArea("NEXT", "n\\")}));
    const auto walked = walkAreas(*reader);
    ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"LONG", "NEXT"}));
    TArea area;
    ASSERT_TRUE(reader->getArea(area, TAreaListEntry("LONG", walked[0].offset, {})));
    EXPECT_EQ(area.fInfo, "Longer fixed part");
}

TEST(TMaxAreaConfig_v3, IdentificationAndMissingFile) {
    // The first four bytes alone decide check(): the bare signature passes with no record behind
    // it, while the two foreign signatures fail in front of an intact record.
    const std::string good = buildFAreaDat({fareaArea("A", "a\\")});
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    } const cases[] = {
        {"good", good, true},
        {"signature only", good.substr(0, 4), true},
        {"empty", "", false},
        {"three bytes", good.substr(0, 3), false},
        {"wrong signature", "\x3A\x95\x01\x1B" + good.substr(4), false},
        {"AREA.DAT", "ADAT" + good.substr(4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reader = readerOf(c.bytes);
        EXPECT_EQ(reader->check(), c.ok);
        if (!c.ok) {
            std::string name;
            bool descOnly = true;
            // A caller that ignores check() must still get nothing: no entry, and no area even at
            // offset 4, where the first record of a good file lies.
            EXPECT_EQ(reader->locateNextRecord(name, descOnly), nullptr);
            TArea area;
            EXPECT_FALSE(reader->getArea(area, TAreaListEntry("A", 4, {})));
        }
    }
}

TEST(TMaxAreaConfig_v3, FindsTheFileWithoutRegardToCase) {
    THostFs host;
    TTempDir dir;
    dir.write("max/farea.dat", buildFAreaDat({fareaArea("A", "a\\")}));
    // The file is written as max/farea.dat. The reader gets the directory without a separator,
    // with one, and in another case, so it has to join and match the name itself.
    for (const std::string& path : {dir / "max", dir / "max/", dir / "MAX/"}) {
        SCOPED_TRACE(path);
        TMaxAreaConfig_v3 reader(host, path, TAreaSort());
        EXPECT_TRUE(reader.check());
        EXPECT_EQ(namesOf(walkAreas(reader)), std::vector<std::string>{"A"});
    }
    // A directory that does not exist is no error on construction; check() is where the caller
    // learns of it.
    TMaxAreaConfig_v3 missing(host, dir / "nothing/", TAreaSort());
    EXPECT_FALSE(missing.check());
}

TEST(TMaxAreaConfig_v3, WalkRestartsAtTheTop) {
    auto reader = readerOf(buildFAreaDat(stockAreas()));
    // The first walk leaves the reader behind the last record. If that position were kept, the
    // second walk would find nothing.
    EXPECT_EQ(walkAreas(*reader).size(), 4u);
    EXPECT_EQ(walkAreas(*reader).size(), 4u);
}

TEST(TMaxAreaConfig_v3, GetAreaAtAPlaceWithoutARecord) {
    auto reader = readerOf(buildFAreaDat(stockAreas()));
    // -1 lies before the file, 0 is the signature, 5 is one byte into the first record, and 1 <<
    // 20 is far behind the end.
    for (int64_t offset : {int64_t{-1}, int64_t{0}, int64_t{5}, int64_t{1 << 20}}) {
        SCOPED_TRACE(offset);
        TArea area;
        // A mark in the output: a refused call must leave it as it was.
        area.fInfo = "untouched";
        EXPECT_FALSE(reader->getArea(area, TAreaListEntry("X", offset, {})));
        EXPECT_EQ(area.fInfo, "untouched");
    }
}

// A damaged record between two good ones: either it is skipped and the walk goes on, or the
// walk ends at it; nothing is read outside the file.
TEST(TMaxAreaConfig_v3, MalformedRecords) {
    // Starts from a record that would be listed as it is, so when BAD is absent from a walk, the
    // change is the reason.
    auto damaged = [](auto change) {
        TFAreaRecord r = fareaArea("BAD", "b\\", "Bad", "Sysop");
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        TFAreaRecord record;
        std::vector<std::string> expected;
    };
    // Damage inside a record, such as a bad text offset, costs only that record, because its sizes
    // still lead on to LAST. Damage to the sizes themselves ends the walk, because the next record
    // can no longer be found. A LEN of 40 is too short for a usable record but still leads on,
    // whereas a LEN of 0 leads nowhere. Patches are pairs of an offset in the fixed part and the
    // 16-bit value put there: 10 is the name, 18 the description, 8 the access text.
    const Case cases[] = {
        {"name offset outside the heap",
         damaged([](auto& r) {
             r.patches = {{10, 500}};
         }),
         {"FIRST", "LAST"}},
        {"description offset at the heap's end",
         damaged([](auto& r) {
             // The record size less the 64 fixed bytes is the heap size, and that is the first
             // offset outside the heap. The size is taken before the patch is set, so it belongs
             // to the undamaged record.
             r.patches = {{18, static_cast<uint16_t>(buildFAreaRecord(r).size() - 64)}};
         }),
         {"FIRST", "LAST"}},
        {"access offset outside the heap",
         damaged([](auto& r) {
             r.patches = {{8, 65535}};
         }),
         {"FIRST", "LAST"}},
        {"text without NUL",
         damaged([](auto& r) { r.rawHeap = std::string("\0BAD", 4); }),
         {"FIRST", "LAST"}},
        {"heap of 0 bytes", damaged([](auto& r) { r.rawHeap = ""; }), {"FIRST", "LAST"}},
        {"LEN below 64", damaged([](auto& r) { r.fixedLen = 40; }), {"FIRST", "LAST"}},
        {"LEN 0 ends the walk", damaged([](auto& r) { r.lenField = 0; }), {"FIRST"}},
        {"65535 overrides", damaged([](auto& r) { r.numOverField = 65535; }), {"FIRST"}},
        {"heap beyond the file", damaged([](auto& r) { r.cbHeapField = 60000; }), {"FIRST"}},
        {"heap size one short",
         damaged([](auto& r) {
             // With the heap one byte short, the next record is looked for one byte early, and
             // LAST is not found.
             r.cbHeapField = static_cast<uint16_t>(buildFAreaRecord(r).size() - 64 - 1);
         }),
         {"FIRST"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reader = readerOf(
            buildFAreaDat({fareaArea("FIRST", "f\\"), c.record, fareaArea("LAST", "l\\")}));
        // The signature is intact in each case, so check() passes and the damage shows only in the
        // walk.
        ASSERT_TRUE(reader->check());
        const auto walked = walkAreas(*reader);
        EXPECT_EQ(namesOf(walked), c.expected);
        expectWalkedAreasRead(*reader, walked);
    }
}

TEST(TMaxAreaConfig_v3, EveryTruncation) {
    for (int overrideSize : {8, 12}) {
        std::vector<TFAreaRecord> records = stockAreas();
        // Six records but five names: the heading goes in between "1" and "2", and the closing
        // record added last gives no entry.
        records.insert(records.begin() + 2, fareaDivision("DIV", "Division"));
        records.push_back(fareaDivisionEnd());
        // Two overrides make the 8-byte and the 12-byte layout differ by 8 bytes; without them the
        // size could not be told even from the whole file.
        records[1].numOver = 2;
        const std::string full = buildFAreaDat(records, overrideSize);
        const std::vector<std::string> all = {"0", "1", "DIV", "2", "3"};
        // The upper bound is included, so the last round reads the uncut file.
        for (size_t length = 0; length <= full.size(); ++length) {
            SCOPED_TRACE(testing::Message() << overrideSize << " bytes, length " << length);
            auto reader = readerOf(full.substr(0, length));
            // The signature is enough here too: a file cut in the middle of its first record
            // passes check() though it holds no whole record.
            ASSERT_EQ(reader->check(), length >= 4);
            const auto walked = walkAreas(*reader);
            // A file cut short cannot tell 12-byte overrides; then only the bounds are checked.
            const bool sizeKnown = reader->overrideSize() == static_cast<size_t>(overrideSize);
            if (sizeKnown) {
                // Guards the iterator arithmetic below: all.begin() + walked.size() must not pass
                // the end of `all`.
                ASSERT_LE(walked.size(), all.size());
                // Whole records, in order.
                EXPECT_EQ(namesOf(walked),
                          std::vector<std::string>(all.begin(), all.begin() + walked.size()));
            }
            expectWalkedAreasRead(*reader, walked);
            // Only the uncut file must give all five names. A shorter one may give fewer, though a
            // cut in the closing record can still leave all of them.
            if (length == full.size()) {
                EXPECT_EQ(walked.size(), all.size());
            }
        }
    }
}

// Bytes changed all over a good file: whatever comes out, the reader stays inside the buffer
// and the walk ends.
TEST(TMaxAreaConfig_v3, DamagedBytesAnywhere) {
    std::vector<TFAreaRecord> records = stockAreas();
    // A single override keeps the size detection in play, as in a file without any the two sizes
    // would not differ.
    records[2].numOver = 1;
    const std::string full = buildFAreaDat(records, 12);
    uint32_t seed = 12345;
    // The fixed seed gives the same damage in each run, so a failing round can be repeated. The
    // shift drops the low bits, which repeat in short cycles in a generator of this kind and would
    // otherwise steer the modulo below.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = full;
        // One to four hits: round 0 gives 1, round 3 gives 4, round 4 gives 1 again. Positions
        // start at 4, so the signature stays whole and the damage reaches the record code instead
        // of stopping at check(). Two hits may fall on the same byte.
        for (int hits = 1 + round % 4; hits > 0; --hits) {
            bytes[4 + next() % (bytes.size() - 4)] = static_cast<char>(next());
        }
        auto reader = readerOf(bytes);
        const auto walked = walkAreas(*reader);
        // Each entry takes up bytes of the file, so more entries than bytes would mean that the
        // walk visits places twice.
        EXPECT_LE(walked.size(), bytes.size());
        expectWalkedAreasRead(*reader, walked);
    }
}

TEST(TMaxAreaConfig_v3, StockFile) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock";
    TFileStatus st;
    if (!THostFs().status(stock + "/farea.dat", &st)) GTEST_SKIP() << "no stock files";
    THostFs host;
    TMaxAreaConfig_v3 reader(host, stock + "/", TAreaSort());
    ASSERT_TRUE(reader.check());
    // This does not show that the file holds 8-byte overrides: 8 is also the answer for a file
    // without any.
    EXPECT_EQ(reader.overrideSize(), 8u);
    const auto walked = walkAreas(reader);
    ASSERT_EQ(namesOf(walked), (std::vector<std::string>{"0", "1", "2", "3"}));
    struct {
        const char* path;
        const char* info;
        const char* priv;
    } const expected[] = {
        {"File\\Uncheck/", "Unchecked uploads", "Sysop"},
        {"File\\NewUp\\/", "New Files", "Demoted"},
        {"File\\Util\\/", "General Utilities", "Demoted"},
        {"File\\Max\\/", "Maximus-related files", "Demoted"},
    };
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(walked[i].descOnly);
        TArea area;
        ASSERT_TRUE(reader.getArea(area, TAreaListEntry(walked[i].name, walked[i].offset, {})));
        EXPECT_EQ(area.fPath, expected[i].path);
        EXPECT_EQ(area.fInfo, expected[i].info);
        EXPECT_EQ(area.fPriv, expected[i].priv);
        EXPECT_EQ(area.fList, std::string(expected[i].path) + "files.bbs");
    }
}

// The builder lays the stock areas out byte for byte as the board's compiler did, apart from
// bytes the reader never looks at.
TEST(TMaxAreaConfig_v3, BuilderMatchesTheStockLayout) {
    const std::string stock = KAP_SHARED_DIR "/maximus/stock/farea.dat";
    std::string bytes;
    if (THostFs().readFile(stock, &bytes, THostFs::kMaxSettingsFile) != THostFs::TRead::OK) {
        GTEST_SKIP() << "no stock files";
    }
    const std::string built = buildFAreaDat(stockAreas());
    // Equal sizes also keep the copying below within both strings.
    ASSERT_EQ(built.size(), bytes.size());
    // Offsets 28..31 of each fixed part hold values the reader does not use.
    size_t record = 4;
    for (int i = 0; i < 4; ++i) {
        // Puts the builder's values into the local copy of the stock bytes, so the final
        // comparison passes over these four and still covers everything else.
        for (size_t k = 28; k < 32; ++k) bytes[record + k] = built[record + k];
        // The byte at offset 4 is the low byte of the heap size. It is enough because these heaps
        // are shorter than 256 bytes, and no override entries lie in between. The cast keeps a
        // value above 127 from turning negative where char is signed.
        record += 64 + static_cast<uint8_t>(bytes[record + 4]);
    }
    EXPECT_EQ(built, bytes);
}

}  // namespace
