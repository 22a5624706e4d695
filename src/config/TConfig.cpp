#include "config/TConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "areas/TMaxSeverity.h"
#include "config/I_Config.h"
#include "platform/TArchiveReader.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

constexpr const char* Sect[TConfig::LAST_SECTION] = {
    "Paths",          "Style",    "Global",       "Areas",    "TextFileArea",   "Summary",
    "AreaDefinition", "FILESBBS", "HtmlFileArea", "HtmlArea", "HtmlDirMapping", "HtmlSearch"};

// Drive letters of the board mapped to host folders: "C: = /srv/bbs/c".
constexpr const char* kDriveMappingSection = "DriveMapping";

// The keys in their stored order; the unused positions are never looked up.
enum KeyIndex {
    MAXDIR_KEY = 0,
    ALLFILES_KEY,
    ALLHEADER_KEY,
    NEWFILES_KEY,
    NEWHEADER_KEY,
    WORDBREAK_KEY,
    UNUSED_6,
    PURGESIZE_KEY,
    UNUSED_8,
    UNUSED_9,
    INKBYTES_KEY,
    MARKNEW_KEY,
    PRIVILEGE_KEY,
    SUMMARY_KEY,
    SORT_KEY,
    RECENTNEW_KEY,
    FILESORT_KEY,
    MULTILINETAG_KEY,
    MULTILINEINDENT_KEY,
    UNUSED_19,
    SKIPLINES_KEY,
    BBSNAME_KEY,
    HTMLFILESDIR_KEY,
    GENERATEHTML_KEY,
    HTMLUTF8_KEY,
    FOLLOWLINKS_KEY,
    NEWFEED_KEY,
    JSONFILES_KEY,
    FEEDSIZE_KEY,
    SITEURL_KEY,
    SEARCHPAGE_KEY,
    CHECKREPORT_KEY,
    CHECKIGNORE_KEY,
    ARCHIVECONTENTS_KEY,
    ARCHIVEENTRIES_KEY,
    DIZDESCRIPTIONS_KEY,
    ALLFILESZIP_KEY,
    NEWFILESZIP_KEY,
    THREADS_KEY,
    CONFINE_KEY,
    KEY_COUNT
};

struct TKeyDef {
    const char* name;
    TConfig::Sections section;
};

constexpr TKeyDef Keys[KEY_COUNT] = {
    {"MaxDir", TConfig::PATHS_SECTION},
    {"AllFiles", TConfig::PATHS_SECTION},
    {"AllHeader", TConfig::PATHS_SECTION},
    {"NewFiles", TConfig::PATHS_SECTION},
    {"NewHeader", TConfig::PATHS_SECTION},
    {"WordBreak", TConfig::STYLE_SECTION},
    {"--unused--", TConfig::LAST_SECTION},
    {"PurgeSize", TConfig::STYLE_SECTION},
    {"--unused--", TConfig::LAST_SECTION},
    {"--unused--", TConfig::LAST_SECTION},
    {"InKbytes", TConfig::STYLE_SECTION},
    {"MarkNew", TConfig::STYLE_SECTION},
    {"Privilege", TConfig::GLOBAL_SECTION},
    {"Summary", TConfig::GLOBAL_SECTION},
    {"Sort", TConfig::GLOBAL_SECTION},
    {"RecentNew", TConfig::GLOBAL_SECTION},
    {"FileSort", TConfig::GLOBAL_SECTION},
    {"MultilineTag", TConfig::FILESBBS_SECTION},
    {"MultilineIndent", TConfig::FILESBBS_SECTION},
    {"--unused--", TConfig::LAST_SECTION},
    {"SkipLines", TConfig::STYLE_SECTION},
    {"BbsName", TConfig::GLOBAL_SECTION},
    {"HtmlFilesDir", TConfig::PATHS_SECTION},
    {"GenerateHtml", TConfig::GLOBAL_SECTION},
    {"HtmlUtf8", TConfig::STYLE_SECTION},
    {"FollowLinks", TConfig::GLOBAL_SECTION},
    {"NewFeed", TConfig::PATHS_SECTION},
    {"JsonFiles", TConfig::PATHS_SECTION},
    {"FeedSize", TConfig::GLOBAL_SECTION},
    {"SiteUrl", TConfig::GLOBAL_SECTION},
    {"SearchPage", TConfig::GLOBAL_SECTION},
    {"CheckReport", TConfig::PATHS_SECTION},
    {"CheckIgnore", TConfig::GLOBAL_SECTION},
    {"ArchiveContents", TConfig::GLOBAL_SECTION},
    {"ArchiveEntries", TConfig::GLOBAL_SECTION},
    {"DizDescriptions", TConfig::GLOBAL_SECTION},
    {"AllFilesZip", TConfig::PATHS_SECTION},
    {"NewFilesZip", TConfig::PATHS_SECTION},
    {"Threads", TConfig::GLOBAL_SECTION},
    {"Confine", TConfig::GLOBAL_SECTION},
};

