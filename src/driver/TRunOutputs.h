// The outputs of a run, each listed once: what it is, where it goes, how kap --check names it,
// and the sink that writes it. Locking the folders, making the sinks, kap --check's summary and
// the confinement of the run all read this one list, in its order, which is the order of begin
// and commit:
//
//   the lists and their ZIP copies, the check report, the JSON listing, the feed, (a test's
//   probes), the archive cache, and the HTML tree last
//
// A new output is a new sink and one row of the table in TRunOutputs.cpp (with the settings
// rows of its keys); nothing else changes.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/TOutputSink.h"

class TArchives;
class TAreaList;
class TConfig;
class THostFs;
class TOutputStatus;
class TReporter;
class TRunPlan;
class TSiteSink;
struct TConfineRules;

class TRunOutputs {
  public:
    enum class TKind {
        ALL_FILES,
        NEW_FILES,
        ALL_ZIP,
        NEW_ZIP,
        CHECK_REPORT,
        JSON_LISTING,
        FEED,
        ARCHIVE_CACHE,
        HTML_TREE,
        SEARCH_PAGE,
    };
    struct TOutput {
        TKind kind;
        std::string_view label;  // as kap --check names it
        std::string path;        // board path of the target (the HTML tree: its page record)
    };
    // What a sink is made from.
    struct TContext {
        THostFs& host;
        const TConfig& config;
        const TRunPlan& plan;
        const TAreaList& areas;
        TArchives* archives;  // null when the run looks into no archive
    };

    // The outputs the configuration asks for (the archive cache is added by the run).
    explicit TRunOutputs(const TConfig& config);

    const std::vector<TOutput>& outputs() const { return fOutputs; }
    // Adds the archive cache at `path`.
    void addArchiveCache(std::string path);

    // Makes the HTML folder when it is missing (a check only notes that a run would) and locks
    // the folder of every output for the rest of the run; 0, or the exit code that ends it.
    // A folder that others may write is noted on standard output.
    int lock(THostFs& host, TOutputStatus& status, TReporter& reporter, bool check);
    // The HTML tree is written into a folder that is there; a check found it missing, and a
    // run would make it.
    bool html() const { return fHtml; }
    bool htmlToMake() const { return fHtmlToMake; }

    // What confined writing needs: each output's folder, or the device it goes to. An output
    // folder that holds area folders is noted on standard output.
    void addWriteRules(THostFs& host, TReporter& reporter, TConfineRules* rules) const;

    // The sinks of the outputs, in the order of begin and commit; `extra` (a test's probes)
    // stand before the archive cache. `site` receives the HTML tree's sink (null without).
    std::vector<std::unique_ptr<TOutputSink>> makeSinks(
        const TContext& context, std::vector<std::unique_ptr<TOutputSink>> extra,
        TSiteSink** site) const;

    // kap --check: each output as the host sees it.
    void printSummary(std::ostream& out, THostFs& host) const;

  private:
    std::vector<TOutput> fOutputs;
    std::string fHtmlFolder;  // the setting, for the summary
    bool fHtml = false;
    bool fHtmlToMake = false;
};
