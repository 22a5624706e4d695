/*
 * Byte-level text helpers: case-blind comparison, escaping for links and for display, UTF-8
 * decoding and encoding, number parsing and name matching. They hold no state between calls; the
 * one table here is constant. The append functions add to the caller's string and leave what it
 * already holds, and the functions that return a string build on them or on a local copy.
 * Comparisons go byte by byte through upperAscii, so bytes from 0x80 up match only themselves.
 * Functions that return a string_view point into their arguments, which must outlive the result.
 */
#include "platform/TText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The unreserved characters of RFC 3986.
struct TUnreserved {
    bool is[256] = {};
    constexpr TUnreserved() {
        for (int c = 0; c < 256; ++c) {
            is[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        }
    }
};
// Filled during compilation, so it is ready for any caller, even one that runs during static
// initialisation.
constexpr TUnreserved kUnreserved;

}  // namespace

// Copies each run of unreserved bytes in one append, then escapes the byte that ended it: "a b/c"
// becomes "a%20b%2Fc".
void appendPercentEncoded(std::string& out, std::string_view component) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    while (!component.empty()) {
        size_t run = 0;
        // The index goes through unsigned char because a plain char may be negative from 0x80 up
        // and would index before the table.
        while (run < component.size() &&
               kUnreserved.is[static_cast<unsigned char>(component[run])]) {
            ++run;
        }
        out.append(component.data(), run);
        // The run reached the end, so there is no byte left to escape; going on would read past
        // the view.
        if (run == component.size()) break;
        const auto byte = static_cast<unsigned char>(component[run]);
        const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
        out.append(escape, sizeof escape);
        component.remove_prefix(run + 1);
    }
}

void toUpperAscii(std::string& text) {
    for (char& c : text) c = upperAscii(c);
}

std::string upperCopy(std::string_view text) {
    std::string copy(text);
    toUpperAscii(copy);
    return copy;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view word) {
    // The size test comes first, so substr yields exactly word.size() bytes; an empty word matches
    // every text.
    return text.size() >= word.size() && equalNoCase(text.substr(0, word.size()), word);
}

std::string_view fileNameOf(std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("/\\");
    // A path that ends in a separator gives an empty name.
    return separator == std::string_view::npos ? boardPath : boardPath.substr(separator + 1);
}

void appendShown(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out.push_back('^');
            // Flipping bit 6 gives the caret letter: 0x1B becomes '[' and 0x7F becomes '?'.
            out.push_back(static_cast<char>(byte ^ 0x40));
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            const auto c1 = static_cast<unsigned char>(text[++i]);
            out.append("\\u00").push_back(kHex[c1 >> 4]);
            out.push_back(kHex[c1 & 0xF]);
        } else {
            out.push_back(text[i]);
        }
    }
}

// `*at` must be less than text.size(), since the lead byte is read unchecked. It moves one byte on
// before any test, so a loop always advances, and `*codePoint` is left untouched on failure.
bool nextUtf8(std::string_view text, size_t* at, uint32_t* codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const size_t start = *at;
    const unsigned char lead = byte(start);
    *at = start + 1;
    if (lead < 0x80) {
        *codePoint = lead;
        return true;
    }
    size_t length = 0;
    uint32_t value = 0;
    uint32_t least = 0;  // the smallest value of that length: anything less is overlong
    // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so
    // neither is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1FU;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0FU;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07U;
        least = 0x10000;
    } else {
        return false;
    }
    // Compared with the bytes that remain, so that a sequence cut short is never read past its
    // end.
    if (length > text.size() - start) return false;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(start + i);
        if ((next & 0xC0U) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3FU);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at = start + length;
    *codePoint = value;
    return true;
}

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string cleanUtf8(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string clean;
    clean.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        uint32_t codePoint = 0;
        if (nextUtf8(text, &at, &codePoint) && codePoint >= 0x20 && codePoint != 0x7F) {
            clean.append(text.substr(start, at - start));
            continue;
        }
        const auto bad = static_cast<unsigned char>(text[start]);
        // Only one byte is given up, so those after a broken lead are judged afresh: E2 41 becomes
        // "\xE2A".
        at = start + 1;
        clean.append("\\x").push_back(kHex[bad >> 4]);
        clean.push_back(kHex[bad & 0xF]);
    }
    return clean;
}

std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    appendShown(shown, text);
    return shown;
}

void appendDirSeparator(std::string& path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return;
    // A path with neither separator, an empty one included, or with both gets '\'.
    const bool slashOnly =
        path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    path.push_back(slashOnly ? '/' : '\\');
}

int64_t leadingNumber(std::string_view text, bool allowSign, bool* digits) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    size_t pos = 0;
    bool negative = false;
    if (allowSign && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    int64_t value = 0;
    bool any = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        any = true;
        // The limit is one past kMax so that "-2147483648" keeps its exact value. The last step
        // taken gives at most 21474836489, far inside 64 bits, however many digits follow.
        if (value <= kMax + 1)
            value = value * 10 + (text[pos] - '0');  // stops growing past the clamp
    }
    if (digits) *digits = any;
    if (negative) value = -value;
    if (value > kMax) return kMax;
    if (value < kMin) return kMin;
    return value;
}

bool isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up could be negative and be refused as control bytes.
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

std::string reasonOf(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

std::string_view nearestName(std::string_view wanted, const std::vector<std::string_view>& names) {
    constexpr size_t kMostEdits = 2;
    // The optimal string alignment distance, in upper case; names far longer or shorter are
    // skipped without it.
    const auto distance = [](std::string_view a, std::string_view b) {
        // Three rows suffice: `before` is two rows back, needed for swaps, `last` one back, and
        // `row` is being filled.
        std::vector<size_t> before(b.size() + 1);
        std::vector<size_t> last(b.size() + 1);
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                const bool same = upperAscii(a[i - 1]) == upperAscii(b[j - 1]);
                row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
                if (i > 1 && j > 1 && upperAscii(a[i - 1]) == upperAscii(b[j - 2]) &&
                    upperAscii(a[i - 2]) == upperAscii(b[j - 1])) {
                    // A swap costs one edit on top of both prefixes without the pair: "AB" against
                    // "BA" gives 1, not 2.
                    row[j] = std::min(row[j], before[j - 2] + 1);
                }
            }
            // Rotates the rows without copying; the stale one left in `row` is wholly overwritten
            // in the next round.
            before.swap(last);
            last.swap(row);
        }
        return last[b.size()];
    };
    std::string_view best;
    size_t bestDistance = kMostEdits + 1;
    for (const std::string_view name : names) {
        const size_t gap =
            name.size() > wanted.size() ? name.size() - wanted.size() : wanted.size() - name.size();
        // The distance is never below the length gap, so these names cannot qualify. The cap on
        // `wanted` bounds the work, and a longer one finds nothing.
        if (gap > kMostEdits || wanted.size() > 256) continue;
        const size_t d = distance(wanted, name);
        // Strictly less, so the first of equals stays; starting at 3 keeps out anything beyond two
        // edits.
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}
