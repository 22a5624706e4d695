/*
 * Checks the template renderer by setting parameters, rendering lines into a string stream and
 * comparing the bytes that come out. The row tests pass a table of lines to expectRows, which
 * calls render; that goes through writeRow, so such a line is parsed on the spot and needs no
 * insert. The group tests insert lines first and write them with writeTop, writeLine and
 * writeTail, so they cover the lines parsed at insertion. Other tests call the static escaping and
 * code page helpers directly. No object is shared between tests, but within a test the order of
 * the setters matters, because later checks build on the values already set.
 */
#include "output/TFormattedOutput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using K = TFormattedOutput;

// The result still carries the CR LF that ends the line, so a direct comparison must include it;
// expectRows adds it to its expected text instead.
std::string render(const TFormattedOutput& format, std::string_view line) {
    std::ostringstream out;
    format.writeRow(out, line);
    return out.str();
}

struct RowCase {
    // Both texts are C strings and end at their first zero byte, so a row cannot hold one.
    const char* line;
    const char* expected;  // without the line end
};

void expectRows(const TFormattedOutput& format, const RowCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Names the template line in a failure message, as the failing assertion itself is the
        // same source line for all rows of a table.
        SCOPED_TRACE(cases[i].line);
        // Rows leave out the line end, so it is added here. This also proves that an empty
        // template line still writes CR LF.
        EXPECT_EQ(render(format, cases[i].line), std::string(cases[i].expected) + "\r\n");
    }
}

// The width counts both '%' signs: "%AAAA%" is 6 wide and cuts the 8 characters to ABCDEF, while
// twelve letters make a field of 14 with 6 blanks before or after the value.
TEST(TFormattedOutputRow, FieldWidthsAndAlignment) {
    TFormattedOutput format;
    format.setParam(K::ENTRY_NAME, "ABCDEFGH");  // 8 characters
    const RowCase cases[] = {
        {"[%AAAA%]", "[ABCDEF]"},                  // fixed, upper, cut
        {"[%AAAAAA%]", "[ABCDEFGH]"},              // fixed, exact width
        {"[%AAAAAAAAAAAA%]", "[      ABCDEFGH]"},  // fixed, upper: right-aligned
        {"[%aaaa%]", "[ABCDEF]"},                  // fixed, lower, cut
        {"[%aaaaaaaaaaaa%]", "[ABCDEFGH      ]"},  // fixed, lower: left-aligned
        {"[%BBBB%]", "[ABCDEFGH]"},                // extendible never cuts
        {"[%BBBBBBBBBBBB%]", "[ABCDEFGH]"},        // extendible upper: value alone
        {"[%bbbb%]", "[ABCDEFGH]"},                // extendible lower, longer value
        {"[%bbbbbbbbbbbb%]", "[ABCDEFGH      ]"},  // extendible lower: padded
        {"[%A%]", "[ABC]"},                        // one letter between the signs: width 3
        {"[%Axyz%]", "[ABCDEF]"},                  // only the first character names the key
    };
    expectRows(format, cases, std::size(cases));
}

// Signs pair up from left to right. In "x%%%D%" the first two give one '%' and the third opens
// "%D%". In "% %CCCCC%" the start gives two blanks, then the field of 7 right-aligns "desc" behind
// three more, five in all.
TEST(TFormattedOutputRow, PercentSignsAndPlainText) {
    TFormattedOutput format;
    format.setParam(K::ENTRY_DESC, "desc");
    const RowCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"%%", "%"},
        {"50%% off", "50% off"},
        {"abc%", "abc"},             // a trailing '%' is dropped
        {"%", ""},                   // a lone '%' is an empty line
        {"ab%cd", "abcd"},           // no partner: the rest as it is
        {"% x", "  x"},              // "% " at the start is two blanks
        {"% %CCCCC%", "     desc"},  // ... also before a placeholder
        {"%D%%D%", "descdesc"},
        {"%D%x%D", "descxD"},   // the last '%' has no partner
        {"%ab%cd%", "    cd"},  // unknown width-4 field, then text, lone '%'
        {"x%%%D%", "x%desc"},
    };
    expectRows(format, cases, std::size(cases));
}

