/*
 * Turns a configuration text and the command line's switches into the settings that other code
 * reads from TConfig. The table kSettings drives it: loadConfig fetches values by row, and
 * checkConfig goes over the same rows to tell what was replaced or cannot be accepted. The
 * constructor reads, loads and then checks, because the checks quote values that loading has
 * settled; fromText stops after loading. Inside loadConfig the order matters too: drives are
 * mapped first, the privilege table is filled before a class is looked up, and the default file
 * order is known before the area patterns. treatCmdLine works on the finished object and
 * overwrites single fields, and messages are gathered in fErrors and fWarnings instead of being
 * printed.
 */
#include "config/TConfig.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "areas/TMaxSeverity.h"
#include "config/I_Config.h"
#include "platform/TArchiveReader.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

// Indexed by TConfig::Sections, so the names must stand in the order of that enumeration. A name
// too few would leave a null pointer at the end, which the comparisons in isKnownSection cannot
// take.
constexpr const char* Sect[TConfig::LAST_SECTION] = {
    "Paths",          "Style",    "Global",       "Areas",    "TextFileArea",   "Summary",
    "AreaDefinition", "FILESBBS", "HtmlFileArea", "HtmlArea", "HtmlDirMapping", "HtmlSearch"};

// Drive letters of the board mapped to host folders: "C: = /srv/bbs/c".
constexpr const char* kDriveMappingSection = "DriveMapping";

// Every key of the settings sections, one row each: the rows are what KAP.CFG may set, what it
// sets when it says nothing, and what README's table of keys, the manual page and the example
// configuration say (a test holds them to it).
constexpr int64_t kLargest = 2147483647;  // a value is read as 32 bits
// The fields after the kind are the default, written as text just as the file would have it, the
// smallest and largest value, a wording for zero, and the help. The limits count for NUMBER rows
// alone; the other kinds carry zeros there. Key names must differ across all the sections, because
// row() searches by name without looking at the section.
constexpr TConfig::TSetting kSettings[] = {
    {TConfig::PATHS_SECTION, "MaxDir", TConfig::TKind::FOLDER, ".", 0, 0, "",
     "Maximus directory (FAREA.DAT, AREA.DAT, ACCESS.DAT); a separator is appended"},
    {TConfig::PATHS_SECTION, "AllFiles", TConfig::TKind::FILE, "13331777.TXT", 0, 0, "",
     "the all-files list"},
    {TConfig::PATHS_SECTION, "AllHeader", TConfig::TKind::FILE, "", 0, 0, "",
     "information file copied to the top of the all-files list"},
    {TConfig::PATHS_SECTION, "NewFiles", TConfig::TKind::FILE, "", 0, 0, "",
     "the new-files list (none: no new-files list)"},
    {TConfig::PATHS_SECTION, "NewHeader", TConfig::TKind::FILE, "", 0, 0, "",
     "information file copied to the top of the new-files list"},
    {TConfig::PATHS_SECTION, "HtmlFilesDir", TConfig::TKind::FOLDER, ".", 0, 0, "",
     "folder of the HTML pages, never MaxDir's folder nor an area's folder or one inside it; a "
     "separator is appended"},
    {TConfig::PATHS_SECTION, "NewFeed", TConfig::TKind::FILE, "", 0, 0, "",
     "the Atom feed of the new files (none: no feed)"},
    {TConfig::PATHS_SECTION, "JsonFiles", TConfig::TKind::FILE, "", 0, 0, "",
     "the whole listing as JSON (none: no listing)"},
    {TConfig::PATHS_SECTION, "CheckReport", TConfig::TKind::FILE, "", 0, 0, "",
     "the check report of the catalogues (none: no report; `/X` wins)"},
    {TConfig::PATHS_SECTION, "AllFilesZip", TConfig::TKind::FILE, "", 0, 0, "",
     "a ZIP copy of the all-files list (see What is inside the archives)"},
    {TConfig::PATHS_SECTION, "NewFilesZip", TConfig::TKind::FILE, "", 0, 0, "",
     "a ZIP copy of the new-files list (with `NewFiles` only)"},
    {TConfig::STYLE_SECTION, "WordBreak", TConfig::TKind::NUMBER, "32767", 20, kLargest, "",
     "column at which descriptions wrap in the text lists (at least 20)"},
    {TConfig::STYLE_SECTION, "SkipLines", TConfig::TKind::NUMBER, "0", 0, kLargest, "",
     "lines skipped at the top of every FILES.BBS"},
    {TConfig::STYLE_SECTION, "PurgeSize", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "remove a size figure that starts a description"},
    {TConfig::STYLE_SECTION, "MarkNew", TConfig::TKind::TEXT, "*", 0, 0, "",
     "marker of new files (its first character)"},
    {TConfig::STYLE_SECTION, "InKbytes", TConfig::TKind::YES_NO, "YES", 0, 0, "",
     "sizes in kilobytes (rounded up, with `K`) instead of bytes"},
    {TConfig::STYLE_SECTION, "HtmlUtf8", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "write bytes above 127 of configured HTML templates and their values as UTF-8 (from code "
     "page 437)"},
    {TConfig::STYLE_SECTION, "CheckReportUtf8", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "write the check report in UTF-8 (from code page 437), to read it in a terminal; NO keeps "
     "the code page 437 of the catalogues its lines are pasted into"},
    {TConfig::GLOBAL_SECTION, "BbsName", TConfig::TKind::TEXT, "BBS", 0, 0, "",
     "the board's name, for the templates"},
    {TConfig::GLOBAL_SECTION, "GenerateHtml", TConfig::TKind::YES_NO, "YES", 0, 0, "",
     "write the HTML tree"},
    {TConfig::GLOBAL_SECTION, "Privilege", TConfig::TKind::PRIVILEGE, "Normal", 0, 0, "",
     "highest privilege whose areas are listed (class name, any case, or number)"},
    {TConfig::GLOBAL_SECTION, "Summary", TConfig::TKind::YES_NO, "YES", 0, 0, "",
     "write the summary tables"},
    {TConfig::GLOBAL_SECTION, "Sort", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "sort the areas by name \xE2\x80\x94 from Z to A"},
    {TConfig::GLOBAL_SECTION, "RecentNew", TConfig::TKind::NUMBER, "7", 0, kLargest, "",
     "days up to which a file counts as new"},
    {TConfig::GLOBAL_SECTION, "FileSort", TConfig::TKind::FILE_ORDER, "None", 0, 0, "",
     "default order of the files of an area (below)"},
    {TConfig::GLOBAL_SECTION, "FollowLinks", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "follow links in area folders wherever they lead (see Links in area folders)"},
    {TConfig::GLOBAL_SECTION, "Confine", TConfig::TKind::YES_NO, "YES", 0, 0, "",
     "the kernel holds the run to the board and its outputs: Landlock and seccomp (see What KAP "
     "trusts, and what holds it)"},
    {TConfig::GLOBAL_SECTION, "SearchPage", TConfig::TKind::YES_NO, "YES", 0, 0, "",
     "write the search page with the HTML tree"},
    {TConfig::GLOBAL_SECTION, "FeedSize", TConfig::TKind::NUMBER, "100", 0, kLargest, "",
     "the most entries the feed holds"},
    {TConfig::GLOBAL_SECTION, "ArchiveContents", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "the member lists of archives on the area pages, in the JSON listing and the search"},
    {TConfig::GLOBAL_SECTION, "ArchiveEntries", TConfig::TKind::NUMBER, "50", 0,
     static_cast<int64_t>(TArchiveReader::kMaxMembers), "",
     "the most members shown per archive (0 to 10000)"},
    {TConfig::GLOBAL_SECTION, "DizDescriptions", TConfig::TKind::YES_NO, "NO", 0, 0, "",
     "a file line without a description takes the archive's FILE_ID.DIZ"},
    {TConfig::GLOBAL_SECTION, "Threads", TConfig::TKind::NUMBER, "0", 0, TConfig::kMaxThreads,
     "one per processor",
     "threads that read the areas: 1 to 16, 0 for one per processor kap may run on (at most "
     "16); `1` reads on the writing thread (see Performance)"},
    {TConfig::GLOBAL_SECTION, "SiteUrl", TConfig::TKind::ADDRESS, "", 0, 0, "",
     "the address of the HTML folder on the web (`https://bbs.example.org/files/`), for "
     "absolute links in the feed and the JSON listing"},
    {TConfig::GLOBAL_SECTION, "CheckIgnore", TConfig::TKind::PATTERNS, "", 0, 0, "",
     "file names the check report never calls unlisted: patterns separated by commas, `*` and "
     "`?`, any letter case; the key may be repeated"},
    {TConfig::FILESBBS_SECTION, "MultilineTag", TConfig::TKind::CHARACTER, " ", 0, 0, "",
     "character that starts a continuation line (blank: indentation decides)"},
    {TConfig::FILESBBS_SECTION, "MultilineIndent", TConfig::TKind::NUMBER, "31", 0, kLargest, "",
     "column of the continuation text"},
};

