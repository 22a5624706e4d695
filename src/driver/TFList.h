// The driver of one run: it owns the settings, the area list, the text writer, the two
// summary tables and the two list streams. A run is: construction (loads KAP.CFG),
// analyzeCmdLine, openFiles (prepares the lists), run (walks the areas, writes the
// summaries and the HTML tree) and finish (replaces the lists and the other outputs, removes
// stale pages and tells whether every output was written).
#pragma once

#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "config/TConfig.h"
#include "output/TAreaInfo.h"
#include "output/TExportText.h"
#include "output/TFormattedOutput.h"
#include "output/THtmlTree.h"
#include "output/TPageManifest.h"
#include "platform/THostFs.h"
#include "platform/TOutputFile.h"
#include "platform/TReport.h"

class TWriteArea;
class TAtomFeed;
class TJsonListing;
class TSearchData;
class TCheckReport;
class TAreaList;
class TAreaInfoList;
class THtmlAreaWriter;
class TFileList;
class TAreaFolder;
struct TArea;

extern const std::string versionNumber;  // "0.30"
extern const std::string version;        // shown in the banner
extern const std::string copywr;         // footer line of both lists, COPYRIGHT of the templates

// Exit codes of the program.
enum TExitCode {
    EXIT_LISTS_WRITTEN = 0,
    EXIT_BAD_SWITCH = 1,
    EXIT_NO_AREA = 2,
    EXIT_ALLFILES_OPEN = 3,   // the all-files list cannot be written or is refused
    EXIT_NEWFILES_OPEN = 4,   // the new-files list cannot be written or is refused
    EXIT_WRITE_FAILED = 5,    // another output (a page) could not be written or was refused
    EXIT_LOCKED = 6,          // another run is writing to a folder of this run
    EXIT_TOO_LARGE = 7,       // an input too large to be read (configuration, database)
    EXIT_CONFIG = 8,          // the configuration has an error; nothing was written
    EXIT_CHECK_WARNINGS = 9,  // kap --check found only warnings
    EXIT_HELP = 255,
};

void printExplanation();

class TFList {
  public:
    // Reads the configuration `confpath` through `host`; tells through `reporter`.
    TFList(THostFs& host, TReporter& reporter, const char* confpath);
    ~TFList();
    TFList(const TFList&) = delete;
    TFList& operator=(const TFList&) = delete;

    bool analyzeCmdLine(int argc, char** argv);
    // The configuration file or ACCESS.DAT when one was too large to be read; "" otherwise.
    const std::string& tooLargeInput() const { return fConfig.tooLargeFile(); }
    // Reports what the settings found wrong since the last call.
    void reportSettingsWarnings();
    // Reports the errors of the configuration; true when there are any (the run must stop).
    bool reportSettingsErrors();
    // kap --check: nothing is written; printCheckSummary tells what a run would do.
    bool checkOnly() const;
    void printCheckSummary();
    // Opens the lists, builds the area list and writes the list heads: 0 or an exit code.
    int openFiles();
    // Walks the areas and finishes the lists and the HTML tree.
    void run();
    // Replaces the lists, removes the pages of a clean run's previous tree that it no longer
    // writes, and writes the page record: 0, or the exit code of the first failure.
    int finish();