// The marker ignores the width of its placeholder: "%22222%" would be 7 wide for another fixed key
// but gives one character here, and one blank while no value is set.
TEST(TFormattedOutputRow, MarkerIsOneCharacterWide) {
    TFormattedOutput format;
    const RowCase absent[] = {{"[%2%]", "[ ]"}, {"[%22222%]", "[ ]"}, {"[%3333%]", "[ ]"}};
    expectRows(format, absent, std::size(absent));
    // The same object is used on, so the second table differs from the first only by the value now
    // present.
    format.setParam(K::ENTRY_NEWMARKER, "*");
    const RowCase set[] = {{"[%2%]", "[*]"}, {"[%22222%]", "[*]"}, {"[%3333%]", "[*]"}};
    expectRows(format, set, std::size(set));
}

TEST(TFormattedOutputRow, LettersWithoutKeyPrintBlanks) {
    TFormattedOutput format;
    // Gives a value to each key that owns a letter, so the blanks below can only come from a
    // character that names no key. "% a%" stands behind '[', so the rule for "% " at the start of
    // a line does not apply; it is a field of 4 named by a blank.
    for (int key = 0; key < K::kKeyCount; ++key) {
        format.setParam(static_cast<K::Keys>(key), "X");
    }
    const RowCase cases[] = {
        {"[%$%]", "[   ]"},        {"[%&&%]", "[    ]"},      {"[% a%]", "[    ]"},
        {"[%\xC9xx%]", "[     ]"}, {"[%\xE1xx%]", "[     ]"},  // no upper-casing of bytes above 127
    };
    expectRows(format, cases, std::size(cases));
}

// A sign key's field is its value whatever its width: never cut, never padded, nothing at
// all without a value.
TEST(TFormattedOutputRow, SignKeysAreExactlyTheirValue) {
    // Walks the table of sign keys itself, so a sign added there is tested without a change here.
    for (const K::TSignKey& sign : K::kSignKeys) {
        SCOPED_TRACE(std::string(1, sign.sign));
        // A new object for each sign, since the first two checks need the key to have no value.
        // Padding would show there as blanks between the brackets.
        TFormattedOutput format;
        const std::string one = std::string("[%") + sign.sign + "%]";
        const std::string wide = std::string("[%") + sign.sign + "xxxxxxxxxxxx%]";
        EXPECT_EQ(render(format, one), "[]\r\n");
        EXPECT_EQ(render(format, wide), "[]\r\n");
        // At 19 characters the value is longer than either placeholder, so an ordinary fixed field
        // would cut it in both.
        format.setParam(sign.key, "2026-12-18 and more");
        EXPECT_EQ(render(format, one), "[2026-12-18 and more]\r\n");
        EXPECT_EQ(render(format, wide), "[2026-12-18 and more]\r\n");
    }
}

TEST(TFormattedOutputRow, EveryKeyHasItsLetters) {
    TFormattedOutput format;
    for (int key = 0; key < K::kKeyCount; ++key) {
        // Gives each key a different letter as its value, from 'a' for key 0 to 'r' for key 17. If
        // two keys had their template letters swapped, the wrong value would show up.
        format.setParam(static_cast<K::Keys>(key), std::string(1, static_cast<char>('a' + key)));
    }
    for (int key = 0; key < K::kKeyCount; ++key) {
        SCOPED_TRACE(key);
        const std::string value(1, static_cast<char>('a' + key));
        const std::string fixed = std::string("%") + K::kFixedLetters[key] + "%";
        const std::string ext = std::string("%") + K::kExtendibleLetters[key] + "%";
        // The marker has to be tested first: its key number is also above CREATION_DATE, and the
        // next branch would expect it padded to 3 characters.
        if (key == K::ENTRY_NEWMARKER) {
            EXPECT_EQ(render(format, fixed), value + "\r\n");
            EXPECT_EQ(render(format, ext), value + "\r\n");
        } else if (key > K::CREATION_DATE) {
            // Digits are not upper-case letters: their fields align left.
            EXPECT_EQ(render(format, fixed), value + "  \r\n");
            // A digit counts as lower case, so even the extendible field is padded to the
            // placeholder's 3 characters.
            EXPECT_EQ(render(format, ext), value + "  \r\n");
        } else {
            // An upper-case fixed field right-aligns one character in 3, hence two blanks; the
            // extendible one below prints the value alone.
            EXPECT_EQ(render(format, fixed), "  " + value + "\r\n");
            EXPECT_EQ(render(format, ext), value + "\r\n");
        }
    }
}

