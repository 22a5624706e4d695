#include "output/TExportText.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/TFileEntry.h"
#include "output/TFormattedOutput.h"
#include "platform/TText.h"

namespace {

// The code page 437 glyphs of the control bytes 0x00 to 0x1F (0x00 has none).
constexpr std::string_view kControlGlyphs[32] = {
    "",       "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\t",     "\n",     "\u2642", "\u2640", "\r",     "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC"};

constexpr char kHex[] = "0123456789abcdef";

// The bytes that stand for themselves in a JSON string and in XML text: printable ASCII but
// the ones each escapes.
struct TPlainBytes {
    bool json[256] = {};
    bool xml[256] = {};
    constexpr TPlainBytes() {
        // The loop takes in 0x7F, which thus counts as plain; the word test in plainJsonRun lets
        // it through too, so both agree.
        for (int c = 0x20; c < 0x80; ++c) {
            json[c] = c != '"' && c != '\\';
            xml[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
        }
    }
};
constexpr TPlainBytes kPlain;

// The length of the run of plain bytes at the start of `text`.
size_t plainRun(std::string_view text, const bool (&plain)[256]) {
    // The cast in the loop is needed because a byte above 127 can be negative as a char and would
    // index before the table.
    size_t n = 0;
    while (n < text.size() && plain[static_cast<unsigned char>(text[n])]) ++n;
    return n;
}

// The same for JSON, eight bytes at a time while none of them needs an escape: no byte below
// 0x20 or above 0x7F, no '"' and no '\\' (the tests of a zero byte in a word, each true only
// when the word has such a byte).
size_t plainJsonRun(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    size_t n = 0;
    while (text.size() - n >= 8) {
        uint64_t word;
        // Copied rather than read through a pointer cast, as the text may start at any address.
        std::memcpy(&word, text.data() + n, sizeof word);
        // Taking 0x20 from each byte sets the high bit where the byte was smaller: 0x0A gives
        // 0xEA. A borrow can flag the next byte as well, but only when a byte below 0x20 caused
        // it, so the answer for the word holds. The XOR below turns a byte equal to the wanted one
        // into zero for hasZero.
        const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighs;
        if ((word & kHighs) != 0 || below != 0 || hasZero(word ^ ('"' * kOnes)) != 0 ||
            hasZero(word ^ ('\\' * kOnes)) != 0) {
            break;
        }
        n += 8;
    }
    // The word that failed, or the last bytes short of eight, are walked singly to find the exact
    // end of the run.
    return n + plainRun(text.substr(n), kPlain.json);
}

void appendUnicodeEscape(std::string& out, uint32_t code) {
    const char escape[6] = {
        '\\',           'u', kHex[code >> 12 & 15], kHex[code >> 8 & 15], kHex[code >> 4 & 15],
        kHex[code & 15]};
    out.append(escape, sizeof escape);
}

// "00" to "99".
struct TTwoDigits {
    char pairs[200] = {};
    constexpr TTwoDigits() {
        for (int i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr TTwoDigits kTwoDigits;

// A link that names its scheme ("https:", "mailto:") before any '/'.
bool hasScheme(std::string_view link) {
    const size_t colon = link.find(':');
    // Without a '/', find gives npos, which is greater than any position, so "mailto:x" has a
    // scheme while "a/b:c" has none.
    return colon != std::string_view::npos && link.find('/') > colon;
}

template <class Number>
void appendDigits(std::string& out, Number value) {
    // A 64-bit number takes at most 20 characters, sign included, so to_chars cannot run out of
    // room and ec needs no test.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<size_t>(end - digits));
}

// Writes `value` (0 to 99) as two digits at `at`.
void putTwo(char* at, int64_t value) { std::memcpy(at, kTwoDigits.pairs + 2 * value, 2); }

// Writes `value` (0 to 9999) as four digits at `at`.
void putFour(char* at, int64_t value) {
    // Splits the value into pairs: 1987 is written as 19 and 87.
    putTwo(at, value / 100);
    putTwo(at + 2, value % 100);
}

}  // namespace

void TExportText::appendXml(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const size_t run = plainRun(text, kPlain.xml);
        out.append(text.data(), run);
        if (run == text.size()) break;
        const char c = text[run];
        text.remove_prefix(run + 1);
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (byte < 0x20) {
                    // Byte 0x00 has an empty glyph and so vanishes. Tab, line feed and carriage
                    // return stay themselves, and the others become visible glyphs, since XML 1.0
                    // allows no other control characters.
                    out += kControlGlyphs[byte];
                } else {
                    out += TFormattedOutput::cp437ToUtf8(byte);
                }
        }
    }
}

namespace {

// A JSON string of `text`: " and \ escaped, control bytes as \u00XX, a byte above 127 as the
// UTF-8 form of its code page 437 character, or kept as it is when `text` is UTF-8 already.
void appendJsonString(std::string& out, std::string_view text, bool utf8) {
    out.push_back('"');
    while (!text.empty()) {
        const size_t run = plainJsonRun(text);
        out.append(text.data(), run);
        if (run == text.size()) break;
        const char c = text[run];
        text.remove_prefix(run + 1);
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            appendUnicodeEscape(out, byte);
        } else if (utf8) {
            out.push_back(c);
        } else {
            out += TFormattedOutput::cp437ToUtf8(byte);
        }
    }
    out.push_back('"');
}

}  // namespace

void TExportText::appendJson(std::string& out, std::string_view text) {
    appendJsonString(out, text, false);
}

void TExportText::appendJsonUtf8(std::string& out, std::string_view text) {
    appendJsonString(out, text, true);
}

void TExportEntry::set(const TFileEntry& entry) {
    // Cleared first because one object may be set again and again: a field the new entry does not
    // fill must not keep the old text.
    name.clear();
    diskName.clear();
    description.clear();
    component.clear();
    // An entry without a name is text alone: its whole description becomes one JSON string, with
    // line feeds escaped, and the other fields stay empty.
    if (entry.name().empty()) {
        TExportText::appendJson(description, entry.desc());
        return;
    }
    TExportText::appendJson(name, entry.name());
    if (entry.available()) TExportText::appendJson(diskName, entry.diskName());
    const std::string_view desc = entry.desc();
    if (!desc.empty()) {
        // Each line becomes a JSON string of its own, joined by commas without brackets: "a", a
        // line feed and "b" give "a","b". A line feed at the very end adds an empty string.
        size_t start = 0;
        while (true) {
            const size_t lf = desc.find('\n', start);
            if (start > 0) description.push_back(',');
            TExportText::appendJson(description, desc.substr(start, lf - start));
            if (lf == std::string_view::npos) break;
            start = lf + 1;
        }
    }
    appendPercentEncoded(component, entry.diskName());
}

bool TExportText::appendUtcTime(std::string& out, time_t t) {
    // Days and seconds since 1970-01-01, then the civil date of the day count (the proleptic
    // Gregorian calendar), without the library's time zone machinery.
    constexpr int64_t kDay = 86400;
    const auto seconds = static_cast<int64_t>(t);
    int64_t days = seconds / kDay;
    int64_t rest = seconds % kDay;
    // Division rounds towards zero, so times before 1970 leave a negative rest. For -1, day 0 and
    // rest -1 become day -1 and rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // Years 0001 to 9999: days -719162 to 2932896.
    if (days < -719162 || days > 2932896) return false;
    // Counts from 1 March of year 0, so that a leap day is the last day of its year. An era is 400
    // years, or 146097 days. For 1970-01-01, z is 719468, era 4, dayOfEra 135080, yearOfEra 369
    // and dayOfYear 306.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0. Day 306 gives mp 10, which is day 1 of January.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they add one: 369 +
    // 1600 + 1 is 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[] = "0000-00-00T00:00:00Z";
    putFour(text, year);
    putTwo(text + 5, month);
    putTwo(text + 8, day);
    putTwo(text + 11, rest / 3600);
    putTwo(text + 14, rest / 60 % 60);
    putTwo(text + 17, rest % 60);
    out.append(text, sizeof text - 1);
    return true;
}

void TExportText::appendNumber(std::string& out, uint64_t value) { appendDigits(out, value); }

void TExportText::appendNumber(std::string& out, int64_t value) { appendDigits(out, value); }

bool TExportText::appendDate(std::string& out, int year, int month, int day) {
    // The day is held against 31 whatever the month. When a value is out of range, nothing is
    // appended.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    char text[] = "0000-00-00";
    putFour(text, year);
    putTwo(text + 5, month);
    putTwo(text + 8, day);
    out.append(text, sizeof text - 1);
    return true;
}

std::string TExportText::rebaseLink(std::string_view toHtml, std::string_view link) {
    // A link with a scheme or a leading '/' does not depend on the folder of the page and stays as
    // it is.
    if (hasScheme(link) || (!link.empty() && link.front() == '/')) return std::string(link);
    const std::string joined = std::string(toHtml) + std::string(link);
    // The segments before the last '/', each followed by '/', then what follows it.
    std::vector<std::string_view> kept;
    const std::string_view text(joined);
    const size_t lastSlash = text.rfind('/');
    const std::string_view folders =
        lastSlash == std::string_view::npos ? std::string_view() : text.substr(0, lastSlash + 1);
    size_t start = 0;
    while (start < folders.size()) {
        const size_t slash = folders.find('/', start);
        const std::string_view segment = folders.substr(start, slash - start);
        start = slash + 1;
        if (segment == ".") continue;
        // A ".." takes away the folder before it, but stays when there is none or when that is
        // itself a "..". So "../files/" with "../a/x.zip" becomes "../a/x.zip".
        if (segment == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string out;
    for (const std::string_view segment : kept) out.append(segment).push_back('/');
    out.append(lastSlash == std::string_view::npos ? text : text.substr(lastSlash + 1));
    return out;
}

std::string TExportText::absoluteLink(std::string_view base, std::string_view link) {
    if (base.empty() || hasScheme(link)) return std::string(link);
    const size_t scheme = base.find("://");
    // The end of scheme and host. It is npos when no path follows or the base has no scheme, and
    // the origin is then the whole base.
    const size_t hostEnd =
        scheme == std::string_view::npos ? std::string_view::npos : base.find('/', scheme + 3);
    const std::string_view origin = base.substr(0, hostEnd);
    if (!link.empty() && link.front() == '/') return std::string(origin) + std::string(link);
    // The folder of the base, then the link's "../" and "./" taken away from it.
    std::string folder(base.substr(0, base.rfind('/') + 1));
    // Without a path, the last '/' of the base is at best one of those in "://", which would cut
    // off the host; the origin with a '/' is used instead.
    if (hostEnd == std::string_view::npos && folder.size() <= origin.size())
        folder = std::string(origin) + "/";
    while (true) {
        if (link.substr(0, 2) == "./") {
            link.remove_prefix(2);
        } else if (link.substr(0, 3) == "../") {
            link.remove_prefix(3);
            // Up one folder, but never above the host.
            const size_t last = folder.rfind('/', folder.size() - 2);
            if (last != std::string::npos && last + 1 > origin.size()) folder.resize(last + 1);
        } else {
            break;
        }
    }
    return folder + std::string(link);
}