const char* sectionOf(KeyIndex key) { return Sect[Keys[key].section]; }

std::string getString(const I_CONFIG& conf, KeyIndex key, const char* def) {
    return conf.GetConfigString(sectionOf(key), Keys[key].name, def);
}
long getInt(const I_CONFIG& conf, KeyIndex key, long def) {
    return conf.GetConfigInt(sectionOf(key), Keys[key].name, static_cast<int32_t>(def));
}
bool getBool(const I_CONFIG& conf, KeyIndex key, bool def) {
    return conf.GetConfigBool(sectionOf(key), Keys[key].name, def);
}

// A directory setting: empty means the current directory; it always ends in its separator.
std::string directorySetting(std::string value) {
    if (value.empty()) value.push_back('.');
    appendDirSeparator(value);
    return value;
}

constexpr time_t kSecondsPerDay = 86400;
constexpr long kMinWordBreak = 20;
constexpr long kMinSwitchWordBreak = 60;

constexpr long kDefaultFeedSize = 100;
constexpr long kDefaultArchiveEntries = 50;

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
    return digits && text.find_first_not_of("0123456789") == std::string_view::npos;
}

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
constexpr std::string_view kPageHead =
    "<html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width, initial-scale=1\"><title>%L% - %X%</title>";
constexpr std::string_view kPageStyle =
    "<style>body{font:15px/1.45 system-ui,sans-serif;max-width:72em;margin:0 auto;"
    "padding:0 1em;color:#222}a{color:#14c}nav{margin:.8em 0;color:#555}h1{margin:"
    ".2em 0;font-size:1.5em}.t{overflow-x:auto}table{border-collapse:collapse;width:"
    "100%%}th,td{padding:.3em .6em;border-bottom:1px solid #ddd;text-align:left;"
    "vertical-align:top}th{background:#f2f4f7}td:first-child{white-space:nowrap}"
    "td:nth-child(2),td:nth-child(3),th:nth-child(2),th:nth-child(3){text-align:right;"
    "white-space:nowrap}td:nth-child(4){min-width:18em}i{color:#c00;font-weight:bold;"
    "font-style:normal}pre{margin:0;white-space:pre-wrap}footer{color:#666;font-size:"
    ".85em;margin:1em 0}</style></head><body>";
constexpr std::string_view kPageTop = "<nav>%9%</nav><h1>%L%</h1><p>%N%</p><p>%R% files, %P%</p>";
constexpr std::string_view kPageEnd =
    "</table></div><footer>%X% &middot; %1% &middot; %Z%</footer></body></html>";

constexpr TConfig::TDefaultLine defHtmlAreaHeader[] = {
    {'H', kPageDoctype},
    {'H', kPageHead},
    {'H', kPageStyle},
    {'H', kPageTop},
    {'H',
     "<div class=\"t\"><table><tr><th>File</th><th>Size</th><th>Date</th>"
     "<th>Description</th></tr>"},
    {'L',
     "<tr><td><a href=\"%7%\">%B%</a><i>%3%</i></td><td>%F%</td><td>%H%</td><td>%D%%@%</td></tr>"},
    {'O', "<tr><td colspan=\"4\"><pre>%D%</pre></td></tr>"},
    {'T', kPageEnd},
};

// The built-in index pages link the search page while there is one.
constexpr std::string_view kSearchLink = "<p><a href=\"search.html\">Search the files</a></p>";

constexpr TConfig::TDefaultLine defHtmlAreaTrailer[] = {
    {'H', kPageDoctype},
    {'H', kPageHead},
    {'H', kPageStyle},
    {'H', kPageTop},
    {'H', kSearchLink},
    {'H',
     "<div class=\"t\"><table><tr><th>Area</th><th>Files</th><th>Size</th>"
     "<th>Description</th></tr>"},
    {'L', "<tr><td><a href=\"%7%\">%B%</a></td><td>%J%</td><td>%F%</td><td>%D%</td></tr>"},
    {'O', "<tr><td>%B%</td><td>%J%</td><td>%F%</td><td>%D%</td></tr>"},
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

}  // namespace

