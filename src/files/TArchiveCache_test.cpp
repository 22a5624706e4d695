/*
 * Checks the cache through its text: the exact bytes written, the records read back from them, and
 * the texts that are refused. The caches here keep two members, one fewer than `archive` has, so
 * the cut is tested along the way. What a run has seen is played by calls of `find` and `store`,
 * whose order decides what `text` and `unchanged` give.
 */
#include "files/TArchiveCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The six values differ, so two fields swapped in writing would show in the expected text. kOther
// differs from kKey in the inode alone, which must be enough for a record of its own.
const TArchiveKey kKey{1, 2, 300, 400, 500, 600};
const TArchiveKey kOther{1, 3, 300, 400, 500, 600};

// Holds the awkward cases: a name with a blank, '%' and CR LF, an empty name with a negative time,
// and a description with the bytes 0x01 and 0x7F.
TArchiveContents archive() {
    TArchiveContents contents;
    contents.archive = true;
    contents.members = {{"A B%\r\n.TXT", 5, 946684800}, {"", 0, -1}, {"third", 1, 2}};
    contents.count = 3;
    contents.diz = "GAME\r\n\x01%\x7F";
    contents.stopped = true;
    contents.unpacked = 4096;
    contents.damaged = true;
    contents.damage = "Truncated ZIP file header";
    return contents;
}

TEST(TArchiveCache, WritesAndReadsBackItsRecords) {
    TArchiveCache cache(2);
    cache.store(kKey, archive());
    cache.store(kOther, TArchiveContents());
    const std::string text = cache.text();
    // The A line ends in count 3, truncated 0, stopped 1, 4096 bytes unpacked, damaged 1. The
    // count stays 3 though "third" is cut, and the empty name leaves a blank before the line end.
    EXPECT_EQ(text,
              "KAP archive cache 3 entries=2\r\n"
              "A 1 2 300 400 500.600 3 0 1 4096 1\r\n"
              "M 5 946684800 A B%25%0D%0A.TXT\r\n"
              "M 0 -1 \r\n"
              "D GAME%0D%0A%01%25%7F\r\n"
              "E Truncated ZIP file header\r\n"
              "N 1 3 300 400 500.600\r\n");
    TArchiveCache again(2);
    ASSERT_TRUE(again.parse(text));
    // This lookup also marks the record as seen; kOther is not asked for, so its N line is missing
    // from the text compared at the end.
    const TArchiveContents* back = again.find(kKey);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->members.size(), 2u);
    EXPECT_EQ(back->members[0].name, "A B%\r\n.TXT");
    EXPECT_EQ(back->members[1].time, -1);
    EXPECT_EQ(back->count, 3u);
    EXPECT_EQ(back->diz, archive().diz);
    EXPECT_TRUE(back->stopped);
    EXPECT_EQ(back->unpacked, 4096u);
    EXPECT_TRUE(back->damaged);
    EXPECT_EQ(back->damage, "Truncated ZIP file header");
    // Only what this run saw is written again.
    EXPECT_EQ(again.text(), text.substr(0, text.find("N ")));
}

// A run that sees the cache file's records again, in its order, leaves the file as it is; any
// other run writes it anew.
TEST(TArchiveCache, IsUnchangedWhenTheRunSawItsRecordsInItsOrder) {
    TArchiveCache first(2);
    first.store(kKey, archive());
    first.store(kOther, TArchiveContents());
    const std::string text = first.text();
    EXPECT_FALSE(first.unchanged());  // read anew, not taken from a file
    const struct {
        const char* what;
        std::vector<TArchiveKey> seen;
        bool unchanged;
    } cases[] = {
        {"the same records in the same order", {kKey, kOther}, true},
        {"the same records in another order", {kOther, kKey}, false},
        {"a record fewer", {kKey}, false},
        {"none", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TArchiveCache cache(2);
        ASSERT_TRUE(cache.parse(text));
        // The order of these lookups is the order in which the cache lists its records as seen.
        for (const TArchiveKey& key : c.seen) EXPECT_NE(cache.find(key), nullptr);
        EXPECT_EQ(cache.unchanged(), c.unchanged);
        // Ties the shortcut to what it stands for: `unchanged` must be true exactly when writing
        // would give the same bytes.
        EXPECT_EQ(cache.text() == text, c.unchanged);
    }
    TArchiveCache more(2);
    ASSERT_TRUE(more.parse(text));
    more.find(kKey);
    more.find(kOther);
    // Both records of the file were seen in order, so it is the added one alone that makes the
    // difference.
    more.store(TArchiveKey{9, 9, 9, 9, 9, 9}, TArchiveContents());
    EXPECT_FALSE(more.unchanged());
}

TEST(TArchiveCache, AFileThatDoesNotParseIsIgnoredWhole) {
    const std::string good = "KAP archive cache 3 entries=2\r\nN 1 2 300 400 500.600\r\n";
    const char* bad[] = {
        "",
        "KAP archive cache 3 entries=3\r\nN 1 2 300 400 500.600\r\n",  // other number kept
        "KAP archive cache 2 entries=2\r\nN 1 2 300 400 500.600\r\n",  // an older version
        "KAP archive cache 3 entries=2\nN 1 2 300 400 500.600\n",      // LF only
        "KAP archive cache 3 entries=2\r\nN 1 2 300 400 500\r\n",
        "KAP archive cache 3 entries=2\r\nN 1 2 300 400 500.600 7\r\n",
        "KAP archive cache 3 entries=2\r\nM 1 2 orphan\r\n",
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 2 0 0\r\n",
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 2 0\r\n",
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 0 67108865\r\n",  // past the limit
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0\r\n",             // version 1's line
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 0 0\r\n",         // version 2's line
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 0 0 2\r\n",
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 0 0 0\r\nE why\r\n",  // not damaged
        "KAP archive cache 3 entries=2\r\nA 1 2 3 4 5.6 1 0 0 0 0\r\nD %zz\r\n",
        "KAP archive cache 3 entries=2\r\nN 1 2 300 400 500.600\r\nX\r\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TArchiveCache cache(2);
        // Taken first so that there is something to lose: the refused text after it must leave
        // this record in place.
        ASSERT_TRUE(cache.parse(good));
        EXPECT_FALSE(cache.parse(text));
        EXPECT_NE(cache.find(kKey), nullptr);  // what it held stays
    }
}

}  // namespace