// The row of the key `name`; a name that is not in the table does not compile.
consteval size_t row(std::string_view name) {
    // Runs in the compiler, so a lookup such as row("MaxDir") costs nothing at run time and yields
    // a plain index into kSettings.
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        if (kSettings[i].name == name) return i;
    }
    // Nothing is thrown at run time: reaching a throw while a constant is being evaluated makes
    // the call ill-formed, and that is what stops a misspelled key.
    throw "no such key";
}

const char* sectionOf(const TConfig::TSetting& key) { return Sect[key.section]; }

// The value of the key of row `at` as written, else its default.
std::string text(const I_CONFIG& conf, size_t at) {
    // A key that is written with nothing after the '=' counts as written: "AllFiles =" gives an
    // empty path, not the default name.
    const TConfig::TSetting& key = kSettings[at];
    // GetConfigString may hand back the pointer to the default it was given, here the inside of a
    // temporary string. The temporaries live until the return value has been built from that
    // pointer, so the result must stay a std::string; returning the pointer itself would leave it
    // dangling.
    return conf.GetConfigString(sectionOf(key), std::string(key.name).c_str(),
                                std::string(key.value).c_str());
}

bool yesNo(const I_CONFIG& conf, size_t at) {
    const TConfig::TSetting& key = kSettings[at];
    // The default is true for the exact text "YES" in the table. A written value that is neither
    // YES nor NO falls back to it, and checkConfig warns about that.
    return conf.GetConfigBool(sectionOf(key), std::string(key.name).c_str(), key.value == "YES");
}

// A number: its leading digits (else the default), kept within the key's range.
int64_t number(const I_CONFIG& conf, size_t at) {
    const TConfig::TSetting& key = kSettings[at];
    int64_t value = 0;
    // The default is parsed first because GetConfigInt wants it as a number; the defaults in the
    // table are small enough for the cast to 32 bits below.
    std::from_chars(key.value.data(), key.value.data() + key.value.size(), value);
    value = conf.GetConfigInt(sectionOf(key), std::string(key.name).c_str(),
                              static_cast<int32_t>(value));
    // The range is applied after the fallback. For WordBreak, "80" gives 80, "5" is raised to 20,
    // and "wide" has no leading digit and gives the default 32767.
    return std::clamp(value, key.min, key.max);
}

// A directory setting: empty means the current directory; it always ends in its separator.
std::string directorySetting(std::string value) {
    // The dot must go in before the separator: a separator on its own would name the root folder
    // instead of the current one.
    if (value.empty()) value.push_back('.');
    appendDirSeparator(value);
    return value;
}

constexpr time_t kSecondsPerDay = 86400;
// The /B switch asks for more than the file does: the key WordBreak goes down to 20, the switch
// refuses anything under 60.
constexpr long kMinSwitchWordBreak = 60;

// The address of the HTML folder on the web, ending in '/': "" unless it is absolute
// ("scheme://host..."), as links are resolved against it.
std::string siteAddress(std::string value) {
    const size_t scheme = value.find("://");
    if (scheme == std::string::npos || scheme == 0 || scheme + 3 >= value.size()) return {};
    for (size_t i = 0; i < scheme; ++i) {
        const char c = value[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && (i == 0 || ((c < '0' || c > '9') && c != '+' && c != '-' && c != '.'))) {
            return {};
        }
    }
    for (const char c : value) {
        // Blanks, control characters, quotes and angle brackets would break the address out of the
        // links it is put into. The cast matters where char is signed: without it bytes above 127
        // would be negative and be refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>') return {};
    }
    if (value.back() != '/') value.push_back('/');
    return value;
}

