#include "output/TFormattedOutput.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/TText.h"

namespace {

// Unicode code points of the code page 437 characters 0x80 to 0xFF (Unicode's mapping
// table, as iconv's CP437 uses it).
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The UTF-8 bytes of each high character, encoded once at compile time so that writing a
// character is one table look-up.
struct Utf8Char {
    char bytes[3] = {};
    uint8_t length = 0;
};

constexpr Utf8Char encodeUtf8(char16_t cp) {
    Utf8Char out;
    if (cp < 0x800) {
        out.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        out.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out.length = 2;
    } else {
        out.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        out.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        out.length = 3;
    }
    return out;
}

struct Utf8Table {
    Utf8Char chars[128];
    constexpr Utf8Table() : chars() {
        for (int i = 0; i < 128; ++i) chars[i] = encodeUtf8(kCp437High[i]);
    }
};

constexpr Utf8Table kUtf8Table;

struct AsciiTable {
    char chars[128];
    constexpr AsciiTable() : chars() {
        for (int i = 0; i < 128; ++i) chars[i] = static_cast<char>(i);
    }
};

constexpr AsciiTable kAsciiTable;

// Values and texts are scanned eight bytes at a time for the bytes that need translating.
constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

bool plainByte(unsigned char c, bool utf8) { return c != '\n' && (c < 0x80 || !utf8); }

// True when none of the eight bytes at `at` is a line feed or, with `utf8`, above 127.
bool plainBlock(const char* at, bool utf8) {
    uint64_t block = 0;
    std::memcpy(&block, at, sizeof block);
    const uint64_t lineFeeds = block ^ (kEveryByte * '\n');  // a zero byte for each line feed
    const uint64_t special = (lineFeeds - kEveryByte) & ~lineFeeds & kHighBits;
    return (special | (utf8 ? block & kHighBits : 0)) == 0;
}

// True when the bytes of `text` from `from` on, fewer than eight, all pass. A text of eight
// bytes or more is checked by `blockPasses` on its last eight, which overlap bytes known to
// pass; a shorter one byte by byte.
template <class BlockTest, class ByteTest>
bool tailPasses(std::string_view text, size_t from, BlockTest&& blockPasses,
                ByteTest&& bytePasses) {
    if (text.size() >= 8) return blockPasses(text.data() + text.size() - 8);
    for (size_t i = from; i < text.size(); ++i) {
        if (!bytePasses(text[i])) return false;
    }
    return true;
}

bool plainTail(std::string_view text, size_t from, bool utf8) {
    return tailPasses(
        text, from, [utf8](const char* at) { return plainBlock(at, utf8); },
        [utf8](char c) { return plainByte(static_cast<unsigned char>(c), utf8); });
}

// Rendering writes into memory reserved up front, at most this many bytes per byte of text: a
// byte above 127 becomes up to three bytes of UTF-8, a line feed two.
constexpr size_t kMaxExpansion = 3;

// A value longer than this goes to the stream in pieces of this size.
constexpr size_t kStreamedValue = 65536;

// Writes `text` at `out` as the template writes every text (line feeds as CR LF, with `utf8`
// bytes above 127 as UTF-8); returns the end. Blocks of eight plain bytes are passed over at
// once, the others are looked at byte by byte.
char* putText(char* out, std::string_view text, bool utf8) {
    const size_t n = text.size();
    size_t start = 0;  // of the bytes not yet written
    size_t i = 0;
    const auto flush = [&](size_t end) {
        if (end > start) std::memcpy(out, text.data() + start, end - start);
        out += end - start;
    };
    while (true) {
        while (n - i >= 8 && plainBlock(text.data() + i, utf8)) i += 8;
        if (i == n || (n - i < 8 && plainTail(text, i, utf8))) break;
        for (const size_t stop = std::min<size_t>(n, i + 8); i < stop; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (plainByte(c, utf8)) continue;
            flush(i);
            if (c == '\n') {
                std::memcpy(out, kEol.data(), kEol.size());
                out += kEol.size();
            } else {
                const Utf8Char& u = kUtf8Table.chars[c - 0x80];
                std::memcpy(out, u.bytes, u.length);
                out += u.length;
            }
            start = i + 1;
        }
    }
    flush(n);
    return out;
}

char* putBlanks(char* out, size_t count) {
    std::memset(out, ' ', count);
    return out + count;
}

// Writes a value into a field of `width` (see ParamEntry::appendParam); returns the end.
// The part of `value` a field of `width` prints when the value fills it: a fixed field cuts a
// text at its width; an extendible field, or a number, never cuts.
std::string_view printedPart(std::string_view value, size_t width, bool extendible, bool number) {
    return extendible || number ? value : value.substr(0, width);
}

char* putField(char* out, std::string_view value, size_t width, bool align, bool extendible,
               bool utf8, bool number) {
    const size_t length = value.size();
    if (length >= width) return putText(out, printedPart(value, width, extendible, number), utf8);
    if (align && !extendible) out = putBlanks(out, width - length);
    out = putText(out, value, utf8);
    if (!align) out = putBlanks(out, width - length);
    return out;
}

// The most a field can take: its width, or the value's bytes, each expanded.
size_t fieldBound(std::string_view value, size_t width) {
    return kMaxExpansion * std::max(value.size(), width);
}

// Appends through `put`, which writes at most `bound` bytes at the pointer it gets.
template <class Put>
void appendBounded(std::string& out, size_t bound, Put&& put) {
    const size_t old = out.size();
    out.resize(old + bound);
    char* const begin = out.data() + old;
    out.resize(old + static_cast<size_t>(put(begin) - begin));
}

// True when one of the bytes of `block` is `c`.
constexpr bool hasByte(uint64_t block, unsigned char c) {
    const uint64_t x = block ^ (kEveryByte * c);  // a zero byte where `c` stands
    return ((x - kEveryByte) & ~x & kHighBits) != 0;
}

// The entity HTML escaping writes for `c`; empty for a byte that stays.
std::string_view entityOf(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return {};
    }
}

