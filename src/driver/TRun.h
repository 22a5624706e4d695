// One run of KAP: it reads the configuration, decides what to do (TRunPlan), locks the
// folders it writes to, walks the listed areas once and hands each to every output
// (TOutputSink), and commits the outputs in a fixed order:
//
//   begin:  the lists, the check report, the JSON listing, the feed, the HTML site
//           (a list that cannot be opened ends the run before anything else is opened)
//   areas:  each listed area's catalogue is read once, on a pool of reader threads ahead of
//           the writer, and goes to every sink in that order, strictly in list order; an area
//           that runs out of memory is dropped from every sink and left out whole
//   finish: summaries, tails, the index pages and the search page
//   commit: the lists as a pair, the check report, the JSON listing, the feed, and the HTML
//           site last, which deletes stale pages only when nothing before it failed or warned
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "config/TConfig.h"
#include "output/TAreaInfo.h"
#include "output/TOutputSink.h"
#include "output/TOutputStatus.h"

class TAreaFolder;
class TAreaList;
class TArchives;
struct TArchiveContents;
class TFileList;
class THostFs;
class TReporter;
class TRunPlan;
struct TConfineRules;
class TSiteSink;
struct TArea;

extern const std::string versionNumber;  // "0.30"
extern const std::string version;        // shown in the banner
extern const std::string copywr;         // footer line of both lists, COPYRIGHT of the templates

void printExplanation();

class TRun {
  public:
    // Reads the configuration `confpath` through `host`; tells through `reporter`.
    TRun(THostFs& host, TReporter& reporter, const char* confpath);
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    bool analyzeCmdLine(int argc, char** argv);
    // The configuration file or ACCESS.DAT when one was too large to be read; "" otherwise.
    const std::string& tooLargeInput() const { return fConfig.tooLargeFile(); }
    // Reports what the settings found wrong since the last call.
    void reportSettingsWarnings();
    // Reports the errors of the configuration; true when there are any (the run must stop).
    bool reportSettingsErrors();

    // An output more, after the outputs of the configuration but before the HTML site, which
    // stays last (a test's probe).
    void addSink(std::unique_ptr<TOutputSink> sink) { fExtraSinks.push_back(std::move(sink)); }
    // Called with the index of each listed area as it is read, on the thread that reads it,
    // before its folder is opened (a test's probe; it may throw std::bad_alloc).
    void setReadProbe(std::function<void(size_t)> probe) { fReadProbe = std::move(probe); }

    // The run: the exit code (a check, kap --check, writes nothing and tells what a run
    // would do).
    int run();
    // The same in two steps, for main to confine the process between them: start reads
    // everything the run reads outside the board, locks the output folders and begins every
    // output (0, or the exit code that ends the run); walkAndCommit reads the areas, writes
    // and commits (the exit code). No thread is started before walkAndCommit.
    int start();
    int walkAndCommit();
    // What the kernel is to hold the run to after start, from the plan's areas and outputs.
    bool confines() const;
    // True when the run reads archives (after `start`).
    bool readsArchives() const { return fArchives != nullptr; }
    const TConfineRules& confinement() const;
    // The threads that read the areas (after `start`).
    unsigned threads() const;
    // The rules hold now (a run lets go of them, a check keeps them for its summary).
    void confined();

    // What a batch of areas holds at least: the catalogue bytes its readers take at once.
    static constexpr uint64_t kBatchBytes = 32 << 10;
    // An area counts as this many bytes besides its catalogue (its folder, its page).
    static constexpr uint64_t kAreaBytes = 1 << 10;
    // The catalogue bytes read ahead of the writer, at most (each reader reads one batch in any
    // case), and the batches per reader.
    static constexpr uint64_t kReadAheadBytes = 512 << 10;
    static constexpr size_t kBatchesPerReader = 4;
    // An area whose catalogue is larger is formatted by the writer (into the outputs
    // themselves), not on its reader (into memory): its output is not held as well.
    static constexpr uint64_t kPrepareBytes = 256 << 10;

  private:
    // One listed area as its reader hands it to the writer, and a batch of them.
    struct TAreaRead;
    struct TBatch;
    struct TPrepareSpaces;

    void walk();
    bool claimArea(TAreaRead& read);
    bool claimBatch(TBatch& batch);
    void readArea(TAreaRead& read, TReporter* progress);
    void prepareArea(TAreaRead& read, TPrepareSpaces& spaces);
    TAreaInput inputOf(TAreaRead& read, TExportTexts& texts);
    const TAreaInfo* makeRow(TAreaRead& read);
    void announceArea(const TArea& area);
    void writeArea(TAreaRead& read, TExportTexts& texts);
    void printCheckSummary();

    THostFs& fHost;
    TReporter& fReporter;
    TConfig fConfig;
    TOutputStatus fStatus;
    std::unique_ptr<TRunPlan> fPlan;
    std::vector<std::unique_ptr<TOutputSink>> fSinks;  // in the order of begin and commit
    std::vector<std::unique_ptr<TOutputSink>> fExtraSinks;
    TSiteSink* fSite = nullptr;  // among fSinks; null without the HTML tree
    // What the archives hold; null when no output asks. Per entry of the area at hand: its
    // archive (with archive contents on), and whatever was looked into.
    std::unique_ptr<TArchives> fArchives;
    std::vector<const TArchiveContents*> fAreaArchives;
    std::vector<const TArchiveContents*> fAreaLooked;
    std::function<void(size_t)> fReadProbe;
    size_t fClaimed = 0;           // listed areas handed to a reader
    size_t fWarningsReported = 0;  // of the settings
    // What the run listed: the areas with files, their files and their bytes.
    size_t fAreasListed = 0;
    TAreaInfoTotals fTotals;
};
