/*
 * Checks the page record through its text: writing and reading back, refusing bad lines, and what
 * becomes of old pages in a new run. Each test builds its own manifests in memory and compares
 * previous(), stale() or text() with exact values.
 */
#include "output/TPageManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The inputs are the hash with its low eight bits flipped, so that a mix-up of the two fields
// shows in the text: hash 1 gives inputs fe.
TContentRecord record(uint64_t hash, uint64_t size, int64_t sec, int64_t nsec) {
    TContentRecord r;
    r.hash = hash;
    r.inputs = hash ^ 0xFF;
    r.size = size;
    r.mtimeSec = sec;
    r.mtimeNsec = nsec;
    return r;
}

TEST(TPageManifestTest, RecordReadsBackAsWritten) {
    TPageManifest first;
    first.written("allfiles.html", record(0x0123456789ABCDEFULL, 2249, 1797449218, 317712416));
    // Capitals sort before small letters, so this page comes first in the text although it is
    // entered second. Its 5 nanoseconds also check the padding to nine digits.
    first.written("UTIL.DOS.html", record(1, 0, 0, 5));
    const std::string text = first.text();
    EXPECT_EQ(text,
              "KAP pages 1\r\n"
              "0000000000000001 00000000000000fe 0 0.000000005 UTIL.DOS.html\r\n"
              "0123456789abcdef 0123456789abcd10 2249 1797449218.317712416 allfiles.html\r\n");
    TPageManifest second;
    second.parse(text);
    // An ASSERT ends the test here on null, before the next line would dereference the pointer.
    ASSERT_NE(second.previous("allfiles.html"), nullptr);
    EXPECT_EQ(*second.previous("allfiles.html"),
              record(0x0123456789ABCDEFULL, 2249, 1797449218, 317712416));
    EXPECT_EQ(second.previous("UTIL.html"), nullptr);
}

// Only well-formed lines that name a page are taken; a record of another format is ignored.
TEST(TPageManifestTest, OnlyPlainPageNamesAreTaken) {
    TPageManifest manifest;
    // The lines end in a bare LF here, while text() writes CR LF. After GOOD.html each line breaks
    // a rule: 5.1000000000, for example, has nanoseconds above 999999999, and the hash of
    // SHORT.html has 15 digits.
    manifest.parse(
        "KAP pages 1\n"
        "0000000000000001 0000000000000000 10 5.000000000 GOOD.html\n"
        "0000000000000001 0000000000000000 10 5.000000000 ../KAP.CFG\n"
        "0000000000000001 0000000000000000 10 5.000000000 ..\n"
        "0000000000000001 0000000000000000 10 5.000000000 sub/x.html\n"
        "0000000000000001 0000000000000000 10 5.000000000 .hidden.html\n"
        "0000000000000001 0000000000000000 10 5.000000000 A B.html\n"
        "0000000000000001 0000000000000000 10 5.000000000 notes.txt\n"
        "0000000000000001 0000000000000000 10 5.000000000 .html\n"
        "0000000000000001 0000000000000000 -10 5.000000000 NEG.html\n"
        "0000000000000001 0000000000000000 10 5.1000000000 NSEC.html\n"
        "000000000000001 0000000000000000 10 5.000000000 SHORT.html\n"
        "0000000000000001 0000000000000000 10 5 NODOT.html\n"
        "garbage\n");
    // Nothing was written in this run, so stale() lists every page that parse() took.
    EXPECT_EQ(manifest.stale(), std::vector<std::string>{"GOOD.html"});
    TPageManifest other;
    other.parse("KAP pages 2\r\n0000000000000001 10 5.000000000 GOOD.html\r\n");
    EXPECT_TRUE(other.stale().empty());
}

// Stale pages are those of the last record that this run did not write; a page that failed
// keeps its old record, and a forgotten stale page leaves the record.
TEST(TPageManifestTest, StalePagesAndTheNewRecord) {
    TPageManifest manifest;
    manifest.parse(
        "KAP pages 1\r\n"
        "0000000000000001 0000000000000000 1 1.000000000 A.html\r\n"
        "0000000000000002 0000000000000000 2 2.000000000 B.html\r\n"
        "0000000000000003 0000000000000000 3 3.000000000 C.html\r\n"
        "0000000000000004 0000000000000000 4 4.000000000 D.html\r\n");
    manifest.written("A.html", record(9, 9, 9, 9));
    manifest.keptOld("B.html");
    manifest.keptOld("NEW.html");  // failed, never written before: not recorded
    EXPECT_EQ(manifest.stale(), (std::vector<std::string>{"C.html", "D.html"}));
    manifest.forget("C.html");
    manifest.forget("A.html");  // a page of this run is never forgotten
    // A has its new record, B its old one through keptOld(), C is gone, and D stays because it is
    // stale but was not forgotten.
    EXPECT_EQ(manifest.text(),
              "KAP pages 1\r\n"
              "0000000000000009 00000000000000f6 9 9.000000009 A.html\r\n"
              "0000000000000002 0000000000000000 2 2.000000000 B.html\r\n"
              "0000000000000004 0000000000000000 4 4.000000000 D.html\r\n");
}

}  // namespace
