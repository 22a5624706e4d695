// Every setting of a run: read from the configuration file (KAP.CFG unless /C names
// another), falling back to built-in defaults, then overridden by command-line switches.
// Also owns what the file fills for other parts: the [Areas] selection, the [AreaDefinition]
// areas, the four output templates and the [HtmlDirMapping] pairs.
//
// Loading reads [DriveMapping] (board drive letters to host folders) before anything that
// opens a board file, so MaxDir may be written as the board writes it ("C:\MAX").
// The privilege table (TMaxSeverity) is loaded from the configured MaxDir and owned here; a later
// /M does not load it again.
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "areas/TAreaSort.h"
#include "areas/TMaxSeverity.h"
#include "config/TAdditionalArea.h"
#include "config/TAreaSelection.h"
#include "config/THtmlDirMapper.h"
#include "config/TTemplate.h"

class I_CONFIG;
class THostFs;

class TConfig {
  public:
    enum Sections {
        PATHS_SECTION = 0,
        STYLE_SECTION,
        GLOBAL_SECTION,
        AREAS_SECTION,
        TEXTFILEAREA_SECTION,
        SUMMARY_SECTION,
        AREADEFINITION_SECTION,
        FILESBBS_SECTION,
        HTMLFILEAREA_SECTION,
        HTMLAREA_SECTION,
        HTMLDIRMAPPING_SECTION,
        HTMLSEARCH_SECTION,
        LAST_SECTION
    };

    // What a key of a settings section takes.
    enum class TKind {
        FILE,        // a board path of a file; empty: none
        FOLDER,      // a board path of a folder; a separator is appended
        YES_NO,      // YES or NO in any letter case
        NUMBER,      // a whole number from `min` to `max`
        TEXT,        // any text
        CHARACTER,   // its first character
        PRIVILEGE,   // a privilege class or level
        FILE_ORDER,  // a file order (see getSortInfo)
        ADDRESS,     // an absolute address on the web
        PATTERNS,    // file name patterns; the key may be repeated
    };
    // One key of the settings sections ([Paths], [Style], [Global], [FILESBBS]): every key
    // KAP.CFG may set stands once in the table of settings().
    struct TSetting {
        Sections section;
        std::string_view name;
        TKind kind;
        std::string_view value;  // the default, as KAP.CFG would write it ("" for none)
        int64_t min;             // a NUMBER's range
        int64_t max;
        std::string_view zero;  // what a NUMBER of 0 means, where it means more than 0
        std::string_view doc;   // what it does, as the documentation says it
    };
    // The table of keys, in the order of the documentation.
    static std::span<const TSetting> settings();

    // One built-in template line: the group letter (H, L, O, T) and the line's bytes.
    struct TDefaultLine {
        char key;
        std::string_view line;
    };

    // Loads the named configuration file; "" means "KAP.CFG". A missing file gives defaults.
    // Board files are read through `host`, and [DriveMapping] maps its drives.
    TConfig(THostFs& host, const std::string& path);
    // Loads a configuration held in memory (board files are still read from disk).
    static TConfig fromText(THostFs& host, std::string_view text);

    // Applies one command-line argument; false when it is in error. Upper-cases `par` in place
    // (from three characters on), so the caller reports the converted text; values keep the
    // letters as typed.
    bool treatCmdLine(char* par);

    // One command-line switch: the letters after '/' that name it (upper case; "" for one
    // main answers before the settings are made), as the help shows it, its help text
    // (further lines start with '\n'), and what it sets from its value (the rest of the
    // argument as typed; null for a switch main answers). Parsing and the help text both come
    // from the table of switches().
    struct TSwitch {
        std::string_view letters;
        std::string_view shown;
        std::string_view help;
        bool (*apply)(TConfig& config, std::string_view value);
    };
    static std::span<const TSwitch> switches();
    // The help text: every switch of the table, one per line (or more).
    static std::string helpText();

    // A file order "Key[,Direction]": key words None, File, Date and direction words
    // Ascending, Descending, each matched as a case-blind prefix after leading blanks. A part
    // missing or not understood keeps that half of `defSort`.
    static TAreaSort getSortInfo(std::string_view str, const TAreaSort& defSort);

    // The built-in lines of a template section (TEXTFILEAREA, SUMMARY, HTMLFILEAREA,
    // HTMLAREA); empty for any other section.
    static std::span<const TDefaultLine> defaultLines(Sections section);
    // The name of a section as it stands in the file.
    static const char* sectionName(Sections section);