TConfig::TConfig(THostFs& host, const std::string& path) {
    const std::string name = path.empty() ? "KAP.CFG" : path;
    I_CONFIG conf(host, name.c_str());
    fTooLargeFile = conf.GetTooLarge();
    if (!conf.WasRead() && fTooLargeFile.empty()) {
        const int error = conf.GetReadError();
        fWarnings.push_back("Warning : configuration file " + name +
                            (error != 0 && error != ENOENT
                                 ? std::string(" cannot be read: ") + std::strerror(error)
                                 : std::string(" not found")) +
                            "; the defaults are used");
    }
    loadConfig(host, conf);
    checkConfig(conf, name);
    conf.DiscardConfig();
}

TConfig TConfig::fromText(THostFs& host, std::string_view text) {
    TConfig config;
    I_CONFIG conf;
    conf.ParseConfig(text);
    config.loadConfig(host, conf);
    return config;
}

const char* TConfig::sectionName(Sections section) {
    return section >= PATHS_SECTION && section < LAST_SECTION ? Sect[section] : "";
}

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
    fBbsName = getString(conf, BBSNAME_KEY, "BBS");
    fMaximusDir = directorySetting(getString(conf, MAXDIR_KEY, "."));
    // The table reflects this configuration's board alone.
    std::string accessTooLarge;
    fPrivileges.init(host, fMaximusDir, &accessTooLarge, &fBuiltInPrivileges);
    if (fTooLargeFile.empty()) fTooLargeFile = accessTooLarge;
    fAlllistPath = getString(conf, ALLFILES_KEY, "13331777.TXT");
    fAllinfoPath = getString(conf, ALLHEADER_KEY, "");
    fNewlistPath = getString(conf, NEWFILES_KEY, "");
    fNewinfoPath = getString(conf, NEWHEADER_KEY, "");
    fHtmlFilesDir = directorySetting(getString(conf, HTMLFILESDIR_KEY, "."));
    fGenerateHtml = getBool(conf, GENERATEHTML_KEY, true);
    fWordbreak = std::max(getInt(conf, WORDBREAK_KEY, 32767), kMinWordBreak);
    fPrivilege = fPrivileges.topLevel(getString(conf, PRIVILEGE_KEY, "Normal"));
    fNoSummary = !getBool(conf, SUMMARY_KEY, true);
    fSkipLines = getInt(conf, SKIPLINES_KEY, 0);
    fPurgeSize = getBool(conf, PURGESIZE_KEY, false);
    fNewfileMarker = getString(conf, MARKNEW_KEY, "*");
    fInKBytes = getBool(conf, INKBYTES_KEY, true);
    fMustSort = getBool(conf, SORT_KEY, false);
    fRecentNew = static_cast<time_t>(getInt(conf, RECENTNEW_KEY, 7)) * kSecondsPerDay;
    cMultiTag = getString(conf, MULTILINETAG_KEY, " ")[0];  // "" gives its NUL
    multiIndent = getInt(conf, MULTILINEINDENT_KEY, 31);
    fDefaultSorting = getSortInfo(getString(conf, FILESORT_KEY, ""), TAreaSort());
    fHtmlUtf8 = getBool(conf, HTMLUTF8_KEY, false);
    fFollowLinks = getBool(conf, FOLLOWLINKS_KEY, false);
    fConfine = getBool(conf, CONFINE_KEY, true);
    fNewFeedPath = getString(conf, NEWFEED_KEY, "");
    fJsonFilesPath = getString(conf, JSONFILES_KEY, "");
    fFeedSize = std::max(getInt(conf, FEEDSIZE_KEY, kDefaultFeedSize), 0L);
    fSiteUrl = siteAddress(getString(conf, SITEURL_KEY, ""));
    fSearchPage = getBool(conf, SEARCHPAGE_KEY, true);
    fCheckReportPath = getString(conf, CHECKREPORT_KEY, "");
    fArchiveContents = getBool(conf, ARCHIVECONTENTS_KEY, false);
    fArchiveEntries = std::clamp(getInt(conf, ARCHIVEENTRIES_KEY, kDefaultArchiveEntries), 0L,
                                 static_cast<long>(TArchiveReader::kMaxMembers));
    fDizDescriptions = getBool(conf, DIZDESCRIPTIONS_KEY, false);
    fAllZipPath = getString(conf, ALLFILESZIP_KEY, "");
    fNewZipPath = getString(conf, NEWFILESZIP_KEY, "");
    // A number of threads, else one per processor.
    int64_t threads = 0;
    fThreads = wholeNumber(getString(conf, THREADS_KEY, "0"), &threads)
                   ? static_cast<unsigned>(std::min<int64_t>(threads, kMaxThreads))
                   : 0;
    // Every CheckIgnore line adds its patterns.
    conf.ForEachEntry(
        [this](std::string_view section, std::string_view key, std::string_view value, int32_t) {
            if (section == sectionOf(CHECKIGNORE_KEY) && key == Keys[CHECKIGNORE_KEY].name) {
                fCheckIgnore.emplace_back(value);
            }
        });
    readSelections(conf);
    readTemplates(conf);
    readAreaDefinitions(conf);
    readHtmlDirMapping(conf);
}

