/*
 * Checks the summary table by comparing its printed text and its totals with values worked out by
 * hand. Small helpers build an area, a compact template and the finished text, so a case needs
 * only sizes and the expected output. Other tests look at the handles themselves, counting how
 * many share one value as lists come and go.
 */
#include "output/TAreaInfo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using K = TFormattedOutput;

TArea makeArea(const std::string& name, const std::string& desc) {
    TArea area;
    area.fName = name;
    area.fInfo = desc;
    return area;
}

// A compact table: totals in header and trailer, one row per area.
TFormattedOutput summaryTemplate() {
    // In the expected texts a run of letters is as wide as its field with both percent signs, so
    // `%IIII%` fills six columns, while `%R%` and `%P%` print without padding.
    TFormattedOutput format;
    format.insert('H', "head %R% %P%");
    format.insert('L', "[%aaaa%|%cccc%|%IIII%|%EEEEEEEE%]");
    format.insert('T', "tail %QQQQ% %OOOOOOOOOOOO%");
    return format;
}

std::string writeTable(TAreaInfoList& list, bool inKBytes) {
    std::ostringstream out;
    list.write(out, inKBytes);
    return out.str();
}

TEST(TAreaInfoList, TotalsInBytesAndKilobytes) {
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        bool inKBytes;
        const char* expected;
    };
    // In the last case each size fits in 32 bits and only the sum does not: a total wrapped at 4
    // GiB would print 2147483649.
    const Case cases[] = {
        {"empty, bytes", {}, false, "head 0 0\r\ntail      0              0\r\n"},
        {"empty, kilobytes", {}, true, "head 0 0K\r\ntail      0             0K\r\n"},
        {"one byte, kilobytes: row rounds up, total down",
         {1},
         true,
         "head 1 0K\r\n[A0    |desc  |     1|        1K]\r\ntail      1             0K\r\n"},
        {"two times 600 bytes",
         {600, 600},
         false,
         "head 2 1200\r\n[A0    |desc  |     1|       600]\r\n[A1    |desc  |     1|       600]\r\n"
         "tail      2           1200\r\n"},
        {"two times 600 bytes, kilobytes",
         {600, 600},
         true,
         "head 2 1K\r\n[A0    |desc  |     1|        1K]\r\n[A1    |desc  |     1|        1K]\r\n"
         "tail      2             1K\r\n"},
        {"past 4 GiB the byte total is printed whole",
         {3221225472, 3221225473},
         false,
         "head 2 6442450945\r\n[A0    |desc  |     1|3221225472]\r\n[A1    |desc  |     "
         "1|3221225473]\r\n"
         "tail      2     6442450945\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh template and list for each case, so that no parameter or total carries over.
        TFormattedOutput format = summaryTemplate();
        TAreaInfoList list(format);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            list.add(TAreaInfo(makeArea("A" + std::to_string(i), "desc"), 1, c.sizes[i]));
        }
        EXPECT_EQ(writeTable(list, c.inKBytes), c.expected);
    }
}

TEST(TAreaInfoList, KilobyteSumKeepsTheBytesBelowOneKilobyte) {
    TFormattedOutput format;
    TAreaInfoList list(format);
    list.add(TAreaInfo(makeArea("A", ""), 3, 1023));
    EXPECT_EQ(list.getSize(), 0u);
    EXPECT_EQ(list.getMinor(), 1023u);
    // One byte more fills the kilobyte: the carry must raise the size to 1 and leave no remainder.
    list.add(TAreaInfo(makeArea("B", ""), 4, 1));
    EXPECT_EQ(list.getSize(), 1u);
    EXPECT_EQ(list.getMinor(), 0u);
    EXPECT_EQ(list.getBytes(), 1024u);
    EXPECT_EQ(list.getCount(), 7);
    // Five more kilobytes make 6 with a remainder of 1023; the next 2 bytes make that 1025, which
    // gives 7 kilobytes and 1 byte.
    list.add(TAreaInfo(makeArea("C", ""), 0, 5 * 1024 + 1023));
    list.add(TAreaInfo(makeArea("D", ""), 0, 2));
    EXPECT_EQ(list.getSize(), 7u);
    EXPECT_EQ(list.getMinor(), 1u);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].name(), "C");
}

TEST(TAreaInfoList, EmptyTemplateWritesNothing) {
    TFormattedOutput format;
    TAreaInfoList list(format);
    list.add(TAreaInfo(makeArea("A", "d"), 1, 10));
    EXPECT_EQ(writeTable(list, false), "");
    std::ostringstream out;
    // A row can be written without its list, so it has to check for the empty template itself.
    list[0].write(out, format, false);
    EXPECT_EQ(out.str(), "");
}

TEST(TAreaInfoList, EmptyDescriptionPrintsBlanks) {
    TFormattedOutput format = summaryTemplate();
    // A value already in the template must not show through: the row has to set its description
    // even when that is empty.
    format.setParam(K::ENTRY_DESC, "left over");
    TAreaInfoList list(format);
    list.add(TAreaInfo(makeArea("A", ""), 2, 2048));
    EXPECT_EQ(writeTable(list, true),
              "head 2 2K\r\n[A     |      |     2|        2K]\r\ntail      2             2K\r\n");
}

TEST(TAreaInfo, RowsShareOneValue) {
    TFormattedOutput format;
    TAreaInfoList all(format);
    {
        const TAreaInfo row(makeArea("A", "desc"), 5, 100);
        all.add(row);
        TAreaInfoList division(format);
        // Added from the other list instead of from `row`, which shows that a copy of a copy still
        // shares the value. The three handles are `row` and one in each list.
        division.add(all[0]);
        EXPECT_TRUE(division[0].sharesValueWith(row));
        EXPECT_EQ(row.useCount(), 3);
    }
    // The inner block has ended, taking `row` and `division` with it, yet the value lives on
    // through the one handle left.
    EXPECT_EQ(all[0].useCount(), 1);
    EXPECT_EQ(all[0].desc(), "desc");
    EXPECT_EQ(all[0].count(), 5);
    EXPECT_EQ(all[0].size(), 100u);

    TAreaInfo other(makeArea("B", ""), 0, 0);
    // Assigning points the handle at the other value; it does not write into the shared one.
    other = all[0];
    EXPECT_TRUE(other.sharesValueWith(all[0]));
    EXPECT_EQ(other.name(), "A");
}

}  // namespace

namespace {

// Totals stop at the largest value instead of wrapping to a small one.
TEST(TAreaInfoList, TotalsSaturate) {
    TFormattedOutput format;
    TAreaInfoList list(format);
    TArea area;
    area.fName = "HUGE";
    list.add(TAreaInfo(area, INT64_MAX - 1, UINT64_MAX - 10));
    // Adds exactly 1024 kilobytes and no remainder. The kilobyte total still fits easily, but
    // multiplied by 1024 it passes 64 bits, so only the byte total stops at the limit.
    list.add(TAreaInfo(area, 5, 1024 * 1024));
    EXPECT_EQ(list.getCount(), INT64_MAX);
    EXPECT_EQ(list.getSize(), (UINT64_MAX - 10) / 1024 + 1024);  // kilobytes: exact
    EXPECT_EQ(list.getBytes(), UINT64_MAX);                      // bytes: beyond 64 bits
}

}  // namespace