// True when `text` is digits only, at least one; its value (clamped as leadingNumber does)
// into `value`.
bool wholeNumber(std::string_view text, int64_t* value) {
    bool digits = false;
    *value = leadingNumber(text, false, &digits);
    // Both tests are needed. The search alone would accept an empty text, which holds no wrong
    // character, and the leading digits alone would accept "12abc" as 12. The number is stored
    // even when the answer is false.
    return digits && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Blanks alone are skipped, as in the configuration reader; a tab stays and becomes part of the
// word that follows.
std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The built-in templates, bytes in code page 437. The area's box takes names and descriptions
// of up to 65 characters; the file line shows the name, the size (wide enough for
// "<unknown>"), the date, the new marker and the description; comment lines print as they
// stand.
constexpr TConfig::TDefaultLine defTextFileArea[] = {
    {'H',
     "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
    {'H', "\xBA Area : %lllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllll% \xBA"},
    {'H', "\xBA        %nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn% \xBA"},
    {'H',
     "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
     "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"},
    {'L', "%bbbbbbbbbbb% %EEEEEEEEEE% %GGGGGGG%%2% %D%"},
    {'O', "%D%"},
    {'T', "%"},
};

// The summary table: area names of up to 20 characters and descriptions of up to 32 keep the
// borders in line; both size columns end in a blank, as a size in kilobytes carries its own
// "K".
constexpr TConfig::TDefaultLine defSummHeader[] = {
    {'H',
     "                   \xDC\xDF\xDF\xDF\xDF \xDB   \xDB \xDB\xDC \xDC\xDB \xDB\xDC \xDC"
     "\xDB \xDC\xDF\xDF\xDF\xDC \xDB\xDF\xDF\xDF\xDC \xDB   \xDB"},
    {'H',
     "                    \xDF\xDF\xDF\xDC \xDB   \xDB \xDB\xDF\xDB\xDF\xDB \xDB\xDF\xDB"
     "\xDF\xDB \xDB\xDC\xDC\xDC\xDB \xDB\xDC\xDC\xDC\xDF \xDF\xDB\xDC\xDB\xDF"},
    {'H',
     "                   \xDC\xDC\xDC\xDC\xDF \xDF\xDC\xDC\xDC\xDF \xDB   \xDB \xDB   \xDB"
     " \xDB   \xDB \xDB \xDF\xDC\xDC   \xDB"},
    {'H', "%"},
    {'H',
     "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
    {'H',
     "\xB3 List of fileareas :                                                         "
     "\xB3"},
    {'H',
     "\xB3                                                                             "
     "\xB3"},
    {'H',
     "\xB3 Area                \xB3 Description                      \xB3 Files \xB3 used "
     "Space \xB3"},
    {'H',
     "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"},
    {'L',
     "\xB3%bbbbbbbbbbbbbbbbbb% \xB3 %dddddddddddddddddddddddddddddd% \xB3%IIII% \xB3%EEEEE"
     "EEE%  \xB3"},
    {'T',
     "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4"},
    {'T',
     "\xB3 Summary                                                \xB3%QQQQ% \xB3%OOOOOOOO"
     "%  \xB3"},
    {'T',
     "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4"
     "\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"},
};

// The built-in pages: HTML5 in UTF-8 with a small style sheet and no script or outside
// resource. Breadcrumbs lead back up the tree, the table scrolls sideways on a narrow screen
// instead of crushing the descriptions, sizes and dates stand right-aligned, the new-file
// marker shows in red and comment lines of the catalogue as preformatted text.
constexpr std::string_view kPageDoctype = "<!DOCTYPE html>";
// Shared by the area, index and search pages, so a change here shows on all three. The fields
// between percent signs are filled in when a page is written.
constexpr std::string_view kPageHead =
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\"><title>%L% - %X%</title>%*%";
// The rules pick columns by position: the second and third are right-aligned, which are size and
// date on an area page but file count and size on the index. Moving or adding a column in either
// table means changing the nth-child numbers too. On screens up to 40em wide the rows become
// blocks and the heading row is hidden. A percent sign opens a field in a template, so the one in
// the style sheet is doubled.
constexpr std::string_view kPageStyle =
    "<style>body{font:15px/1.45 system-ui,sans-serif;max-width:72em;margin:0 auto;"
    "padding:0 1em;color:#222}a{color:#14c}nav{margin:.8em 0;color:#555}h1{margin:"
    ".2em 0;font-size:1.5em}.t{overflow-x:auto}table{border-collapse:collapse;width:"
    "100%%}th,td{padding:.3em .6em;border-bottom:1px solid #ddd;text-align:left;"
    "vertical-align:top}th{background:#f2f4f7}td:first-child{white-space:nowrap}"
    "td:nth-child(2),td:nth-child(3),th:nth-child(2),th:nth-child(3){text-align:right;"
    "white-space:nowrap}td:nth-child(4){min-width:18em}i{color:#c00;font-weight:bold;"
    "font-style:normal}.missing{color:#777;font-style:italic}pre{margin:0;white-space:"
    "pre-wrap}td,li{overflow-wrap:anywhere}footer{color:#666;font-size:.85em;margin:1em 0}"
    "@media (max-width:40em){table,thead,tbody,tr,td{display:block}th,tr:has(>th){display:"
    "none}tr{border-bottom:1px solid #ddd;padding:.3em 0}td{border:0;padding:.1em .3em;"
    "min-width:0!important}td:first-child{white-space:normal}td:nth-child(2),"
    "td:nth-child(3){display:inline-block}}</style></head><body>";
// Ends before the table: the pages put their own lines between this one and the rows, such as the
// search link on the index.
constexpr std::string_view kPageTop =
    "<nav>%9%</nav><h1>%L%</h1><p>%N%</p><p>%R% files, %P%</p>%+%";
// Closes the table and the div that the last 'H' line of the area and index pages opened, so it
// fits only after those. The search page has a closing line of its own without the two tags.
constexpr std::string_view kPageEnd =
    "</table></div><footer>%X% &middot; %1% &middot; %Z%</footer></body></html>";

// The letter is the group a line belongs to, the same letters a configured template uses. The last
// 'H' line opens the table and the 'T' line closes it; in between, 'L' rows have four cells to
// match the four headings, and an 'O' row spans all four with preformatted text.
constexpr TConfig::TDefaultLine defHtmlAreaHeader[] = {
    {'H', kPageDoctype},
    {'H', kPageHead},
    {'H', kPageStyle},
    {'H', kPageTop},
    {'H',
     "<div class=\"t\"><table><tr><th>File</th><th>Size</th><th>Date</th>"
     "<th>Description</th></tr>"},
    {'L',
     "<tr><td>%^%<i>%3%</i></td><td>%F%</td><td>%#%</td><td>%D%%@%</td></tr>"},
    {'O', "<tr><td colspan=\"4\"><pre>%D%</pre></td></tr>"},
    {'T', kPageEnd},
};

// The built-in index pages link the search page while there is one.
constexpr std::string_view kSearchLink = "<p><a href=\"search.html\">Search the files</a></p>";

// The search link is a line of its own so that readHeaderDefs can drop it by comparing the whole
// text. The 'L' and 'O' rows have the same four cells and differ in the link around the area's
// name.
constexpr TConfig::TDefaultLine defHtmlAreaTrailer[] = {
    {'H', kPageDoctype},
    {'H', kPageHead},
    {'H', kPageStyle},
    {'H', kPageTop},
    {'H', kSearchLink},
    {'H',
     "<div class=\"t\"><table><tr><th>Area</th><th>Files</th><th>Size</th>"
     "<th>Description</th></tr>"},
    {'L', "<tr><td>%!%<a href=\"%7%\">%B%</a></td><td>%J%</td><td>%F%</td><td>%D%</td></tr>"},
    {'O', "<tr><td>%!%%B%</td><td>%J%</td><td>%F%</td><td>%D%</td></tr>"},
    {'T', kPageEnd},
};

// The search page: its lines go around the search field, the table of results and the
// scripts, which the page always has.
constexpr TConfig::TDefaultLine defHtmlSearch[] = {
    {'H', kPageDoctype},
    {'H', kPageHead},
    {'H',
     "<style>#q{font:inherit;padding:.4em .6em;width:100%%;max-width:32em;box-sizing:"
     "border-box}td:nth-child(4){white-space:pre-line}</style>"},
    {'H', kPageStyle},
    {'H', kPageTop},
    {'T', "<footer>%X% &middot; %1% &middot; %Z%</footer></body></html>"},
};

// The class of a privilege setting: what stands before a '/' (keys belong to access texts).
std::string_view classOf(std::string_view privilege) {
    // "Normal/A" gives "Normal", a text without '/' is returned whole, and one that begins with
    // '/' gives an empty class. The result points into the argument, which must outlive it.
    return privilege.substr(0, std::min(privilege.find('/'), privilege.size()));
}

}  // namespace

// An empty path asks for the default name and accepts that the file is missing; a path that was
// given makes the same absence an error. Either way the object is filled completely, with defaults
// where the reader holds nothing, and the caller learns of trouble from the lists of messages.
TConfig::TConfig(THostFs& host, const std::string& path) {
    const std::string name = path.empty() ? "KAP.CFG" : path;
    I_CONFIG conf(host, name.c_str());
    // A file that was too large is neither of the cases below: its name is kept separately, no
    // message is made here, and loading goes on with an empty reader.
    fTooLargeFile = conf.GetTooLarge();
    if (!conf.WasRead() && fTooLargeFile.empty() && !path.empty()) {
        // A configuration named on the command line must be there: a run on the defaults
        // would write where the sysop never meant ("/check" reads as /C and "heck").
        const int error = conf.GetReadError();
        // "/check" arrives here as the name "heck", because /C takes the rest of the argument as
        // its file. A name close to that brings the hint about --check.
        const std::string_view meant = nearestName(name, {"heck"});
        // The reader reports 0 when the file is simply not there, so ENOENT is put in to get a
        // proper reason into the message.
        fErrors.push_back("Error : configuration file " + name + " cannot be read: " +
                          std::strerror(error != 0 ? error : ENOENT) +
                          (meant.empty() ? "" : " (did you mean --check?)") +
                          "; nothing was written");
    } else if (!conf.WasRead() && fTooLargeFile.empty()) {
        // A missing KAP.CFG is told as "not found", any other failure with its reason; both are
        // warnings, as nobody asked for the file by name.
        const int error = conf.GetReadError();
        fWarnings.push_back("Warning : configuration file " + name +
                            (error != 0 && error != ENOENT
                                 ? std::string(" cannot be read: ") + std::strerror(error)
                                 : std::string(" not found")) +
                            "; the defaults are used");
    }
    // Must come before checkConfig, which looks at the privilege table, the default file order and
    // the site address settled here.
    loadConfig(host, conf);
    conf.ForEachSection([&](std::string_view section, int32_t line) {
        // The test for an empty place keeps the first [Areas] header when there are several,
        // matching the walk in readSelections, which reads the first block.
        if (section == Sect[AREAS_SECTION] && fAreasPlace.empty())
            fAreasPlace = name + " line " + std::to_string(line);
    });
    // A null default tells an absent key from one with an empty value; the place is noted whenever
    // the key was written, whatever it holds.
    if (conf.GetConfigString(Sect[PATHS_SECTION], "HtmlFilesDir", nullptr) != nullptr) {
        fHtmlFilesDirPlace =
            name + " line " + std::to_string(conf.GetConfigLine(Sect[PATHS_SECTION], "HtmlFilesDir"));
    }
    checkConfig(conf, name);
    // Pointers and views obtained from the reader end here, so whatever a setting keeps must have
    // been copied while loading.
    conf.DiscardConfig();
}

// Loads without checkConfig: unknown names and bad values in the text raise no message, and bad
// values are replaced just as quietly. The host is still used, for the drive mapping and for the
// privilege table in MaxDir.
TConfig TConfig::fromText(THostFs& host, std::string_view text) {
    TConfig config;
    I_CONFIG conf;
    conf.ParseConfig(text);
    config.loadConfig(host, conf);
    return config;
}

std::span<const TConfig::TSetting> TConfig::settings() { return kSettings; }

const char* TConfig::sectionName(Sections section) {
    // LAST_SECTION and values outside the enumeration give "" instead of reading past the names.
    return section >= PATHS_SECTION && section < LAST_SECTION ? Sect[section] : "";
}

// Hands out the same arrays that readTemplates falls back on. The index page comes with its search
// link here, even when the configuration turns the search page off. The sections without built-in
// lines give an empty span.
std::span<const TConfig::TDefaultLine> TConfig::defaultLines(Sections section) {
    switch (section) {
        case TEXTFILEAREA_SECTION:
            return defTextFileArea;
        case SUMMARY_SECTION:
            return defSummHeader;
        case HTMLFILEAREA_SECTION:
            return defHtmlAreaHeader;
        case HTMLAREA_SECTION:
            return defHtmlAreaTrailer;
        case HTMLSEARCH_SECTION:
            return defHtmlSearch;
        default:
            return {};
    }
}

void TConfig::loadConfig(THostFs& host, I_CONFIG& conf) {
    // Board paths of every later step may name a mapped drive.
    readDriveMapping(host, conf);
    fBbsName = text(conf, row("BbsName"));
    // The folder must be settled before the privilege table is read from it on the next steps.
    fMaximusDir = directorySetting(text(conf, row("MaxDir")));
    // The table reflects this configuration's board alone.
    std::string accessTooLarge;
    fPrivileges.init(host, fMaximusDir, &accessTooLarge, &fBuiltInPrivileges);
    // One name is kept. The configuration file wins over the privilege file, as it was the first
    // to fail.
    if (fTooLargeFile.empty()) fTooLargeFile = accessTooLarge;
    fAlllistPath = text(conf, row("AllFiles"));
    fAllinfoPath = text(conf, row("AllHeader"));
    fNewlistPath = text(conf, row("NewFiles"));
    fNewinfoPath = text(conf, row("NewHeader"));
    fHtmlFilesDir = directorySetting(text(conf, row("HtmlFilesDir")));
    fGenerateHtml = yesNo(conf, row("GenerateHtml"));
    fWordbreak = static_cast<long>(number(conf, row("WordBreak")));
    const std::string privilege = text(conf, row("Privilege"));
    // Needs fPrivileges filled above. Anything from a '/' on is cut off before the lookup;
    // checkConfig tells the user about it.
    fPrivilege = fPrivileges.topLevel(classOf(privilege));
    // The key asks for the summary and the field says there is none, so the answer is turned
    // round: "Summary = NO" stores true.
    fNoSummary = !yesNo(conf, row("Summary"));
    fSkipLines = static_cast<long>(number(conf, row("SkipLines")));
    fPurgeSize = yesNo(conf, row("PurgeSize"));
    fNewfileMarker = text(conf, row("MarkNew"));
    fInKBytes = yesNo(conf, row("InKbytes"));
    fMustSort = yesNo(conf, row("Sort"));
    // The setting is in days, the field in seconds: the default 7 becomes 604800. The cast stands
    // before the multiplication so that it is done in time_t, as large day counts times 86400 do
    // not fit into 32 bits.
    fRecentNew = static_cast<time_t>(number(conf, row("RecentNew"))) * kSecondsPerDay;
    cMultiTag = text(conf, row("MultilineTag"))[0];  // "" gives its NUL
    multiIndent = static_cast<long>(number(conf, row("MultilineIndent")));
    // The words missing here come from a plain TAreaSort. The result is in turn the fallback for
    // each pattern in [Areas], so it has to be set before readSelections.
    fDefaultSorting = getSortInfo(text(conf, row("FileSort")), TAreaSort());
    fHtmlUtf8 = yesNo(conf, row("HtmlUtf8"));
    fCheckReportUtf8 = yesNo(conf, row("CheckReportUtf8"));
    fFollowLinks = yesNo(conf, row("FollowLinks"));
    fConfine = yesNo(conf, row("Confine"));
    fNewFeedPath = text(conf, row("NewFeed"));
    fJsonFilesPath = text(conf, row("JsonFiles"));
    fFeedSize = static_cast<long>(number(conf, row("FeedSize")));
    // An address that is not absolute is stored as "", and checkConfig recognises the refusal by
    // just that.
    fSiteUrl = siteAddress(text(conf, row("SiteUrl")));
    fSearchPage = yesNo(conf, row("SearchPage"));
    fCheckReportPath = text(conf, row("CheckReport"));
    fArchiveContents = yesNo(conf, row("ArchiveContents"));
    fArchiveEntries = static_cast<long>(number(conf, row("ArchiveEntries")));
    fDizDescriptions = yesNo(conf, row("DizDescriptions"));
    fAllZipPath = text(conf, row("AllFilesZip"));
    fNewZipPath = text(conf, row("NewFilesZip"));
    // The range in the table starts at 0, so the cast to unsigned cannot turn a negative number
    // into a huge one.
    fThreads = static_cast<unsigned>(number(conf, row("Threads")));
    // Every CheckIgnore line adds its patterns.
    const TSetting* ignore = &kSettings[row("CheckIgnore")];
    // GetConfigString would give the first CheckIgnore entry and no more. Going over all entries
    // finds the repeated ones, also when [Global] is written in several blocks.
    conf.ForEachEntry([this, ignore](std::string_view section, std::string_view key,
                                     std::string_view value, int32_t) {
        if (section == sectionOf(*ignore) && key == ignore->name) fCheckIgnore.emplace_back(value);
    });
    // These readers depend on fields set above: the patterns on fDefaultSorting, the templates on
    // fSearchPage and fHtmlUtf8.
    readSelections(conf);
    readTemplates(conf);
    readAreaDefinitions(conf);
    readHtmlDirMapping(conf);
}

// Walks the first block of the section and passes over entries that do not fit, without a message
// and without ending the walk.
void TConfig::readDriveMapping(THostFs& host, I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(kDriveMappingSection, &key); value != nullptr;
         value = conf.GetNextEntry(&key)) {
        const std::string_view drive = key;
        const bool letter =
            !drive.empty() && upperAscii(drive[0]) >= 'A' && upperAscii(drive[0]) <= 'Z';
        // "C" and "C:" are both accepted, in either letter case; "CD" and "C:/" are not. The
        // length is tested before the second character is looked at.
        const bool wellFormed =
            letter && (drive.size() == 1 || (drive.size() == 2 && drive[1] == ':'));
        // An entry without a folder maps nothing, so the drive keeps whatever meaning it had.
        if (wellFormed && *value != '\0') host.mapDrive(drive[0], value);
    }
}

// The entries go over in file order, which must be kept because the last matching pattern decides.
// An entry with an empty key ends the reading, even if more follow.
void TConfig::readSelections(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[AREAS_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        // A key without a file order takes the default one. With "FileSort = Date, Descending",
        // the entry "DOS* = File" is sorted by file, still descending, as the direction is taken
        // from the default.
        fAreaSelectionList.addEntry(key, getSortInfo(value, fDefaultSorting));
    }
}

void TConfig::readTemplates(I_CONFIG& conf) {
    readHeaderDefs(conf, fTextFileArea, TEXTFILEAREA_SECTION, defTextFileArea);
    readHeaderDefs(conf, fSummaryDef, SUMMARY_SECTION, defSummHeader);
    // The answer, whether the built-in lines were used, decides further down how the page is
    // encoded and laid out.
    const bool builtInAreaPage =
        readHeaderDefs(conf, fHtmlFileArea, HTMLFILEAREA_SECTION, defHtmlAreaHeader);
    // With the search page switched off its link would lead nowhere, so it is named as the line to
    // leave out; an empty text leaves out nothing.
    const bool builtInIndexPage = readHeaderDefs(
        conf, fHtmlArea, HTMLAREA_SECTION, defHtmlAreaTrailer, fSearchPage ? "" : kSearchLink);
    // Board data must never become markup; the built-in pages declare UTF-8.
    fHtmlFileArea.htmlEscaping = true;
    // Configured templates are written byte for byte unless HtmlUtf8 asks for UTF-8. The built-in
    // ones state UTF-8 in their head, so they need it whatever the key says.
    fHtmlFileArea.utf8Output = builtInAreaPage || fHtmlUtf8;
    // Tied to the built-in area page alone; HtmlUtf8 has no influence on it.
    fHtmlFileArea.membersInDetails = builtInAreaPage;
    fHtmlArea.htmlEscaping = true;
    fHtmlArea.utf8Output = builtInIndexPage || fHtmlUtf8;
    const bool builtInSearchPage =
        readHeaderDefs(conf, fHtmlSearch, HTMLSEARCH_SECTION, defHtmlSearch);
    fHtmlSearch.htmlEscaping = true;
    fHtmlSearch.utf8Output = builtInSearchPage || fHtmlUtf8;
}

// Fills `list` from the configured section or, if that has no entry, from `def`, and returns true
// in the second case. The two are not mixed: a single configured line replaces the whole built-in
// set, so a template with just an 'L' line has no header and no trailer.
bool TConfig::readHeaderDefs(I_CONFIG& conf, TTemplate& list, Sections section,
                             std::span<const TDefaultLine> def, std::string_view leaveOut) {
    const char* key = nullptr;
    const char* value = conf.GetFirstEntry(Sect[section], &key);
    // A section whose header stands there without any entry counts as not configured and gets the
    // built-in lines too.
    if (value == nullptr) {
        for (const TDefaultLine& line : def) {
            // The line is found by its complete text, so `leaveOut` must be the same constant that
            // stands in the table.
            if (leaveOut.empty() || line.line != leaveOut) {
                list.add(line.key, std::string(line.line));
            }
        }
        return true;
    }
    // Only the first letter of a key selects the group; an empty key ends the section.
    for (; value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        // "H", "H1" and "Header" all add to the group 'H', in the order they are written.
        list.add(key[0], value);
    }
    return false;
}

void TConfig::readAreaDefinitions(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[AREADEFINITION_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        // The key becomes the area's name and the value is split by TAdditionalArea. For "DOCS =
        // /srv/docs,,Normal,Texts, old and new" that gives the folder, its own FILES.BBS because
        // the second field is empty, the access "Normal" and the description "Texts, old and new".
        // Repeated names are all kept here.
        fAdditionalAreas.emplace_back(key, value);
    }
}

// Mappings are handed over in file order and repeated keys are not filtered here; an empty key
// ends the reading.
void TConfig::readHtmlDirMapping(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[HTMLDIRMAPPING_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        fHtmlDirMapper.addMapping(key, value);
    }
}

namespace {

// The sections whose keys are settings; the keys of the others are names.
bool isSettingsSection(std::string_view section) {
    // The list must name all sections that have rows in kSettings: checkConfig looks for unknown
    // keys in these four and takes the keys elsewhere as free names.
    for (const TConfig::Sections s : {TConfig::PATHS_SECTION, TConfig::STYLE_SECTION,
                                      TConfig::GLOBAL_SECTION, TConfig::FILESBBS_SECTION}) {
        if (section == Sect[s]) return true;
    }
    return false;
}

bool isKnownSection(std::string_view section) {
    // The drive mapping has no entry in the enumeration of sections and so is not in Sect; without
    // this test its header would be reported as unknown and stop the run.
    if (section == kDriveMappingSection) return true;
    for (const char* name : Sect) {
        if (section == name) return true;
    }
    return false;
}

// Section and key must match together and in letter case: "Sort" is known in [Global] but not in
// [Style], and "sort" in neither.
bool isKnownKey(std::string_view section, std::string_view key) {
    for (const TConfig::TSetting& def : kSettings) {
        if (section == Sect[def.section] && key == def.name) return true;
    }
    return false;
}

// The text form of a file order, as the configuration writes it.
std::string sortText(const TAreaSort& sort) {
    // Indexed by the sort key, so the words must follow the order of the enumerators NoSorting,
    // SortByFile and SortByDate.
    static constexpr const char* kKeys[] = {"None", "File", "Date"};
    return std::string(kKeys[sort.getSortKey()]) +
           (sort.getSortOrder() == TAreaSort::SortAscending ? ", Ascending" : ", Descending");
}

// True when every word of a file order is understood (an empty value keeps the default).
bool isFileOrder(std::string_view text) {
    // Accepts the words that getSortInfo understands, so the two must be changed together. The
    // beginnings are compared: "date, descending" passes, "Date, Down" fails because of its second
    // word, and ", Descending" fails because a comma needs a known key before it, though
    // getSortInfo would still take the direction.
    if (text.empty()) return true;
    const size_t comma = text.find(',');
    const std::string_view key = skipBlanks(text.substr(0, comma));
    const bool keyKnown = startsWithNoCase(key, "File") || startsWithNoCase(key, "Date") ||
                          startsWithNoCase(key, "None");
    if (comma == std::string_view::npos) return keyKnown;
    const std::string_view direction = skipBlanks(text.substr(comma + 1));
    return keyKnown &&
           (startsWithNoCase(direction, "Ascending") || startsWithNoCase(direction, "Descending"));
}

}  // namespace

// Adds messages and changes no setting. Section headers, key names and values are checked in three
// passes, so a line is judged by what the reader made of it. `name` is the configuration file as
// the messages show it.
void TConfig::checkConfig(const I_CONFIG& conf, const std::string& name) {
    const auto warn = [&](int32_t line, const std::string& text) {
        fWarnings.push_back("Warning : " + name + " line " + std::to_string(line) + ": " + text);
    };
    // A line KAP could not read stands for a path or a privilege the sysop wrote: the defaults
    // that would take its place (the board's folder, 13331777.TXT, privilege 0) would do harm,
    // so it stops the run. Errors are told in line order.
    std::vector<std::pair<int32_t, std::string>> errors;
    const auto fail = [&](int32_t line, const std::string& text) {
        errors.emplace_back(line, "Error : " + name + " line " + std::to_string(line) + ": " +
                                      text + "; nothing was written");
    };
    // A near known name is offered: "(did you mean Privilege?)".
    const auto hint = [](std::string_view wanted, const std::vector<std::string_view>& known,
                         std::string_view open = {}, std::string_view close = {}) {
        // nearestName gives an empty text when nothing is close, and the message then goes without
        // a question. The brackets let a section be shown as it is written in the file.
        const std::string_view near = nearestName(wanted, known);
        if (near.empty()) return std::string();
        return " (did you mean " + std::string(open) + std::string(near) + std::string(close) +
               "?)";
    };
    std::vector<std::string_view> sections(std::begin(Sect), std::end(Sect));
    sections.emplace_back(kDriveMappingSection);
    conf.ForEachSection([&](std::string_view section, int32_t line) {
        // A header is reported for each time it stands in the file. The entries below it raise no
        // further errors, since the next pass looks into the settings sections alone.
        if (isKnownSection(section)) return;
        fail(line, "unknown section [" + std::string(section) + "]" +
                       hint(section, sections, "[", "]"));
    });
    conf.ForEachEntry(
        [&](std::string_view section, std::string_view key, std::string_view, int32_t line) {
            if (!isSettingsSection(section) || isKnownKey(section, key)) return;
            // A key of a settings section that KAP does not know is a setting lost: the
            // default would take its place.
            std::vector<std::string_view> keys;
            // The proposals come from the same section, so a hint does not offer a key that would
            // be unknown where it is written.
            for (const TSetting& def : kSettings) {
                if (section == Sect[def.section]) keys.push_back(def.name);
            }
            fail(line, "unknown key " + std::string(key) + " in [" + std::string(section) + "]" +
                           hint(key, keys));
        });
    // Each value that counts (the first entry of its key) is checked as its kind says; what is
    // used instead of a value that cannot be read is said with it.
    for (const TSetting& key : kSettings) {
        // This hides the file name inside the loop. The messages still begin with the file,
        // because `warn` and `fail` hold a reference to the parameter and not to this variable.
        const std::string name(key.name);
        const char* written = conf.GetConfigString(sectionOf(key), name.c_str(), nullptr);
        // A key that is not written uses its default, which needs no check. An empty value is not
        // null and goes on to be checked.
        if (written == nullptr) continue;
        const std::string value = written;
        const int32_t line = conf.GetConfigLine(sectionOf(key), name.c_str());
        const std::string said = name + " = " + value;
        switch (key.kind) {
            case TKind::YES_NO:
                // An empty value is warned about too: "Sort =" is neither YES nor NO.
                if (!equalNoCase(value, "YES") && !equalNoCase(value, "NO")) {
                    warn(line,
                         said + " is neither YES nor NO; " + std::string(key.value) + " is used");
                }
                break;
            case TKind::NUMBER: {
                // number() wants the row's index, which is worked out from the address of the row.
                // That holds because the loop runs over references into kSettings; a copy of the
                // row would give nonsense.
                const size_t at = static_cast<size_t>(&key - kSettings);
                // Calls the same function as loadConfig, so the message names the value really in
                // use. Where zero has a wording, that is shown: for Threads a 0 reads "one per
                // processor".
                const int64_t used = number(conf, at);
                const std::string usedText =
                    used == 0 && !key.zero.empty() ? std::string(key.zero) : std::to_string(used);
                int64_t written = 0;
                // "SkipLines = 3 lines" is not a whole number, yet its leading digits count, so
                // the warning says that 3 is used. "WordBreak = 10" passes this test and is then
                // told to be below 20, with 20 used.
                if (!wholeNumber(value, &written)) {
                    warn(line, said + " is not a number; " + usedText + " is used");
                } else if (written < key.min) {
                    warn(line, said + " is below " + std::to_string(key.min) + "; " + usedText +
                                   " is used");
                } else if (written > key.max) {
                    warn(line, said + " is above " + std::to_string(key.max) + "; " + usedText +
                                   " is used");
                }
                break;
            }
            case TKind::FILE_ORDER:
                if (!isFileOrder(value)) {
                    // Shows the order that loading arrived at, not the default of the table,
                    // because getSortInfo keeps the words it did understand: "Size, Descending"
                    // still sorts in descending direction.
                    warn(line,
                         said + " is not a file order; " + sortText(fDefaultSorting) + " is used");
                }
                break;
            case TKind::ADDRESS:
                // An empty address is a valid choice and means relative links. A written one that
                // left fSiteUrl empty was refused by siteAddress.
                if (!value.empty() && fSiteUrl.empty()) {
                    warn(line, said +
                                   " is not an absolute address (scheme://host/...); links stay "
                                   "relative");
                }
                break;
            case TKind::PRIVILEGE: {
                // A privilege has no keys: what follows a '/' is left out.
                const std::string_view level = classOf(value);
                // A shorter class means that a '/' was found. For "Normal/A" the rest starts at
                // the '/', so the message says "/A is ignored", and the class before it is still
                // checked.
                if (level.size() < value.size()) {
                    warn(line, said + ": a privilege has no keys; " +
                                   value.substr(level.size()) + " is ignored");
                }
                if (!fPrivileges.namesLevel(level)) {
                    // An error and not a warning: a wrong class would change which areas are
                    // listed. The nearest name comes from the board's own privilege table.
                    fail(line, said + " names no privilege class" +
                                   hint(level, fPrivileges.names()));
                }
                break;
            }
            // Paths, texts, characters and patterns have no wrong spelling that could be told from
            // the value alone.
            default:
                break;
        }
    }
    std::stable_sort(errors.begin(), errors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, text] : errors) fErrors.push_back(std::move(text));
}