void TConfig::readDriveMapping(THostFs& host, I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(kDriveMappingSection, &key); value != nullptr;
         value = conf.GetNextEntry(&key)) {
        const std::string_view drive = key;
        const bool letter =
            !drive.empty() && upperAscii(drive[0]) >= 'A' && upperAscii(drive[0]) <= 'Z';
        const bool wellFormed =
            letter && (drive.size() == 1 || (drive.size() == 2 && drive[1] == ':'));
        if (wellFormed && *value != '\0') host.mapDrive(drive[0], value);
    }
}

void TConfig::readSelections(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[AREAS_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        fAreaSelectionList.addEntry(key, getSortInfo(value, fDefaultSorting));
    }
}

void TConfig::readTemplates(I_CONFIG& conf) {
    readHeaderDefs(conf, fTextFileArea, TEXTFILEAREA_SECTION, defTextFileArea);
    readHeaderDefs(conf, fSummaryDef, SUMMARY_SECTION, defSummHeader);
    const bool builtInAreaPage =
        readHeaderDefs(conf, fHtmlFileArea, HTMLFILEAREA_SECTION, defHtmlAreaHeader);
    const bool builtInIndexPage = readHeaderDefs(
        conf, fHtmlArea, HTMLAREA_SECTION, defHtmlAreaTrailer, fSearchPage ? "" : kSearchLink);
    // Board data must never become markup; the built-in pages declare UTF-8.
    fHtmlFileArea.htmlEscaping = true;
    fHtmlFileArea.utf8Output = builtInAreaPage || fHtmlUtf8;
    fHtmlFileArea.membersInDetails = builtInAreaPage;
    fHtmlArea.htmlEscaping = true;
    fHtmlArea.utf8Output = builtInIndexPage || fHtmlUtf8;
    const bool builtInSearchPage =
        readHeaderDefs(conf, fHtmlSearch, HTMLSEARCH_SECTION, defHtmlSearch);
    fHtmlSearch.htmlEscaping = true;
    fHtmlSearch.utf8Output = builtInSearchPage || fHtmlUtf8;
}

bool TConfig::readHeaderDefs(I_CONFIG& conf, TTemplate& list, Sections section,
                             std::span<const TDefaultLine> def, std::string_view leaveOut) {
    const char* key = nullptr;
    const char* value = conf.GetFirstEntry(Sect[section], &key);
    if (value == nullptr) {
        for (const TDefaultLine& line : def) {
            if (leaveOut.empty() || line.line != leaveOut) {
                list.add(line.key, std::string(line.line));
            }
        }
        return true;
    }
    // Only the first letter of a key selects the group; an empty key ends the section.
    for (; value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        list.add(key[0], value);
    }
    return false;
}

void TConfig::readAreaDefinitions(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[AREADEFINITION_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        fAdditionalAreas.emplace_back(key, value);
    }
}

void TConfig::readHtmlDirMapping(I_CONFIG& conf) {
    const char* key = nullptr;
    for (const char* value = conf.GetFirstEntry(Sect[HTMLDIRMAPPING_SECTION], &key);
         value != nullptr && *key != '\0'; value = conf.GetNextEntry(&key)) {
        fHtmlDirMapper.addMapping(key, value);
    }
}

