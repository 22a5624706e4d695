// A line template with placeholders, and the parameter values that fill them.
//
// A template holds four groups of lines: header, list, optional and trailer. A writer sets
// the parameters it knows and asks for one group; every line of the group is written with
// each placeholder replaced by its parameter's value, padded or cut to the placeholder's
// width, and ends with kEol.
//
// Placeholder language, per line:
//  - A line longer than one character that starts with "% " starts with two blanks instead.
//  - "%%" prints one '%'. A '%' with no partner later on the line is dropped.
//  - "%X...%" is a placeholder as wide as its text, both '%' included. Only its first
//    character X names the parameter; upper-case X aligns right, anything else left.
//  - Every key owns a fixed letter ("ACEGIKMOQSUWY02468", by key number) and, one code
//    point higher, an extendible letter ("BDFHJLNPRTVXZ13579"). A fixed field is exactly as
//    wide as the placeholder (a longer text is cut; a longer number is printed whole). An
//    extendible field never cuts; in upper case it is exactly the value, in lower case it is padded
//    up to the width.
//  - A placeholder whose first character is a sign of kSignKeys ("%@%", "%#%", ...; any
//    width) is exactly its key's value, never cut or padded.
//  - The marker (2 or 3) is always one character wide. A letter that no key owns, or a key
//    without a value, prints blanks of the field's width.
//
// Lines are parsed once, when they are inserted; rendering walks the parsed segments, so
// writing a line costs its output, one stream write and no allocation. A value of more than
// 64 KiB is written to the stream in pieces, so that a line takes memory for its template
// only, not a copy of a huge description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/TTemplate.h"
#include "platform/TContentHash.h"

// A parameter value as the template prints it into a field.
class ParamEntry {
  public:
    ParamEntry() = default;
    ParamEntry(const ParamEntry&) = default;
    ParamEntry& operator=(const ParamEntry&) = default;
    virtual ~ParamEntry() = default;
    // The length of the value's printed form, in bytes as stored.
    virtual size_t size() const = 0;
    // Appends the value, in a field of `width`, following the fixed/extendible and alignment
    // rules. Line feeds inside the value become CR LF; with `utf8`, every byte above 127
    // becomes the UTF-8 form of its code page 437 character. Widths count the stored bytes,
    // before either conversion.
    virtual void appendParam(std::string& out, int width, bool align, bool extendible,
                             bool utf8) const = 0;
    // The same, written to a stream.
    void printParam(std::ostream& f, int width, bool align, bool extendible, bool utf8) const;
};

// The only kind of value: a byte string (numbers are stored as their decimal text).
class ParamEntryString final : public ParamEntry {
  public:
    ParamEntryString() = default;
    explicit ParamEntryString(const char* value) : fValue(value ? value : "") {}
    explicit ParamEntryString(std::string value) : fValue(std::move(value)) {}

    size_t size() const override { return fValue.size(); }
    void appendParam(std::string& out, int width, bool align, bool extendible,
                     bool utf8) const override;

    const std::string& value() const { return fValue; }
    std::string& value() { return fValue; }
    // A number is never cut: in a fixed field too narrow for it, it is printed whole and the
    // line grows, as wrong digits would be worse than a line out of step.
    bool isNumber() const { return fNumber; }
    void setNumber(bool number) { fNumber = number; }

  private:
    std::string fValue;
    bool fNumber = false;
};

