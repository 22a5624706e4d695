/*
 * Pins down the exact bytes that the export text helpers produce for XML, JSON, UTC times, dates
 * and links. Each test walks a table of inputs and expected outputs and prints the failing input,
 * so a new case is one more row. The expectations use EXPECT, so one wrong row does not hide the
 * rows after it. The two helpers below turn the appending calls into functions that return a fresh
 * string.
 */
#include "output/TExportText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

std::string xml(std::string_view text) {
    std::string out;
    TExportText::appendXml(out, text);
    return out;
}

std::string json(std::string_view text) {
    std::string out;
    TExportText::appendJson(out, text);
    return out;
}

// The string with a zero byte needs the `s` suffix: a plain literal would end at the zero when
// made into a std::string, and the text after it would never be tested.
TEST(TExportTextTest, XmlText) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"<a href=\"x\">Tom & Jerry's</a>",
         "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;"},
        {"]]>", "]]&gt;"},
        // Tab, line feed and carriage return stay; other control bytes become their glyphs.
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {"\x01\x02\x03\x07\x1B\x1F", "\u263A\u263B\u2665\u2022\u2190\u25BC"},
        {"before\0after"s, "beforeafter"},
        {"\x82\xE1\x9B\xFF", "\u00E9\u00DF\u00A2\u00A0"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xml(c.in), c.out) << c.in;
}

// The special bytes of the long rows stand at offsets 16, 8, 7 and 15, so on both sides of an
// eight-byte boundary. The literal with \x82 is split in two because a hex escape would otherwise
// swallow the digits 8 and 9 that follow. 0x7F is neither a control byte to escape nor above 127,
// so it stays.
TEST(TExportTextTest, JsonStrings) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a \"quoted\" back\\slash", "\"a \\\"quoted\\\" back\\\\slash\""},
        {"\x01\t\n\x1F\0"s, "\"\\u0001\\u0009\\u000a\\u001f\\u0000\""},
        {"caf\x82 \x7F", "\"caf\u00E9 \x7F\""},
        // Runs of eight plain bytes and more, broken by a byte to escape at every position.
        {"0123456789abcdef\"", "\"0123456789abcdef\\\"\""},
        {"01234567\x82"
         "89",
         "\"01234567\u00E989\""},
        {"0123456\\789", "\"0123456\\\\789\""},
        {"012345678901234\x1F", "\"012345678901234\\u001f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.in), c.out) << c.in;
}

// The last two rows lie one second outside the accepted range: 253402300799 still gives the end of
// year 9999, 253402300800 gives nothing.
TEST(TExportTextTest, UtcTimes) {
    const struct {
        time_t t;
        const char* text;  // nullptr: none
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {952265220, "2000-03-05T14:07:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-2208988800, "1900-01-01T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {-62135596800, "0001-01-01T00:00:00Z"},
        {253402300800, nullptr},
        {-62135596801, nullptr},
    };
    for (const auto& c : cases) {
        // The leading "x" shows that the time is appended to what is there, and that a refused
        // time leaves the string untouched.
        std::string text = "x";
        EXPECT_EQ(TExportText::appendUtcTime(text, c.t), c.text != nullptr) << c.t;
        EXPECT_EQ(text, c.text ? "x" + std::string(c.text) : "x") << c.t;
    }
    std::string date;
    EXPECT_TRUE(TExportText::appendDate(date, 2000, 3, 5));
    EXPECT_EQ(date, "2000-03-05");
    // One value is out of range in each row: year 0, year 10000, month 0, day 32. `date` still
    // holds the earlier result, which must survive all four refusals.
    for (const auto& [y, m, d] :
         {std::tuple{0, 1, 1}, {10000, 1, 1}, {2000, 0, 1}, {2000, 1, 32}}) {
        EXPECT_FALSE(TExportText::appendDate(date, y, m, d));
    }
    EXPECT_EQ(date, "2000-03-05");
}

// An empty link gives the base itself, while an empty base gives the link unchanged.
TEST(TExportTextTest, AbsoluteLinks) {
    const struct {
        const char* base;
        const char* link;
        const char* out;
    } cases[] = {
        {"https://bbs.example.org/kap/", "../files/a.zip", "https://bbs.example.org/files/a.zip"},
        {"https://bbs.example.org/kap/", "a/b.zip", "https://bbs.example.org/kap/a/b.zip"},
        {"https://bbs.example.org/kap/", "./b.zip", "https://bbs.example.org/kap/b.zip"},
        {"https://bbs.example.org/kap/", "", "https://bbs.example.org/kap/"},
        {"https://bbs.example.org/kap/", "/pub/x.zip", "https://bbs.example.org/pub/x.zip"},
        {"https://bbs.example.org/kap/", "ftp://other.org/x.zip", "ftp://other.org/x.zip"},
        // Never above the host.
        {"https://bbs.example.org/kap/", "../../../x.zip", "https://bbs.example.org/x.zip"},
        {"https://bbs.example.org/", "../x.zip", "https://bbs.example.org/x.zip"},
        // A colon after a slash is no scheme.
        {"https://bbs.example.org/kap/", "a/b:c.zip", "https://bbs.example.org/kap/a/b:c.zip"},
        {"", "../files/a.zip", "../files/a.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TExportText::absoluteLink(c.base, c.link), c.out) << c.base << " " << c.link;
    }
}

// Each ".." cancels one folder of `toHtml` before it: "html/" with "../../up/" loses "html" to the
// first and keeps the second, giving "../up/". A ".." with no named folder left to cancel has to
// stay, since the result is relative and has no root to stop at.
TEST(TExportTextTest, RebasedLinks) {
    const struct {
        const char* toHtml;
        const char* link;
        const char* out;
    } cases[] = {
        {"html/", "../files/a/", "files/a/"},
        {"html/", "UTIL.html", "html/UTIL.html"},
        {"", "../files/a/", "../files/a/"},
        {"../html/", "../files/a/", "../files/a/"},
        {"../../www/html/", "../../files/", "../../files/"},
        {"html/", "../../up/", "../up/"},
        {"html/", "./x/../y/", "html/y/"},
        {"html/", "/files/a/", "/files/a/"},
        {"html/", "http://bbs.example.org/files/", "http://bbs.example.org/files/"},
        {"html/", "a%20b/c:d/", "html/a%20b/c:d/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TExportText::rebaseLink(c.toHtml, c.link), c.out) << c.toHtml << " " << c.link;
    }
}

}  // namespace