namespace {

constexpr KeyIndex kYesNoKeys[] = {SUMMARY_KEY,         SORT_KEY,       GENERATEHTML_KEY,
                                   PURGESIZE_KEY,       INKBYTES_KEY,   HTMLUTF8_KEY,
                                   FOLLOWLINKS_KEY,     SEARCHPAGE_KEY, ARCHIVECONTENTS_KEY,
                                   DIZDESCRIPTIONS_KEY, CONFINE_KEY};
constexpr KeyIndex kNumberKeys[] = {WORDBREAK_KEY,       SKIPLINES_KEY, RECENTNEW_KEY,
                                    MULTILINEINDENT_KEY, FEEDSIZE_KEY,  ARCHIVEENTRIES_KEY};

// The sections whose keys are settings; the keys of the others are names.
bool isSettingsSection(std::string_view section) {
    for (const TConfig::Sections s : {TConfig::PATHS_SECTION, TConfig::STYLE_SECTION,
                                      TConfig::GLOBAL_SECTION, TConfig::FILESBBS_SECTION}) {
        if (section == Sect[s]) return true;
    }
    return false;
}

bool isKnownSection(std::string_view section) {
    if (section == kDriveMappingSection) return true;
    for (const char* name : Sect) {
        if (section == name) return true;
    }
    return false;
}

bool isKnownKey(std::string_view section, std::string_view key) {
    for (const TKeyDef& def : Keys) {
        if (def.section != TConfig::LAST_SECTION && section == Sect[def.section] &&
            key == def.name) {
            return true;
        }
    }
    return false;
}

// The text form of a file order, as the configuration writes it.
std::string sortText(const TAreaSort& sort) {
    static constexpr const char* kKeys[] = {"None", "File", "Date"};
    return std::string(kKeys[sort.getSortKey()]) +
           (sort.getSortOrder() == TAreaSort::SortAscending ? ", Ascending" : ", Descending");
}

// True when every word of a file order is understood (an empty value keeps the default).
bool isFileOrder(std::string_view text) {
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
    conf.ForEachSection([&](std::string_view section, int32_t line) {
        if (!isKnownSection(section)) fail(line, "unknown section [" + std::string(section) + "]");
    });
    conf.ForEachEntry(
        [&](std::string_view section, std::string_view key, std::string_view, int32_t line) {
            if (!isSettingsSection(section) || isKnownKey(section, key)) return;
            // Every key of [Paths] names a file or folder: an unknown one is a lost path. Other
            // sections may carry keys of other tools.
            const std::string text =
                "unknown key " + std::string(key) + " in [" + std::string(section) + "]";
            if (section == Sect[PATHS_SECTION]) {
                fail(line, text);
            } else {
                warn(line, text);
            }
        });
    // The values that count: the first entry of each key.
    const auto entry = [&](KeyIndex key, std::string* value) {
        const char* text = conf.GetConfigString(sectionOf(key), Keys[key].name, nullptr);
        if (text == nullptr) return 0;
        *value = text;
        return static_cast<int>(conf.GetConfigLine(sectionOf(key), Keys[key].name));
    };
    std::string value;
    for (const KeyIndex key : kYesNoKeys) {
        const int line = entry(key, &value);
        if (line == 0 || equalNoCase(value, "YES") || equalNoCase(value, "NO")) continue;
        const bool used = getBool(conf, key,
                                  key == SUMMARY_KEY || key == GENERATEHTML_KEY ||
                                      key == INKBYTES_KEY || key == SEARCHPAGE_KEY);
        warn(line, std::string(Keys[key].name) + " = " + value + " is neither YES nor NO; " +
                       (used ? "YES" : "NO") + " is used");
    }
    for (const KeyIndex key : kNumberKeys) {
        const int line = entry(key, &value);
        if (line == 0) continue;
        int64_t leading = 0;
        const bool whole = wholeNumber(value, &leading);
        if (!whole) {
            std::string used;
            switch (key) {
                case WORDBREAK_KEY:
                    used = std::to_string(fWordbreak);
                    break;
                case SKIPLINES_KEY:
                    used = std::to_string(fSkipLines);
                    break;
                case RECENTNEW_KEY:
                    used = std::to_string(fRecentNew / kSecondsPerDay);
                    break;
                case FEEDSIZE_KEY:
                    used = std::to_string(fFeedSize);
                    break;
                case ARCHIVEENTRIES_KEY:
                    used = std::to_string(fArchiveEntries);
                    break;
                default:
                    used = std::to_string(multiIndent);
                    break;
            }
            warn(line, std::string(Keys[key].name) + " = " + value + " is not a number; " + used +
                           " is used");
        } else if (key == WORDBREAK_KEY && leading < kMinWordBreak) {
            warn(line, "WordBreak = " + value + " is below " + std::to_string(kMinWordBreak) +
                           "; " + std::to_string(kMinWordBreak) + " is used");
        }
    }
    if (const int line = entry(FILESORT_KEY, &value); line != 0 && !isFileOrder(value)) {
        warn(line, "FileSort = " + value + " is not a file order; " + sortText(fDefaultSorting) +
                       " is used");
    }
    if (const int line = entry(SITEURL_KEY, &value);
        line != 0 && !value.empty() && fSiteUrl.empty()) {
        warn(line, "SiteUrl = " + value +
                       " is not an absolute address (scheme://host/...); links stay relative");
    }
    if (const int line = entry(THREADS_KEY, &value); line != 0) {
        int64_t count = 0;
        if (!wholeNumber(value, &count)) {
            warn(line, "Threads = " + value + " is not a number; one per processor is used");
        } else if (count > static_cast<int64_t>(kMaxThreads)) {
            warn(line, "Threads = " + value + " is above " + std::to_string(kMaxThreads) + "; " +
                           std::to_string(kMaxThreads) + " is used");
        }
    }
    if (const int line = entry(PRIVILEGE_KEY, &value);
        line != 0 && !fPrivileges.namesLevel(value)) {
        fail(line, "Privilege = " + value + " names no privilege class");
    }
    std::stable_sort(errors.begin(), errors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, text] : errors) fErrors.push_back(std::move(text));
}