class TFormattedOutput {
  public:
    enum Keys {
        ENTRY_NAME = 0,
        ENTRY_DESC,
        ENTRY_SIZE,
        ENTRY_DATE,
        ENTRY_COUNT,
        SECTION_NAME,
        SECTION_DESC,
        SECTION_SIZE,
        SECTION_COUNT,
        SECTION_ACCESS,
        SECTION_LATEST,
        BBS_NAME,
        CREATION_DATE,
        COPYRIGHT,
        ENTRY_NEWMARKER,
        VERSATILE,    // an area's path (text lists) or link (pages); an index row's link
        FILE_LINK,    // the download link of a file; an index row's link
        BREADCRUMBS,  // the links to the index pages above a page (markup)
        // The keys below are named by a sign instead of a letter (kSignKeys): a field of any
        // width that is exactly its value, never cut, never padded.
        ARCHIVE_MEMBERS,  // the members of an archive (markup)
        ENTRY_ISODATE,    // the date of a file as YYYY-MM-DD
        FILE_CELL,        // a file's name as its download link, or marked missing (markup)
        ROW_MARK,         // the mark of a division's row on an index page (markup)
        FEED_LINK,        // the <link> of the feed in a page's head (markup)
        OUTPUT_LINKS,     // the links to the lists, their ZIP copies, the feed and the JSON
                          // listing on the top page (markup)
    };
    // The keys that own letters; the sign keys come after them.
    static constexpr int kKeyCount = 18;
    static constexpr int kParamCount = OUTPUT_LINKS + 1;
    // The keys named by a sign, with what each holds, as the documentation lists them.
    struct TSignKey {
        char sign;
        Keys key;
        std::string_view meaning;
    };
    static constexpr TSignKey kSignKeys[] = {
        {'@', ARCHIVE_MEMBERS,
         "the member list of an archive (markup); empty for a file that is no archive"},
        {'#', ENTRY_ISODATE, "the date of a file as YYYY-MM-DD; empty for a missing file"},
        {'^', FILE_CELL,
         "the file name as its download link (markup); for a file missing on disk its name "
         "and a \"missing\" mark, no link"},
        {'!', ROW_MARK,
         "the mark of a division's row on an index page (markup: a folder glyph and the "
         "word \"folder\" for screen readers); empty on an area's row"},
        {'*', FEED_LINK,
         "the link element of the Atom feed for a page's head (markup), when the feed lies in "
         "the HTML folder"},
        {'+', OUTPUT_LINKS,
         "on the top page, the links to the lists, their ZIP copies, the feed and the JSON "
         "listing that lie in the HTML folder (markup)"},
    };
    // Letters by key number: values live under the fixed letter.
    static constexpr std::string_view kFixedLetters = "ACEGIKMOQSUWY02468";
    static constexpr std::string_view kExtendibleLetters = "BDFHJLNPRTVXZ13579";

    TFormattedOutput();
    // A renderer of `lines`: its lines inserted in order, its escaping and UTF-8 settings.
    explicit TFormattedOutput(const TTemplate& lines);
    TFormattedOutput(const TFormattedOutput&) = default;
    TFormattedOutput& operator=(const TFormattedOutput&) = default;
    TFormattedOutput(TFormattedOutput&&) noexcept = default;
    TFormattedOutput& operator=(TFormattedOutput&&) noexcept = default;
    ~TFormattedOutput() = default;

    // Appends `item` as a line of the group `key` selects: H header, L list, O optional,
    // T trailer (either case). Any other key adds no line, but the template is no longer
    // empty all the same.
    void insert(char key, const std::string& item);

    // Replaces the value of `key`; a null or empty text removes it. With HTML escaping on,
    // the text is stored escaped.
    void setParam(Keys key, const char* value);
    void setParam(Keys key, const std::string& value);
    void setParam(Keys key, std::string_view value);
    // Stores the decimal text of `value`, followed by "K" when `inK`. Never a removal.
    // The number is not scaled.
    void setParam(Keys key, uint64_t value, bool inK);
    // Stores `value` as given, also with escaping on (text that is already escaped). An
    // empty value removes the parameter.
    void setRawParam(Keys key, const std::string& value);
    // The same without a copy: the text moves out of `value`, which receives the old value's
    // buffer to be reused for the next one.
    void swapRawParam(Keys key, std::string& value);
    // Removes the value of `key`.
    void clearParam(Keys key);
    // The value stored for `key`, or null.
    const ParamEntry* getParam(Keys key) const;

    // From now on values are HTML-escaped as they are set (values set before stay as they
    // are): & < > " ' become &amp; &lt; &gt; &quot; &#39;.
    void setHtmlEscaping(bool on);
    bool htmlEscaping() const { return fHtmlEscaping; }
    // Every byte above 127 that is written, of the template's text or of a value, becomes
    // the UTF-8 form of its code page 437 character.
    void setUtf8Output(bool on);
    bool utf8Output() const { return fUtf8Output; }
    // ARCHIVE_MEMBERS is written inside a <details> element (the built-in area page).
    bool membersInDetails() const { return fMembersInDetails; }