    const std::string& getMaxDir() const { return fMaximusDir; }
    const std::string& getAllFiles() const { return fAlllistPath; }
    const std::string& getAllHeader() const { return fAllinfoPath; }
    const std::string& getNewFiles() const { return fNewlistPath; }
    const std::string& getNewHeader() const { return fNewinfoPath; }
    const std::string& getHtmlFilesDir() const { return fHtmlFilesDir; }
    const std::string& getBbsName() const { return fBbsName; }
    const std::string& newFileMarker() const { return fNewfileMarker; }
    char getMultilineTag() const { return cMultiTag; }
    long getMultilineIndent() const { return multiIndent; }
    long getWordBreak() const { return fWordbreak; }
    long getPriv() const { return fPrivilege; }
    long getSkipLines() const { return fSkipLines; }
    bool getGenerateHtml() const { return fGenerateHtml; }
    bool hasNoSummary() const { return fNoSummary; }
    bool mustPurgeSize() const { return fPurgeSize; }
    bool areInKBytes() const { return fInKBytes; }
    bool isSorted() const { return fMustSort; }
    TAreaSort defaultSorting() const { return fDefaultSorting; }
    time_t getRecent() const { return fRecentNew; }
    bool getHtmlUtf8() const { return fHtmlUtf8; }

    const TAreaSelectionList& getAreas() const { return fAreaSelectionList; }
    // Where the [Areas] section stands ("KAP.CFG line 12"); empty when there is none.
    const std::string& areasPlace() const { return fAreasPlace; }
    // Where HtmlFilesDir is set ("KAP.CFG line 4"); empty when the default is used.
    const std::string& htmlFilesDirPlace() const { return fHtmlFilesDirPlace; }
    const TAdditionalAreaList& getAddAreas() const { return fAdditionalAreas; }
    // The templates: an area in the text lists, the summary table, an area page, an index
    // page and the search page. Each output renders its own copy.
    const TTemplate& getTextFileAreaFormat() const { return fTextFileArea; }
    const TTemplate& getSummaryDef() const { return fSummaryDef; }
    const TTemplate& getHtmlFileAreaFormat() const { return fHtmlFileArea; }
    const TTemplate& getHtmlAreaFormat() const { return fHtmlArea; }
    const THtmlDirMapper& getHtmlDirMapper() const { return fHtmlDirMapper; }
    // The configuration file or ACCESS.DAT when one was too large to be read; "" otherwise.
    const std::string& tooLargeFile() const { return fTooLargeFile; }
    // What the configuration got wrong, one warning line each ("Warning : ..."): a file not
    // found, unknown sections and keys, values that cannot be read (with the value used
    // instead), switches that name no privilege class. Settings stay as the rules say.
    const std::vector<std::string>& warnings() const { return fWarnings; }
    // What the configuration got wrong so that a run must not go ahead, one line each ("Error :
    // KAP.CFG line 3: unknown section [Path]; nothing was written"), in line order: an unknown
    // section, an unknown key of [Paths], a privilege that names no class and no level.
    const std::vector<std::string>& errors() const { return fErrors; }
    // kap --check (/T): everything is read and looked up as a run does; nothing is written.
    bool checkOnly() const { return fCheckOnly; }
    // MaxDir holds no usable ACCESS.DAT: the built-in privilege names are used.
    bool builtInPrivileges() const { return fBuiltInPrivileges; }
    // The privilege table of the board, from ACCESS.DAT in MaxDir: what evaluates access is
    // given it.
    const TMaxSeverity& privileges() const { return fPrivileges; }
    bool followLinks() const { return fFollowLinks; }
    // The kernel holds the run to the board and its outputs (Landlock, seccomp).
    bool confine() const { return fConfine; }
    // The Atom feed of the new files and the JSON listing ("": not written).
    const std::string& getNewFeed() const { return fNewFeedPath; }
    const std::string& getJsonFiles() const { return fJsonFilesPath; }
    // ZIP copies of the lists; "" for none.
    const std::string& getAllFilesZip() const { return fAllZipPath; }
    const std::string& getNewFilesZip() const { return fNewZipPath; }
    // The member lists of archives on the pages and in the JSON listing, with at most
    // archiveEntries() members each; descriptions from FILE_ID.DIZ where a catalogue has none.
    bool archiveContents() const { return fArchiveContents; }
    size_t archiveEntries() const { return static_cast<size_t>(fArchiveEntries); }
    // The threads that read the areas: 1 to kMaxThreads, or 0 for one per processor (at most
    // kMaxThreads).
    static constexpr unsigned kMaxThreads = 16;
    unsigned threads() const { return fThreads; }
    bool dizDescriptions() const { return fDizDescriptions; }
    // The most entries the feed holds.
    size_t getFeedSize() const { return static_cast<size_t>(fFeedSize); }
    // The address of the HTML folder on the web, ending in '/'; "" when unknown.
    const std::string& getSiteUrl() const { return fSiteUrl; }
    // The HTML tree has a search page (search.html with search-data.js).
    bool searchPage() const { return fSearchPage; }
    // The search page's lines around its fixed part (H before, T after).
    const TTemplate& getHtmlSearchFormat() const { return fHtmlSearch; }
    // The check report of the catalogues ("": not written) and the names it never reports as
    // unlisted: the value of every CheckIgnore line, as written (the report reads them).
    const std::string& getCheckReport() const { return fCheckReportPath; }
    const std::vector<std::string>& checkIgnore() const { return fCheckIgnore; }
    // The check report in UTF-8 instead of code page 437.
    bool checkReportUtf8() const { return fCheckReportUtf8; }