// UTF-8 output is off, so bytes above 127 must pass unchanged. "one\ntwo" is 7 stored bytes: the
// field of 11 puts 4 blanks before it, and the field of 6 cuts it to "one\ntw". The CR is added
// after the cut and does not count.
TEST(TFormattedOutputRow, HighBytesAndLineEnds) {
    TFormattedOutput format;
    format.setParam(K::ENTRY_DESC, "one\ntwo");
    format.setParam(K::ENTRY_NAME, "\xE1\xC9");
    const RowCase cases[] = {
        {"\xC9\xCD\xBB %aaaa%|", "\xC9\xCD\xBB \xE1\xC9    |"},
        {"[%D%]", "[one\r\ntwo]"},
        {"[%CCCCCCCCC%]", "[    one\r\ntwo]"},  // the width counts the line feed as one byte
        {"[%CCCC%]", "[one\r\ntw]"},
    };
    expectRows(format, cases, std::size(cases));
}

// "%aaaa%" is 6 wide and the name has 2 stored bytes, so 4 blanks follow, although the finished
// field takes 8 bytes in UTF-8. The expected literals hold UTF-8 text, so this source file must
// stay saved in that encoding.
TEST(TFormattedOutputRow, Utf8OutputConvertsTemplateAndValues) {
    TFormattedOutput format;
    format.setUtf8Output(true);
    format.setParam(K::ENTRY_NAME, "\xE1\xE6");
    format.setParam(K::ENTRY_DESC, "a\nb\x80");
    // Widths are taken on the code page 437 bytes, before conversion.
    const RowCase cases[] = {
        {"\xC9\xCD[%aaaa%]", "╔═[ßµ    ]"},
        {"[%D%]", "[a\r\nbÇ]"},
        {"% \xFF", "  \xC2\xA0"},
    };
    expectRows(format, cases, std::size(cases));
}

// Only the template line is split at '%'. A value may hold something that looks like a placeholder
// and is still printed as it stands, which matters because descriptions are free text.
TEST(TFormattedOutputRow, ValuesAreNotParsedAgain) {
    TFormattedOutput format;
    format.setParam(K::ENTRY_DESC, "100% %A% sure");
    EXPECT_EQ(render(format, "%D%"), "100% %A% sure\r\n");
}

TEST(TFormattedOutput, Cp437TableMatchesUnicodeMapping) {
    // The 128 characters for bytes 0x80 to 0xFF in byte order. The last, a no-break space, is
    // spelled as escapes because it would look like a plain blank.
    const std::string expected =
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘"
        "┌"
        "█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0";
    std::string all;
    // The counter is an int: an unsigned char could never exceed 0xFF and the loop would not end.
    for (int c = 0x80; c <= 0xFF; ++c)
        all += TFormattedOutput::cp437ToUtf8(static_cast<unsigned char>(c));
    EXPECT_EQ(all, expected);
    EXPECT_EQ(TFormattedOutput::cp437ToUtf8('A'), "A");

    std::ostringstream out;
    TFormattedOutput::writeText(out, "x\xE1\ny", true);
    EXPECT_EQ(out.str(), "xß\r\ny");
}