// True when none of the eight bytes at `at` is one that HTML escaping replaces. Setting bit 0
// makes '&' (0x26) and '\'' (0x27) one byte, setting bit 1 '<' (0x3C) and '>' (0x3E); no
// other byte becomes one of these.
bool unescapedBlock(const char* at) {
    uint64_t block = 0;
    std::memcpy(&block, at, sizeof block);
    return !(hasByte(block | kEveryByte, '\'') || hasByte(block | (kEveryByte * 2), '>') ||
             hasByte(block, '"'));
}

bool unescapedTail(std::string_view text, size_t from) {
    return tailPasses(text, from, unescapedBlock, [](char c) { return entityOf(c).empty(); });
}

int keyOfLetter(std::string_view letters, char letter) {
    const size_t at = letters.find(letter);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

void ParamEntry::printParam(std::ostream& f, int width, bool align, bool extendible,
                            bool utf8) const {
    std::string out;
    appendParam(out, width, align, extendible, utf8);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
}

void ParamEntryString::appendParam(std::string& out, int width, bool align, bool extendible,
                                   bool utf8) const {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    appendBounded(out, fieldBound(fValue, w), [&](char* at) {
        return putField(at, fValue, w, align, extendible, utf8, fNumber);
    });
}

TFormattedOutput::TFormattedOutput() = default;

TFormattedOutput::TFormattedOutput(const TTemplate& lines) {
    for (const TTemplate::TLine& line : lines.lines) insert(line.group, line.text);
    setHtmlEscaping(lines.htmlEscaping);
    setUtf8Output(lines.utf8Output);
    fMembersInDetails = lines.membersInDetails;
}

void TFormattedOutput::insert(char key, const std::string& item) {
    fEmpty = false;
    Group* group = nullptr;
    switch (upperAscii(key)) {
        case 'H':
            group = &fHeader;
            break;
        case 'L':
            group = &fList;
            break;
        case 'O':
            group = &fOptional;
            break;
        case 'T':
            group = &fTrailer;
            break;
        default:
            return;
    }
    group->lines.push_back(item);
    Line line;
    line.text = item;
    parseLine(line.text, line.segments);
    group->parsed.push_back(std::move(line));
}

void TFormattedOutput::parseLine(std::string_view line, std::vector<Segment>& segments) {
    segments.clear();
    const size_t n = line.size();
    auto addText = [&](size_t from, size_t to) {
        if (to <= from) return;
        Segment s;
        s.kind = Segment::TEXT;
        s.offset = static_cast<uint32_t>(from);
        s.length = static_cast<uint32_t>(to - from);
        s.plain = true;
        for (const char c : line.substr(from, to - from)) {
            if (c == '\n' || static_cast<unsigned char>(c) > 127) s.plain = false;
        }
        segments.push_back(s);
    };
    auto addBlanks = [&](size_t width) {
        Segment s;
        s.kind = Segment::BLANKS;
        s.length = static_cast<uint32_t>(width);
        segments.push_back(s);
    };

    size_t textStart = 0;
    // "% " at the start of a line stands for two blanks.
    if (n > 1 && line[0] == '%' && line[1] == ' ') {
        addBlanks(1);
        textStart = 1;
    }
    while (true) {
        const size_t open = line.find('%', textStart);
        if (open == std::string_view::npos) break;
        addText(textStart, open);
        const size_t close = line.find('%', open + 1);
        if (close == std::string_view::npos) {
            // A '%' without partner is dropped; the rest of the line stays as it is.
            textStart = open + 1;
            break;
        }
        textStart = close + 1;
        if (close == open + 1) {
            addText(open, open + 1);
            continue;
        }
        const size_t width = close - open + 1;
        const char named = line[open + 1];
        const char letter = upperAscii(named);
        const auto sign = std::find_if(std::begin(kSignKeys), std::end(kSignKeys),
                                       [named](const TSignKey& k) { return k.sign == named; });
        if (sign != std::end(kSignKeys)) {
            Segment s;
            s.kind = Segment::PARAM;
            s.key = static_cast<uint8_t>(sign->key);
            s.align = true;  // an extendible field in upper case: the value as it is
            s.extendible = true;
            s.length = 0;
            segments.push_back(s);
            continue;
        }
        int key = keyOfLetter(kFixedLetters, letter);
        bool extendible = false;
        if (key < 0) {
            key = keyOfLetter(kExtendibleLetters, letter);
            extendible = key >= 0;
        }
        if (key < 0) {
            addBlanks(width);
            continue;
        }
        Segment s;
        s.kind = Segment::PARAM;
        s.key = static_cast<uint8_t>(key);
        s.align = named >= 'A' && named <= 'Z';
        s.extendible = extendible;
        s.length = key == ENTRY_NEWMARKER ? 1 : static_cast<uint32_t>(width);
        segments.push_back(s);
    }
    addText(textStart, n);
}

void TFormattedOutput::writeParsed(std::ostream& f, std::string_view text,
                                   const std::vector<Segment>& segments) const {
    // The line is written into memory that holds its longest possible form, but for a huge
    // value, which goes to the stream in pieces of its own.
    const auto huge = [](const Segment& s, const ParamEntryString& value) {
        return value.size() > kStreamedValue && value.size() >= s.length &&
               printedPart(value.value(), s.length, s.extendible, value.isNumber()).size() >
                   kStreamedValue;
    };
    size_t bound = kEol.size();
    bool pieces = false;
    for (const Segment& s : segments) {
        const auto& value = fParams[s.key];
        if (s.kind != Segment::PARAM || !value) {
            bound += kMaxExpansion * s.length;
        } else if (!huge(s, *value)) {
            bound += fieldBound(value->value(), s.length);
        } else {
            pieces = true;
        }
    }
    if (pieces) bound = std::max(bound, kMaxExpansion * kStreamedValue);
    if (fLineBuffer.size() < bound) fLineBuffer.resize(std::max(bound, 2 * fLineBuffer.size()));
    char* const begin = fLineBuffer.data();
    char* at = begin;
    for (const Segment& s : segments) {
        switch (s.kind) {
            case Segment::TEXT: {
                const std::string_view piece = text.substr(s.offset, s.length);
                if (s.plain) {
                    std::memcpy(at, piece.data(), piece.size());
                    at += piece.size();
                } else {
                    at = putText(at, piece, fUtf8Output);
                }
                break;
            }
            case Segment::BLANKS:
                at = putBlanks(at, s.length);
                break;
            case Segment::PARAM: {
                const auto& value = fParams[s.key];
                if (!value) {
                    at = putBlanks(at, s.length);
                } else if (!huge(s, *value)) {
                    at = putField(at, value->value(), s.length, s.align, s.extendible, fUtf8Output,
                                  value->isNumber());
                } else {
                    // It fills its field: no padding, only the text, written piece by piece.
                    f.write(begin, static_cast<std::streamsize>(at - begin));
                    std::string_view rest =
                        printedPart(value->value(), s.length, s.extendible, value->isNumber());
                    while (!rest.empty()) {
                        const std::string_view piece = rest.substr(0, kStreamedValue);
                        rest.remove_prefix(piece.size());
                        f.write(begin, static_cast<std::streamsize>(
                                           putText(begin, piece, fUtf8Output) - begin));
                    }
                    at = begin;
                }
                break;
            }
        }
    }
    std::memcpy(at, kEol.data(), kEol.size());
    at += kEol.size();
    f.write(begin, static_cast<std::streamsize>(at - begin));
}

void TFormattedOutput::writeRow(std::ostream& f, std::string_view line) const {
    std::vector<Segment> segments;
    const std::string text(line);
    parseLine(text, segments);
    writeParsed(f, text, segments);
}

void TFormattedOutput::writeSection(std::ostream& f, const Group& group) const {
    for (const Line& line : group.parsed) writeParsed(f, line.text, line.segments);
}

void TFormattedOutput::writeTop(std::ostream& f) { writeSection(f, fHeader); }

void TFormattedOutput::writeLine(std::ostream& f, bool optional) {
    writeSection(f, optional ? fOptional : fList);
}

void TFormattedOutput::writeTail(std::ostream& f) { writeSection(f, fTrailer); }

std::string* TFormattedOutput::slotFor(Keys key, bool removed) {
    if (key < 0 || key >= kParamCount) return nullptr;
    auto& slot = fParams[key];
    if (removed) {
        slot.reset();
        return nullptr;
    }
    if (!slot) slot.emplace();
    slot->setNumber(false);
    return &slot->value();
}

void TFormattedOutput::storeParam(Keys key, std::string_view value, bool escape) {
    std::string* const slot = slotFor(key, value.empty());
    if (slot == nullptr) return;
    std::string& stored = *slot;
    // Reuse the stored string's buffer: a writer sets the same keys once per file.
    if (value.data() >= stored.data() && value.data() < stored.data() + stored.size()) {
        const std::string copy(value);
        storeParam(key, copy, escape);
        return;
    }
    stored.clear();
    if (escape) {
        appendHtmlEscaped(stored, value);
    } else {
        stored.assign(value);
    }
}

void TFormattedOutput::setParam(Keys key, const char* value) {
    storeParam(key, value ? std::string_view(value) : std::string_view(), fHtmlEscaping);
}

void TFormattedOutput::setParam(Keys key, const std::string& value) {
    storeParam(key, value, fHtmlEscaping);
}

void TFormattedOutput::setParam(Keys key, std::string_view value) {
    storeParam(key, value, fHtmlEscaping);
}

void TFormattedOutput::setParam(Keys key, uint64_t value, bool inK) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + 20, value);
    (void)ec;  // 20 digits always fit a 64-bit value
    if (inK) *end++ = 'K';
    storeParam(key, std::string_view(buffer, static_cast<size_t>(end - buffer)), false);
    if (key >= 0 && key < kKeyCount && fParams[key]) fParams[key]->setNumber(true);
}