TAreaSort TConfig::getSortInfo(std::string_view str, const TAreaSort& defSort) {
    // Key and direction fall back separately to `defSort`. With a default of None and ascending,
    // "Date" gives date, ascending, and ", Descending" gives None, descending. An unknown word
    // leaves its part at the default and is not reported here.
    if (str.empty()) return defSort;
    TAreaSort::SortKey key = defSort.getSortKey();
    TAreaSort::SortDirection order = defSort.getSortOrder();
    const size_t comma = str.find(',');
    if (comma != std::string_view::npos) {
        const std::string_view direction = skipBlanks(str.substr(comma + 1));
        if (startsWithNoCase(direction, "Descending")) {
            order = TAreaSort::SortDescending;
        } else if (startsWithNoCase(direction, "Ascending")) {
            order = TAreaSort::SortAscending;
        }
    }
    // Without a comma the position is npos and the whole text is taken as the key word.
    const std::string_view keyWord = skipBlanks(str.substr(0, comma));
    if (startsWithNoCase(keyWord, "File")) {
        key = TAreaSort::SortByFile;
    } else if (startsWithNoCase(keyWord, "Date")) {
        key = TAreaSort::SortByDate;
    } else if (startsWithNoCase(keyWord, "None")) {
        key = TAreaSort::NoSorting;
    }
    return TAreaSort(key, order);
}