// Texts are scanned eight bytes at a time: a byte to translate or escape is found at every
// position of texts of every length around that block size, also several in one block and
// one near the end after a plain block.
TEST(TFormattedOutput, TranslationAtEveryPosition) {
    // A plain model that works one byte at a time, to compare with the block scan of the real
    // code.
    const auto expectedText = [](std::string_view text, bool utf8) {
        std::string out;
        for (const char c : text) {
            if (c == '\n') {
                out += "\r\n";
            } else if (utf8 && static_cast<unsigned char>(c) > 127) {
                out += K::cp437ToUtf8(static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
        return out;
    };
    // Escapes one character at a time, so the check below shows that a byte's neighbours do not
    // change its result. The spelling of the entities is checked by the next test.
    const auto expectedEscaped = [](std::string_view text) {
        std::string out;
        for (const char c : text) out += K::htmlEscape(std::string(1, c));
        return out;
    };
    for (const char special : {'\n', '\x81', '&', '<', '>', '"', '\''}) {
        for (size_t length = 0; length <= 20; ++length) {
            // When `at` equals the length nothing is replaced, so a wholly plain text of that
            // length is covered too.
            for (size_t at = 0; at <= length; ++at) {
                std::string text(length, 'x');
                if (at < length) text[at] = special;
                // The three forms put the special byte at one position, at two positions a text
                // length apart, and at the very end.
                for (const std::string& t : {text, text + text, text + std::string(1, special)}) {
                    // The character is shown as a number because a line feed or byte 0x81 would
                    // not be readable in the message.
                    SCOPED_TRACE(testing::Message()
                                 << int(special) << " " << t.size() << " " << at);
                    for (const bool utf8 : {false, true}) {
                        // Starts with text already in place, as appendText must add to `out` and
                        // leave what is there alone.
                        std::string out = "prefix";
                        K::appendText(out, t, utf8);
                        EXPECT_EQ(out, "prefix" + expectedText(t, utf8));
                    }
                    EXPECT_EQ(K::htmlEscape(t), expectedEscaped(t));
                }
            }
        }
    }
}

// The escaper passes over eight bytes at a time: no byte value may slip through or be changed.
TEST(TFormattedOutputText, EveryByteValueEscapesAlone) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char byte = static_cast<char>(c);
        // Every byte stands for itself unless a line below says otherwise. That includes the zero
        // byte, which std::string keeps and compares like any other.
        std::string entity(1, byte);
        if (byte == '&') entity = "&amp;";
        if (byte == '<') entity = "&lt;";
        if (byte == '>') entity = "&gt;";
        if (byte == '"') entity = "&quot;";
        if (byte == '\'') entity = "&#39;";
        // Two blocks of eight: the first byte of the first block, one inside it, the first byte of
        // the second block and the last byte of the text.
        for (const size_t at : {0, 5, 8, 15}) {
            std::string text(16, 'a');
            text[at] = byte;
            EXPECT_EQ(K::htmlEscape(text), text.substr(0, at) + entity + text.substr(at + 1));
        }
    }
}

// The field is 10 wide, and the "K" counts towards it: 1234 gets 6 blanks, 1234K gets 5.
TEST(TFormattedOutputParams, NumbersTextsAndRemoval) {
    TFormattedOutput format;
    const std::string line = "[%EEEEEEEE%]";
    format.setParam(K::ENTRY_SIZE, uint64_t{1234}, false);
    EXPECT_EQ(render(format, line), "[      1234]\r\n");
    format.setParam(K::ENTRY_SIZE, uint64_t{1234}, true);
    EXPECT_EQ(render(format, line), "[     1234K]\r\n");
    // Zero is a value, not a removal, so the digit must appear.
    format.setParam(K::ENTRY_SIZE, uint64_t{0}, false);
    EXPECT_EQ(render(format, line), "[         0]\r\n");
    // More than 32 bits can hold, and with 10 digits exactly as wide as the field.
    format.setParam(K::ENTRY_SIZE, uint64_t{5'000'000'000}, false);
    EXPECT_EQ(render(format, line), "[5000000000]\r\n");
    format.setParam(K::ENTRY_SIZE, UINT64_MAX, true);
    EXPECT_EQ(render(format, "%F%"), "18446744073709551615K\r\n");

    format.setParam(K::ENTRY_SIZE, "");
    EXPECT_EQ(format.getParam(K::ENTRY_SIZE), nullptr);
    EXPECT_EQ(render(format, line), "[          ]\r\n");
    // Sets a value first, so that the null pointer has something to remove; without it the check
    // would pass even if the call did nothing.
    format.setParam(K::ENTRY_SIZE, "x");
    format.setParam(K::ENTRY_SIZE, static_cast<const char*>(nullptr));
    EXPECT_EQ(format.getParam(K::ENTRY_SIZE), nullptr);
    format.setParam(K::ENTRY_SIZE, std::string("x"));
    format.setParam(K::ENTRY_SIZE, std::string());
    EXPECT_EQ(format.getParam(K::ENTRY_SIZE), nullptr);
    format.setParam(K::ENTRY_SIZE, "x");
    format.clearParam(K::ENTRY_SIZE);
    EXPECT_EQ(format.getParam(K::ENTRY_SIZE), nullptr);
}

TEST(TFormattedOutputParams, HtmlEscapingAppliesWhenSet) {
    TFormattedOutput format;
    // Set before escaping is switched on, so it must come out with its bare angle brackets; moving
    // this call below the switch would change the expected line.
    format.setParam(K::ENTRY_NAME, "<before>");
    format.setHtmlEscaping(true);
    format.setParam(K::ENTRY_DESC, "<script>alert('x' & \"y\")</script>");
    format.setParam(K::ENTRY_SIZE, "<unknown>");
    format.setRawParam(K::SECTION_NAME, "a<br>b");
    format.setParam(K::ENTRY_COUNT, uint64_t{12}, true);
    EXPECT_EQ(render(format, "%B%|%D%|%F%|%L%|%J%"),
              "<before>|&lt;script&gt;alert(&#39;x&#39; &amp; &quot;y&quot;)&lt;/script&gt;|"
              "&lt;unknown&gt;|a<br>b|12K\r\n");
    // The field width is that of the escaped text.
    EXPECT_EQ(render(format, "[%EEEEEEEEEEEEEEEEEE%]"), "[     &lt;unknown&gt;]\r\n");
    EXPECT_EQ(TFormattedOutput::htmlEscape("a&b"), "a&amp;b");
    EXPECT_EQ(TFormattedOutput::htmlEscape(""), "");
}

// The view passed in points into the very value being replaced, so the setter must finish reading
// it before it overwrites the storage. "a&b" is stored as "a&amp;b", and escaping that again gives
// "a&amp;amp;b".
TEST(TFormattedOutputParams, SettingFromItsOwnValue) {
    TFormattedOutput format;
    format.setHtmlEscaping(true);
    format.setParam(K::ENTRY_NAME, "a&b");
    const auto* stored = dynamic_cast<const ParamEntryString*>(format.getParam(K::ENTRY_NAME));
    // Stops the test here on null, as the next step reads through the pointer.
    ASSERT_NE(stored, nullptr);
    format.setParam(K::ENTRY_NAME, std::string_view(stored->value()));
    EXPECT_EQ(render(format, "%B%"), "a&amp;amp;b\r\n");
}

TEST(TFormattedOutputGroups, InsertSelectsGroupsByFirstLetter) {
    TFormattedOutput format;
    EXPECT_TRUE(format.empty());
    // An unknown group letter adds no line but still ends the empty state.
    format.insert('X', "ignored");
    EXPECT_FALSE(format.empty());
    format.insert('h', "head 1");
    format.insert('H', "head 2 %B%");
    format.insert('L', "list %B%");
    format.insert('l', "list 2");
    format.insert('o', "optional %D%");
    format.insert('T', "tail");
    EXPECT_EQ(format.headerLines().size(), 2u);
    EXPECT_EQ(format.headerLines()[1], "head 2 %B%");

    format.setParam(K::ENTRY_NAME, "N");
    format.setParam(K::ENTRY_DESC, "D");
    // Copies render on their own (the parsed lines travel with them).
    TFormattedOutput copy = format;
    std::ostringstream out;
    // The copy was made after the values were set, so it carries N and D as well as the lines. Its
    // parsed segments refer to the text by offset, not by pointer, and so fit the copied text.
    copy.writeTop(out);
    copy.writeLine(out, false);
    copy.writeLine(out, true);
    copy.writeTail(out);
    EXPECT_EQ(out.str(), "head 1\r\nhead 2 N\r\nlist N\r\nlist 2\r\noptional D\r\ntail\r\n");
}

// A group without lines writes nothing, not even a line end, whereas a line whose only '%' is
// dropped still writes its CR LF.
TEST(TFormattedOutputGroups, EmptyGroupsWriteNothing) {
    TFormattedOutput format;
    format.insert('T', "%");
    std::ostringstream out;
    format.writeTop(out);
    format.writeLine(out, false);
    format.writeLine(out, true);
    EXPECT_EQ(out.str(), "");
    format.writeTail(out);
    EXPECT_EQ(out.str(), "\r\n");
}

TEST(TFormattedOutputGroups, BuiltInTextFileLine) {
    TFormattedOutput format;
    // In "%GGGGGGG%%2%" the two signs in the middle do not print a '%': the first closes the date
    // field and the second opens the marker. The name field is 13 wide, the size 12 and the date
    // 9, with single blanks from the template after the name and the size.
    format.insert('L', "%bbbbbbbbbbb% %EEEEEEEEEE% %GGGGGGG%%2% %D%");
    format.insert('O', "%D%");
    format.setParam(K::ENTRY_NAME, "PKZ204G.EXE");
    format.setParam(K::ENTRY_SIZE, uint64_t{202}, true);
    format.setParam(K::ENTRY_DATE, " 5.03.99");
    format.setParam(K::ENTRY_NEWMARKER, "*");
    format.setParam(K::ENTRY_DESC, "Zip tool");
    std::ostringstream out;
    format.writeLine(out, false);
    EXPECT_EQ(out.str(), "PKZ204G.EXE           202K   5.03.99* Zip tool\r\n");

    // A file without description ends in five blanks; an empty comment line is three.
    format.setParam(K::ENTRY_DESC, "");
    format.setParam(K::ENTRY_NEWMARKER, " ");
    // Empties the stream, so the next comparison sees only the two lines written after it.
    out.str("");
    format.writeLine(out, false);
    format.writeLine(out, true);
    EXPECT_EQ(out.str(), "PKZ204G.EXE           202K   5.03.99     \r\n   \r\n");
}

}  // namespace

namespace {

// A number that does not fit its fixed field is printed whole and the line grows; a text is cut
// as before. Numbers in kilobytes count as numbers.
TEST(TFormattedOutputRow, NumbersAreNeverCut) {
    // "%EEEEEE%" is 8 wide, yet all 11 digits are printed. "%II%" is 4 wide and prints the 8
    // characters of 1234567K, so the suffix does not turn the number into a text that may be cut.
    TFormattedOutput format;
    format.setParam(K::ENTRY_SIZE, uint64_t{12345678901}, false);
    format.setParam(K::SECTION_SIZE, uint64_t{24691357802}, false);
    format.setParam(K::ENTRY_COUNT, uint64_t{1234567}, true);
    format.setParam(K::ENTRY_NAME, "ABCDEFGHIJK");
    format.setParam(K::ENTRY_DESC, "<unknown>");
    const RowCase cases[] = {
        {"[%EEEEEE%]", "[12345678901]"},
        {"[%eeeeee%]", "[12345678901]"},
        {"[%EEEEEEEEEEEEE%]", "[    12345678901]"},
        {"|%OOOOOOOO%  |", "|24691357802  |"},
        {"[%II%]", "[1234567K]"},
        {"[%AAAA%]", "[ABCDEF]"},
        {"[%CCCC%]", "[<unkno]"},
    };
    expectRows(format, cases, std::size(cases));
    // A text set over a number is cut again.
    format.setParam(K::ENTRY_SIZE, "12345678901");
    EXPECT_EQ(render(format, "[%EEEEEE%]"), "[12345678]\r\n");
}

// A value far longer than any line is written in pieces, with the same bytes as a short one
// would give: line feeds as CR LF, high bytes as UTF-8.
TEST(TFormattedOutputRow, HugeValuesAreWrittenInPieces) {
    std::string value;
    // Each step adds two bytes, 140000 in all and so well past 64 KiB. A line feed and a high byte
    // come once every 2000 bytes, which spreads both conversions over the whole value.
    for (int i = 0; i < 70000; ++i) value += (i % 1000 == 0) ? "\n\x82" : "ab";
    TFormattedOutput format;
    format.setUtf8Output(true);
    format.setParam(K::ENTRY_DESC, value);
    std::string expected;
    for (int i = 0; i < 70000; ++i) expected += (i % 1000 == 0) ? "\r\n\xC3\xA9" : "ab";
    // The huge value is also cut to a field of 6 in the middle, which keeps the line feed, the
    // high byte and "abab". The literal is split before "abab" because the hex escape would
    // otherwise swallow those letters as digits.
    EXPECT_EQ(render(format, "<%D%>[%CCCC%]%ddddddddd%"), "<" + expected +
                                                              ">[\r\n\xC3\xA9"
                                                              "abab]" +
                                                              expected + "\r\n");
}

TEST(TFormattedOutputText, EscapingTakesExactlyTheRoomItNeeds) {
    // The 167 characters grow to 691. Room reserved for the worst case of six bytes per character
    // would be 1002 and would fail the capacity check below.
    const std::string text = std::string(100, '"') + "<a href='x'>&</a>" + std::string(50, 'x');
    const std::string escaped = TFormattedOutput::htmlEscape(text);
    std::string expected;
    for (const char c : text) {
        // Spells the entities out here rather than calling the escaper, so the expected text does
        // not depend on the code under test.
        switch (c) {
            case '"':
                expected += "&quot;";
                break;
            case '<':
                expected += "&lt;";
                break;
            case '>':
                expected += "&gt;";
                break;
            case '&':
                expected += "&amp;";
                break;
            case '\'':
                expected += "&#39;";
                break;
            default:
                expected += c;
        }
    }
    EXPECT_EQ(escaped, expected);
    // Allows fewer than 16 spare bytes, which leaves room for a string library that rounds its
    // allocations up.
    EXPECT_EQ(escaped.capacity() - escaped.size() < 16 || escaped.capacity() == escaped.size(),
              true);
}

}  // namespace