void TFormattedOutput::setRawParam(Keys key, const std::string& value) {
    storeParam(key, value, false);
}

void TFormattedOutput::swapRawParam(Keys key, std::string& value) {
    if (std::string* const slot = slotFor(key, value.empty())) slot->swap(value);
}

void TFormattedOutput::clearParam(Keys key) { storeParam(key, std::string_view(), false); }

const ParamEntry* TFormattedOutput::getParam(Keys key) const {
    if (key < 0 || key >= kParamCount || !fParams[key]) return nullptr;
    return &*fParams[key];
}

void TFormattedOutput::fingerprint(THash64& hash, uint32_t ignored) const {
    // Every text goes in with its length first, so that no two cuts of the bytes feed alike.
    const auto text = [&hash](std::string_view bytes) {
        const uint64_t size = bytes.size();
        hash.update(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        hash.update(bytes);
    };
    const char flags[] = {static_cast<char>(fEmpty), static_cast<char>(fHtmlEscaping),
                          static_cast<char>(fUtf8Output)};
    hash.update(std::string_view(flags, sizeof flags));
    for (const Group* group : {&fHeader, &fList, &fOptional, &fTrailer}) {
        text(std::to_string(group->lines.size()));
        for (const std::string& line : group->lines) text(line);
    }
    for (int key = 0; key < kParamCount; ++key) {
        if ((ignored >> key) & 1U) continue;
        text(fParams[key] ? "set" : "unset");
        if (fParams[key]) text(fParams[key]->value());
    }
}

void TFormattedOutput::setHtmlEscaping(bool on) { fHtmlEscaping = on; }

void TFormattedOutput::setUtf8Output(bool on) { fUtf8Output = on; }

void TFormattedOutput::appendHtmlEscaped(std::string& out, std::string_view text) {
    // The room is counted first: a description of many megabytes takes what it needs, not six
    // times its size.
    size_t room = text.size();
    for (size_t i = 0; i < text.size();) {
        if (text.size() - i >= 8 && unescapedBlock(text.data() + i)) {
            i += 8;
            continue;
        }
        room += entityOf(text[i]).size() - (entityOf(text[i]).empty() ? 0 : 1);
        ++i;
    }
    appendBounded(out, room, [&](char* at) {
        size_t start = 0;  // of the bytes not yet written
        const auto flush = [&](size_t end) {
            if (end > start) std::memcpy(at, text.data() + start, end - start);
            at += end - start;
        };
        const size_t n = text.size();
        size_t i = 0;
        while (true) {
            while (n - i >= 8 && unescapedBlock(text.data() + i)) i += 8;
            if (i == n || (n - i < 8 && unescapedTail(text, i))) break;
            for (const size_t stop = std::min<size_t>(n, i + 8); i < stop; ++i) {
                const std::string_view entity = entityOf(text[i]);
                if (entity.empty()) continue;
                flush(i);
                std::memcpy(at, entity.data(), entity.size());
                at += entity.size();
                start = i + 1;
            }
        }
        flush(n);
        return at;
    });
}

std::string TFormattedOutput::htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendHtmlEscaped(out, text);
    return out;
}