// The switches in the order of the help text. A switch that takes a value needs one; /Q and
// /T (also --check) stand alone.
const TConfig::TSwitch TConfig::kSwitches[] = {
    {"B", "/B<size>", "Wordbreak in comments at <size> (min. 60).",
     [](TConfig& c, std::string_view value) {
         c.fWordbreak = static_cast<long>(leadingNumber(value, true));
         // The answer false makes treatCmdLine refuse the switch: "/B79" is accepted, "/B59" is
         // not.
         return c.fWordbreak >= kMinSwitchWordBreak;
     }},
    {"C", "/C<cfile>", "Filename of configuration file.",
     // The configuration file was chosen before the settings were made.
     [](TConfig&, std::string_view) { return true; }},
    {"D", "/D<days>", "Recent <days> (default 7) files will be shown as new.",
     [](TConfig& c, std::string_view value) {
         // Days become seconds as for RecentNew: "/D30" stores 2592000. The cast comes first for
         // the same reason as there.
         c.fRecentNew = static_cast<time_t>(leadingNumber(value, true)) * kSecondsPerDay;
         return true;
     }},
    {"KB", "/KB", "Displays the file sizes in KBytes.",
     [](TConfig& c, std::string_view) { return c.fInKBytes = true; }},
    {"IA", "/IA<path>", "Path to ALLFILES information file to be placed at the top.",
     [](TConfig& c, std::string_view value) {
         c.fAllinfoPath = value;
         // "/IA" alone is three characters long and gets past the length test in treatCmdLine, so
         // the switches of two letters with a path must refuse an empty value themselves.
         return !value.empty();
     }},
    {"LA", "/LA<path>", "Path to the ALL-listfile to be generated.",
     [](TConfig& c, std::string_view value) {
         c.fAlllistPath = value;
         return !value.empty();
     }},
    {"IN", "/IN<path>", "Path to NEWFILES information file to be placed at the top.",
     [](TConfig& c, std::string_view value) {
         c.fNewinfoPath = value;
         return !value.empty();
     }},
    {"LN", "/LN<path>", "Path to the NEW-listfile to be generated.",
     [](TConfig& c, std::string_view value) {
         c.fNewlistPath = value;
         return !value.empty();
     }},
    {"M", "/M<dir>", "Directory where AREA.DAT of Maximus is located.",
     [](TConfig& c, std::string_view value) {
         c.fMaximusDir = value;
         // The code that uses the folder puts file names straight behind it, so it must end in a
         // separator like the value from the file. The value cannot be empty, as "/M" alone is too
         // short to get here.
         appendDirSeparator(c.fMaximusDir);
         return true;
     }},
    {"NA", "/NA", "do not sort file areas by areaname.",
     [](TConfig& c, std::string_view) { return !(c.fMustSort = false); }},
    {"NS", "/NS", "If you don't want to get the summary at the end of the list",
     [](TConfig& c, std::string_view) { return c.fNoSummary = true; }},
    {"PS", "/PS", "suppress Filesizes (at first position in desc area in FILES.BBS).",
     [](TConfig& c, std::string_view) { return c.fPurgeSize = true; }},
    {"", "/Q", "Quiet: nothing on standard output, warnings and errors still shown.", nullptr},
    {"", "/T",
     "Check only (also --check): read and look up everything as a run\n"
     "does, report what a run would, write nothing. Run it after every\n"
     "change to the configuration file.",
     nullptr},
    {"S", "/S<priv>", "Top security level to be listed.",
     // A privilege that names no class and no level would list nothing, or too much.
     [](TConfig& c, std::string_view value) {
         // Tested before anything is stored, so a refused value leaves the privilege of the
         // configuration in place.
         if (!c.fPrivileges.namesLevel(value)) return false;
         c.fPrivilege = c.fPrivileges.topLevel(value);
         return true;
     }},
    {"X", "/X<path>", "Path to the check report of the catalogues to be generated.",
     [](TConfig& c, std::string_view value) {
         c.fCheckReportPath = value;
         // No test for an empty value is needed: with a single letter the length test in
         // treatCmdLine has already made sure that something follows.
         return true;
     }},
    {"", "-h, --help", "This help text.", nullptr},
    {"", "--version", "The version of KAP.", nullptr},
};