TAreaSort TConfig::getSortInfo(std::string_view str, const TAreaSort& defSort) {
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

bool TConfig::treatCmdLine(char* par) {
    // The quiet switch was looked at before the banner; /T (--check) is the other switch of two
    // letters.
    if (par != nullptr && (std::strcmp(par, "/Q") == 0 || std::strcmp(par, "/q") == 0)) return true;
    if (par != nullptr && (std::strcmp(par, "/T") == 0 || std::strcmp(par, "/t") == 0 ||
                           std::strcmp(par, "--check") == 0)) {
        fCheckOnly = true;
        return true;
    }
    if (par == nullptr || std::strlen(par) < 3 || par[0] != '/') return false;
    // Values keep their letters as typed: on the host an upper-cased path names another file.
    const std::string typed(par);
    for (char* c = par; *c != '\0'; ++c) *c = upperAscii(*c);
    const std::string_view argument(par);
    const char third = argument[2];
    const bool hasValue = argument.size() >= 4;
    switch (argument[1]) {
        case 'B':
            fWordbreak = static_cast<long>(leadingNumber(argument.substr(2), true));
            return fWordbreak >= kMinSwitchWordBreak;
        case 'C':
            return true;  // the configuration file was chosen before the settings were made
        case 'D':
            fRecentNew =
                static_cast<time_t>(leadingNumber(argument.substr(2), true)) * kSecondsPerDay;
            return true;
        case 'I':
            if (hasValue && third == 'A') {
                fAllinfoPath = typed.substr(3);
            } else if (hasValue && third == 'N') {
                fNewinfoPath = typed.substr(3);
            } else {
                return false;
            }
            return true;
        case 'K':
            if (third != 'B') return false;
            fInKBytes = true;
            return true;
        case 'L':
            if (hasValue && third == 'A') {
                fAlllistPath = typed.substr(3);
            } else if (hasValue && third == 'N') {
                fNewlistPath = typed.substr(3);
            } else {
                return false;
            }
            return true;
        case 'M':
            fMaximusDir = typed.substr(2);
            appendDirSeparator(fMaximusDir);
            return true;
        case 'N':
            if (third == 'A') {
                fMustSort = false;
            } else if (third == 'S') {
                fNoSummary = true;
            } else {
                return false;
            }
            return true;
        case 'P':
            if (third != 'S') return false;
            fPurgeSize = true;
            return true;
        case 'X':
            fCheckReportPath = typed.substr(2);
            return true;
        case 'S':
            // A privilege that names no class and no level would list nothing, or too much.
            if (!fPrivileges.namesLevel(std::string_view(typed).substr(2))) return false;
            fPrivilege = fPrivileges.topLevel(std::string_view(typed).substr(2));
            return true;
        default:
            return false;
    }
}