    static std::string htmlEscape(std::string_view text);
    // Appends the escaped form of `text` to `out`. `text` must not lie inside `out`.
    static void appendHtmlEscaped(std::string& out, std::string_view text);
    // The UTF-8 form of the code page 437 character `c` (ASCII stays itself).
    static std::string_view cp437ToUtf8(unsigned char c);
    // The code page 437 byte of the character `codePoint`, or -1 when the code page has none.
    static int cp437Of(uint32_t codePoint);
    // `utf8` in code page 437, '?' for each character the code page lacks.
    static std::string utf8ToCp437(std::string_view utf8);
    // Appends the UTF-8 text `utf8` as markup of a page whose bytes are code page 437 (and are
    // written as UTF-8 with `utf8Output`): escaped, each character of code page 437 as its
    // byte, any other as a character reference (&#x65E5;), so it shows alike on either page.
    static void appendHtmlUtf8(std::string& out, std::string_view utf8);
    // Appends `text` as the template writes every text: line feeds as CR LF and, with
    // `utf8`, bytes above 127 as UTF-8. `text` must not lie inside `out`.
    static void appendText(std::string& out, std::string_view text, bool utf8);
    static void writeText(std::ostream& f, std::string_view text, bool utf8);

    void writeTop(std::ostream& f);
    // The optional lines when `optional`, else the list lines.
    void writeLine(std::ostream& f, bool optional);
    void writeTail(std::ostream& f);

    // True until the first insert.
    bool empty() const { return fEmpty; }

    // Feeds into `hash` everything that decides what the template writes, besides the values of
    // the keys in `ignored` (a bit per key): its lines, its escaping and UTF-8 settings and the
    // values set now. Two templates that feed alike write alike once the ignored keys are set.
    void fingerprint(THash64& hash, uint32_t ignored) const;

    // The lines of each group as inserted (before any rendering).
    const std::vector<std::string>& headerLines() const { return fHeader.lines; }
    const std::vector<std::string>& listLines() const { return fList.lines; }
    const std::vector<std::string>& optionalLines() const { return fOptional.lines; }
    const std::vector<std::string>& trailerLines() const { return fTrailer.lines; }

    // Renders one template line on its own (parsing it on the spot); for tests and tools.
    void writeRow(std::ostream& f, std::string_view line) const;

  private:
    // One piece of a parsed line.
    struct Segment {
        enum Kind : uint8_t { TEXT, BLANKS, PARAM };
        Kind kind = TEXT;
        bool align = false;       // PARAM: right-aligned fixed field / unpadded extendible
        bool extendible = false;  // PARAM
        bool plain = false;       // TEXT: no line feed, no byte above 127: appended as it is
        uint8_t key = 0;          // PARAM: key number
        uint32_t offset = 0;      // TEXT: start in the line
        uint32_t length = 0;      // TEXT: bytes; BLANKS and PARAM: field width
    };
    struct Line {
        std::string text;
        std::vector<Segment> segments;
    };
    struct Group {
        std::vector<std::string> lines;
        std::vector<Line> parsed;
    };

    static void parseLine(std::string_view line, std::vector<Segment>& segments);
    // Writes one line of the template, its values filled in, as one write to `f`.
    void writeParsed(std::ostream& f, std::string_view text,
                     const std::vector<Segment>& segments) const;
    void writeSection(std::ostream& f, const Group& group) const;
    // The stored text of `key`, made when missing; null for an unknown key, or when `removed`,
    // which removes the value.
    std::string* slotFor(Keys key, bool removed);
    void storeParam(Keys key, std::string_view value, bool escape);

    bool fEmpty = true;
    bool fHtmlEscaping = false;
    bool fUtf8Output = false;
    bool fMembersInDetails = false;
    Group fHeader;
    Group fList;
    Group fOptional;
    Group fTrailer;
    std::array<std::optional<ParamEntryString>, kParamCount> fParams;
    // Room for a rendered line, kept between lines and never shrunk, so that rendering
    // neither allocates nor clears memory and each line is one write to the stream.
    mutable std::vector<char> fLineBuffer;
};