std::span<const TConfig::TSwitch> TConfig::switches() { return kSwitches; }

// Builds the text from kSwitches, so a new row appears in the help without further work. Rows
// without a function are listed as well.
std::string TConfig::helpText() {
    std::string text =
        "Command line : KAP <parameters>\n"
        "\n"
        "Valid Parameters :\n";
    for (const TSwitch& option : kSwitches) {
        std::string shown(option.shown);
        // Pads to 12 columns, with at least one blank after a longer name: "/B<size>" has 8
        // characters and gets 4 blanks.
        shown.resize(std::max<size_t>(shown.size() + 1, 12), ' ');
        std::string_view help = option.help;
        // Runs at least once, so a switch without help text would still be listed. The lines after
        // the first are indented by 12 blanks to stand below the help and not below the name.
        for (bool first = true; !help.empty() || first; first = false) {
            const size_t end = help.find('\n');
            text.append("  ").append(first ? shown : std::string(12, ' '));
            text.append(help.substr(0, end)).push_back('\n');
            // The test for npos is needed: npos + 1 wraps to 0, and the same line would be printed
            // forever.
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    text.push_back('\n');
    return text;
}

// Returns true when the parameter was understood and accepted, false for an unknown switch, a
// refused value or a null pointer. The caller's text may be changed: from the general part on it
// is turned to upper case in place, so it must be writable.
bool TConfig::treatCmdLine(char* par) {
    // The quiet switch was looked at before the banner; /T (--check) is the other switch of two
    // letters.
    if (par != nullptr && (std::strcmp(par, "/Q") == 0 || std::strcmp(par, "/q") == 0)) return true;
    // The whole parameter is compared here. This has to stand before the length test, which would
    // turn "/T" away with its two characters.
    if (par != nullptr && (std::strcmp(par, "/T") == 0 || std::strcmp(par, "/t") == 0 ||
                           std::strcmp(par, "--check") == 0)) {
        fCheckOnly = true;
        return true;
    }
    // The shortest switch left has a slash, a letter and one more character, either its second
    // letter or the start of its value.
    if (par == nullptr || std::strlen(par) < 3 || par[0] != '/') return false;
    // Values keep their letters as typed: on the host an upper-cased path names another file.
    const std::string typed(par);
    for (char* c = par; *c != '\0'; ++c) *c = upperAscii(*c);
    // The slash is dropped from the upper-cased text for finding the switch, while the copy in
    // `typed` keeps it; the two positions therefore differ by one.
    const std::string_view argument = std::string_view(par).substr(1);
    // Two letters name a switch before one does (/NA is not /N).
    for (const size_t length : {size_t{2}, size_t{1}}) {
        for (const TSwitch& option : kSwitches) {
            // Rows without a function are there for the help and are passed over. For "/D30" the
            // round with two letters compares "D3" and finds nothing, and the next round finds
            // "D".
            if (option.apply == nullptr || option.letters.size() != length ||
                argument.substr(0, length) != option.letters) {
                continue;
            }
            // "/LAnew.txt" matches "LA", and the value starts at 3 in the typed text, giving
            // "new.txt" in its own letters. The first match is final: if its function refuses the
            // value, no shorter switch is tried.
            return option.apply(*this, std::string_view(typed).substr(1 + length));
        }
    }
    return false;
}