  private:
    void copyBoxinfo(std::ostream& filelist, const std::string& filename);
    void writeListHead(std::ostream& list, const std::string& infoFile);
    void setRunParams(TFormattedOutput& format);
    bool newListOpen() const;
    // Where an area's outputs began.
    struct TAreaMark {
        uint64_t all = 0;
        uint64_t news = 0;
        uint64_t json = 0;
        size_t jsonAreas = 0;
        uint64_t search = 0;
        size_t searchAreas = 0;
    };
    // What stands only when the whole area does: its page, written out but not yet in place,
    // and its summary rows.
    struct TPendingArea {
        std::string pageName;               // "" when the area has no page
        std::unique_ptr<TOutputFile> page;  // prepared, to be published
        bool keptPage = false;              // the old page stays as it is
        TContentRecord record;              // of the page that will stand
        std::unique_ptr<TAreaInfo> allRow;
        std::unique_ptr<TAreaInfo> newRow;
    };
    void writeArea(const TArea& area, size_t index, TPendingArea& pending);
    TAreaMark markArea();
    void dropArea(const TAreaMark& mark, TPendingArea& pending, const std::string& page);
    void keepArea(TPendingArea& pending);
    void reportAreaWarnings(const TArea& area, const TAreaFolder& folder, const TFileList& files);
    void reportUnmappedDrives();
    void writeSummary();
    int lockOutputFolders();
    void noteInputs();
    bool openList(TOutputFile& list, const std::string& path);
    void reportRefused(const std::string& path, TOutputFile::OpenResult result);
    void writeHtmlPage(const TArea& area, const TFileList& files, const std::string& page,
                       TPendingArea& pending);
    void createHtmlTree();
    void createHtmlSubtree(const TAreaInfoList& subTree, THtmlAreaWriter& writer,
                           const std::string& section, int depth = 0);
    void finishIndexPage(THtmlAreaWriter& writer, const std::string& name);
    bool outputOpened(const std::string& path, TOutputFile::OpenResult result, int error);
    bool outputFinished(const std::string& path, TOutputFile::Outcome outcome, int error);
    TOutputOptions pageOptions(const std::string& page) const;
    bool pageOpened(const std::string& page, TOutputFile::OpenResult result, int error);
    void pageFinished(const std::string& page, const TOutputFile& out,
                      TOutputFile::Outcome outcome);
    void finishHtmlFolder(bool clean);
    void openExports();
    void writeExports(const TArea& area, const TFileList& files, const std::string& page);
    void finishExports();
    void writeSearchPage();
    std::string exportLink(const std::string& folderLink, const std::string& ownFolder) const;

    THostFs& fHost;
    TReporter& fReporter;
    TConfig fConfig;
    // The run's own renderers of the configured templates.
    TFormattedOutput fTextFormat;
    TFormattedOutput fSummaryFormat;
    TFormattedOutput fPageFormat;
    TFormattedOutput fIndexFormat;
    TFormattedOutput fSearchFormat;
    std::unique_ptr<TWriteArea> fWriteArea;
    std::unique_ptr<TAreaList> fAreas;
    std::unique_ptr<TAreaInfoList> fAllareaList;
    std::unique_ptr<TAreaInfoList> fNewareaList;
    time_t fActualTime = 0;
    std::string fTimeString;
    size_t fWarningsReported = 0;  // of the settings
    TOutputFile fAllfilesFile;
    TOutputFile fNewfilesFile;
    bool fHtml = false;         // the HTML tree is written into a usable folder
    bool fHtmlToMake = false;   // a check: the HTML folder is missing, and a run would make it
    bool fOtherFailed = false;  // an output other than the lists failed
    bool fTreeWritten = false;
    std::unique_ptr<THtmlTree> fTree;  // the page names, decided before the first page
    std::string fHtmlFolder;           // the HTML folder's absolute host path
    TPageManifest fManifest;
    // The feed, the JSON listing and the search data: each null when it is not written.
    TOutputFile fFeedFile;
    TOutputFile fJsonFile;
    TOutputFile fSearchDataFile;
    std::unique_ptr<TAtomFeed> fFeed;
    std::unique_ptr<TJsonListing> fJson;
    std::unique_ptr<TSearchData> fSearch;
    TExportEntry fExportTexts;  // of the entry at hand
    std::string fFeedFolder;    // the absolute host folders of the feed and the listing
    std::string fJsonFolder;
    // The pages of the HTML tree: tried, written anew, and stale ones deleted (or that a run
    // would delete, in a check).
    size_t fPages = 0;
    size_t fPagesWritten = 0;
    size_t fPagesDeleted = 0;
    // The check report of the catalogues; null when it is not written.
    TOutputFile fCheckFile;
    std::unique_ptr<TCheckReport> fCheck;
};