  private:
    static const TSwitch kSwitches[];

    // Every setting is given its value, or its default from the table, by loadConfig.
    TConfig() = default;

    void loadConfig(THostFs& host, I_CONFIG& conf);
    // Finds what the configuration file `name` got wrong (see warnings).
    void checkConfig(const I_CONFIG& conf, const std::string& name);
    void readDriveMapping(THostFs& host, I_CONFIG& conf);
    void readSelections(I_CONFIG& conf);
    void readTemplates(I_CONFIG& conf);
    void readAreaDefinitions(I_CONFIG& conf);
    void readHtmlDirMapping(I_CONFIG& conf);
    // Fills `list` from the first block of `section`, or from `def` (less the line
    // `leaveOut`) when the section has no entry; true when the built-in lines were taken.
    static bool readHeaderDefs(I_CONFIG& conf, TTemplate& list, Sections section,
                               std::span<const TDefaultLine> def, std::string_view leaveOut = {});

    std::string fMaximusDir;
    std::string fAlllistPath;
    std::string fAllinfoPath;
    std::string fNewlistPath;
    std::string fNewinfoPath;
    std::string fHtmlFilesDir;
    std::string fBbsName;
    std::string fNewfileMarker;
    char cMultiTag = 0;
    long multiIndent = 0;
    long fWordbreak = 0;
    long fPrivilege = 0;
    long fSkipLines = 0;
    bool fGenerateHtml = false;
    bool fNoSummary = false;
    bool fPurgeSize = false;
    bool fInKBytes = false;
    bool fMustSort = false;
    bool fHtmlUtf8 = false;
    bool fFollowLinks = false;
    bool fConfine = false;
    std::string fNewFeedPath;
    std::string fJsonFilesPath;
    std::string fAllZipPath;
    std::string fNewZipPath;
    bool fArchiveContents = false;
    long fArchiveEntries = 0;
    unsigned fThreads = 0;
    bool fDizDescriptions = false;
    long fFeedSize = 0;
    std::string fSiteUrl;
    bool fSearchPage = false;
    std::string fCheckReportPath;
    std::vector<std::string> fCheckIgnore;
    bool fCheckReportUtf8 = false;
    std::string fTooLargeFile;
    std::vector<std::string> fWarnings;
    std::vector<std::string> fErrors;
    bool fCheckOnly = false;
    bool fBuiltInPrivileges = false;
    TMaxSeverity fPrivileges;
    TAreaSort fDefaultSorting;
    time_t fRecentNew = 0;
    TAreaSelectionList fAreaSelectionList;
    std::string fAreasPlace;
    std::string fHtmlFilesDirPlace;
    TTemplate fTextFileArea;
    TTemplate fSummaryDef;
    TTemplate fHtmlFileArea;
    TTemplate fHtmlArea;
    TTemplate fHtmlSearch;
    TAdditionalAreaList fAdditionalAreas;
    THtmlDirMapper fHtmlDirMapper;
};