std::string_view TFormattedOutput::cp437ToUtf8(unsigned char c) {
    if (c < 0x80) return std::string_view(&kAsciiTable.chars[c], 1);
    const Utf8Char& u = kUtf8Table.chars[c - 0x80];
    return std::string_view(u.bytes, u.length);
}

int TFormattedOutput::cp437Of(uint32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (int i = 0; i < 128; ++i) {
        if (kCp437High[i] == codePoint) return 0x80 + i;
    }
    return -1;
}

void TFormattedOutput::appendHtmlUtf8(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t at = 0;
    while (at < utf8.size()) {
        uint32_t codePoint = 0;
        if (!nextUtf8(utf8, &at, &codePoint)) codePoint = 0xFFFD;
        const int byte = cp437Of(codePoint);
        if (byte >= 0x20 && byte != 0x7F) {
            const char c = static_cast<char>(byte);
            appendHtmlEscaped(out, std::string_view(&c, 1));
            continue;
        }
        // A character without a byte of its own, as a reference the browser shows.
        out.append("&#x");
        bool digits = false;
        for (int shift = 20; shift >= 0; shift -= 4) {
            const uint32_t digit = (codePoint >> shift) & 0xFU;
            if (digit == 0 && !digits && shift > 0) continue;
            digits = true;
            out.push_back(kHex[digit]);
        }
        out.push_back(';');
    }
}

std::string TFormattedOutput::utf8ToCp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        uint32_t codePoint = 0;
        const int byte = nextUtf8(utf8, &at, &codePoint) ? cp437Of(codePoint) : -1;
        out.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
    }
    return out;
}

void TFormattedOutput::appendText(std::string& out, std::string_view text, bool utf8) {
    appendBounded(out, kMaxExpansion * text.size(),
                  [&](char* at) { return putText(at, text, utf8); });
}

void TFormattedOutput::writeText(std::ostream& f, std::string_view text, bool utf8) {
    std::string out;
    appendText(out, text, utf8);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
}
