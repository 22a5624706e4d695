// Byte-text helpers shared by every subsystem. Board text is code page 437: only the
// letters a to z are ever changed by upper-casing, never through the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every line written into an output file ends with this pair, on every platform.
inline constexpr std::string_view kEol = "\r\n";

inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// a + b, or the largest value where the sum would wrap: totals stop there instead of showing a
// small number.
inline uint64_t addSaturated(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Appends `component` with every byte that is not an unreserved character of RFC 3986
// (A-Z a-z 0-9 - . _ ~) written as %XX (upper-case hex): a '/' too, so a name stays one
// component of a link.
void appendPercentEncoded(std::string& out, std::string_view component);

// Upper-cases a to z in place.
void toUpperAscii(std::string& text);
std::string upperCopy(std::string_view text);

// Equal without regard to the case of a to z.
bool equalNoCase(std::string_view a, std::string_view b);
// The name among `names` nearest to `wanted` without regard to letter case, when at most two
// edits (a letter added, dropped, changed, or two neighbours swapped) apart; the first of equal
// ones. Empty when none is that near. For "did you mean" hints.
std::string_view nearestName(std::string_view wanted, const std::vector<std::string_view>& names);

// True when `text` begins with `word`, compared without regard to case.
bool startsWithNoCase(std::string_view text, std::string_view word);

// Text from the board or the file system as a message on a terminal or in a report shows it:
// bytes 00-1F and 7F as ^@ ... ^_ and ^?, a UTF-8 encoded C1 control (C2 80 - C2 9F) as
// \u0080 ... \u009F, so that no name can move the cursor, clear a screen or retitle a window.
// Every other byte stays (code page 437 text is not otherwise touched).
void appendShown(std::string& out, std::string_view text);
// The code point of the UTF-8 sequence at `text[*at]`, and `*at` moved past it; false (and
// `*at` moved past one byte) for a byte that starts no well-formed sequence: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a value above
// U+10FFFF.
bool nextUtf8(std::string_view text, size_t* at, uint32_t* codePoint);
// Appends the UTF-8 form of `codePoint` (at most U+10FFFF).
void appendUtf8(std::string& out, uint32_t codePoint);
// `text` as well-formed UTF-8 that shows every byte: each byte that is not part of a
// well-formed sequence, and each control byte (00-1F, 7F), as the four characters \xNN
// (upper-case hex). A name from a stranger's archive is never blank and never dropped.
std::string cleanUtf8(std::string_view text);

// The name part of the board path `boardPath` (after its last '/' or '\').
std::string_view fileNameOf(std::string_view boardPath);
std::string shownText(std::string_view text);
// The system's reason appended to a message (": Permission denied"); "" for 0.
std::string reasonOf(int error);

// True for a catalogue name that may be looked up inside its area's folder: not empty, not "."
// or "..", and without '\\', '/', ':' or a byte below 0x20.
bool isSafeFileName(std::string_view name);

// Appends the directory separator a directory setting must end in: nothing when the path
// already ends in '\' or '/'; '/' for a path written with '/' and no '\'; else '\'.
void appendDirSeparator(std::string& path);

// Parses leading decimal digits the way the configuration and switch rules need: the value of
// the digits at the start of `text` (after an optional sign when `allowSign`), clamped to the
// signed 32-bit range. `digits` tells whether any digit was there.
int64_t leadingNumber(std::string_view text, bool allowSign, bool* digits = nullptr);

// Writes `text` with every line feed expanded to CR LF, as a text-mode stream of the board's
// own platform wrote it.
template <class Stream>
void writeCrLf(Stream& out, std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
            return;
        }
        out.write(text.data() + start, static_cast<std::streamsize>(lf - start));
        out.write("\r\n", 2);
        start = lf + 1;
    }
}
