#include "driver/TRunOutputs.h"

#include <algorithm>
#include <ostream>

#include "config/TConfig.h"
#include "config/THtmlDirMapper.h"
#include "driver/TRunPlan.h"
#include "files/TArchives.h"
#include "output/TArchiveCacheSink.h"
#include "output/TCheckSink.h"
#include "output/TExportText.h"
#include "output/TFeedSink.h"
#include "output/THtmlTree.h"
#include "output/TJsonSink.h"
#include "output/TListsSink.h"
#include "output/TOutputStatus.h"
#include "output/TPageManifest.h"
#include "output/TSearchPage.h"
#include "output/TSiteSink.h"
#include "platform/TConfinement.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"
#include "platform/TReport.h"
#include "platform/TText.h"

namespace {

using TKind = TRunOutputs::TKind;
using TContext = TRunOutputs::TContext;
using TSinkPtr = std::unique_ptr<TOutputSink>;

// One kind of output: how kap --check names it, where the configuration puts it ("" when the
// run writes none), and the sink that writes it (null: the sink of the row it belongs to).
struct TRow {
    TKind kind;
    std::string_view label;
    // A plain function pointer, so the lambdas in the table cannot capture anything and have to
    // take all they need from the configuration.
    std::string (*path)(const TConfig& config);
    TSinkPtr (*make)(const TContext& context, const std::string& path);
};

// How an export links the area folders: against the site's address, else from its folder.
TExportLinks linksOf(const TContext& c, const std::string& path) {
    TExportLinks made;
    made.siteUrl = c.config.getSiteUrl();
    // With a site address toHtml stays unset, so the relative path is worked out only when there
    // is no address to build on.
    if (made.siteUrl.empty()) {
        made.toHtml =
            THtmlDirMapper::relativePath(TRunPlan::hostFolderOf(c.host, path), c.plan.htmlFolder());
    }
    return made;
}

TSinkPtr makeLists(const TContext& c, const std::string& path) {
    const TConfig& config = c.config;
    TListsSink::TOptions lists;
    lists.allFiles = path;
    lists.newFiles = config.getNewFiles();
    lists.allHeader = config.getAllHeader();
    lists.newHeader = config.getNewHeader();
    lists.marker = config.newFileMarker();
    lists.wordBreak = config.getWordBreak();
    lists.summary = !config.hasNoSummary();
    lists.allZip = config.getAllFilesZip();
    if (!config.getNewFiles().empty()) lists.newZip = config.getNewFilesZip();
    lists.threads = c.plan.threads();
    return std::make_unique<TListsSink>(c.host, c.plan.facts(), std::move(lists),
                                        config.getTextFileAreaFormat(), config.getSummaryDef());
}

TSinkPtr makeCheckReport(const TContext& c, const std::string& path) {
    return std::make_unique<TCheckSink>(
        c.host, c.plan.facts(), path, c.config.checkIgnore(), c.plan.listedFolders(), c.archives,
        c.config.getMultilineTag(),
        static_cast<size_t>(std::max(c.config.getMultilineIndent(), 0L)),
        c.config.checkReportUtf8());
}

TSinkPtr makeJson(const TContext& c, const std::string& path) {
    return std::make_unique<TJsonSink>(c.host, c.plan.facts(), path, linksOf(c, path));
}

TSinkPtr makeFeed(const TContext& c, const std::string& path) {
    // Both links stay empty without a site address, as an absolute link cannot be formed then; the
    // link to the top page also needs the HTML pages to be generated.
    std::string self;
    std::string site;
    if (const std::string& siteUrl = c.config.getSiteUrl(); !siteUrl.empty()) {
        // The path runs from the HTML folder to the feed's folder, the reverse of linksOf, because
        // the site address stands for the HTML folder. The file name is appended percent-encoded
        // before the whole is made absolute.
        std::string link =
            THtmlDirMapper::relativePath(c.plan.htmlFolder(), TRunPlan::hostFolderOf(c.host, path));
        appendPercentEncoded(link, fileNameOf(path));
        self = TExportText::absoluteLink(siteUrl, link);
        if (c.config.getGenerateHtml()) {
            site = TExportText::absoluteLink(siteUrl, std::string(THtmlTree::kTopPage));
        }
    }
    return std::make_unique<TFeedSink>(c.host, c.plan.facts(), path, std::move(self),
                                       std::move(site), c.config.getFeedSize(),
                                       linksOf(c, path));
}

// Needs context.archives to be set, since it is dereferenced here; the row has an empty path in
// the table, so this maker runs only after addArchiveCache.
TSinkPtr makeArchiveCache(const TContext& c, const std::string& path) {
    return std::make_unique<TArchiveCacheSink>(c.host, path, c.archives->cache());
}

// The link from the HTML folder to the output at `path` when it lies inside that folder (the
// web server serves it with the pages), else "".
std::string linkInsideSite(const TContext& c, const std::string& path) {
    if (path.empty()) return {};
    std::string link =
        THtmlDirMapper::relativePath(c.plan.htmlFolder(), TRunPlan::hostFolderOf(c.host, path));
    if (link.starts_with("../") || link.starts_with('/')) return {};
    appendPercentEncoded(link, fileNameOf(path));
    return link;
}

const TRow& rowOf(TKind kind);

TSinkPtr makeSite(const TContext& c, const std::string&) {
    const TConfig& config = c.config;
    TSiteSink::TOptions site;
    // The top page links the outputs a caller can fetch from the site.
    for (const TKind kind : {TKind::ALL_FILES, TKind::ALL_ZIP, TKind::NEW_FILES, TKind::NEW_ZIP,
                             TKind::FEED, TKind::JSON_LISTING}) {
        const TRow& row = rowOf(kind);
        std::string link = linkInsideSite(c, row.path(config));
        if (link.empty()) continue;
        if (kind == TKind::FEED) site.feedLink = link;
        site.outputLinks.push_back({std::string(row.label), std::move(link)});
    }
    site.folder = config.getHtmlFilesDir();
    site.searchPage = config.searchPage();
    site.marker = config.newFileMarker();
    site.wordBreak = config.getWordBreak();
    site.checkOnly = config.checkOnly();
    site.archiveMembers = config.archiveContents();
    const TSiteSink::TTemplates templates{config.getHtmlFileAreaFormat(),
                                          config.getHtmlAreaFormat(), config.getHtmlSearchFormat()};
    return std::make_unique<TSiteSink>(c.host, c.plan.facts(), std::move(site), templates,
                                       *c.plan.tree(), c.areas);
}

// The order of the rows is the order in which sinks are made, and so begun and committed by TRun.
// Moving a row changes which outputs are already committed when a later one is; the HTML tree has
// to stay behind the other rows that make a sink.
const TRow kRows[] = {
    {TKind::ALL_FILES, "All-files list", [](const TConfig& c) { return c.getAllFiles(); },
     &makeLists},
    {TKind::NEW_FILES, "New-files list", [](const TConfig& c) { return c.getNewFiles(); }, nullptr},
    {TKind::ALL_ZIP, "All-files ZIP", [](const TConfig& c) { return c.getAllFilesZip(); }, nullptr},
    {TKind::NEW_ZIP, "New-files ZIP",
     // Only with the list it copies.
     [](const TConfig& c) { return c.getNewFiles().empty() ? std::string() : c.getNewFilesZip(); },
     nullptr},
    {TKind::CHECK_REPORT, "Check report", [](const TConfig& c) { return c.getCheckReport(); },
     &makeCheckReport},
    {TKind::JSON_LISTING, "JSON listing", [](const TConfig& c) { return c.getJsonFiles(); },
     &makeJson},
    {TKind::FEED, "Atom feed", [](const TConfig& c) { return c.getNewFeed(); }, &makeFeed},
    // Its place is decided once the run knows its area folders (see TRun).
    {TKind::ARCHIVE_CACHE, "Archive cache", [](const TConfig&) { return std::string(); },
     &makeArchiveCache},
    {TKind::HTML_TREE, "HTML folder",
     [](const TConfig& c) {
         // The folder and the file name are joined as they stand, so the configured folder has to
         // end in its separator for the manifest to lie inside it.
         return c.getGenerateHtml() ? c.getHtmlFilesDir() + std::string(TPageManifest::kFileName)
                                    : std::string();
     },
     &makeSite},
    {TKind::SEARCH_PAGE, "Search page",
     [](const TConfig& c) {
         return c.getGenerateHtml() && c.searchPage()
                    ? c.getHtmlFilesDir() + std::string(TSearchData::kPageName)
                    : std::string();
     },
     nullptr},
};

// The result of the search is dereferenced unchecked, so a kind used in an output must have its
// row in the table.
const TRow& rowOf(TKind kind) {
    return *std::find_if(std::begin(kRows), std::end(kRows),
                         [kind](const TRow& row) { return row.kind == kind; });
}

// The folder above the folder `dir` (a board path, with or without its separator); "." for a
// folder of the current folder.
std::string parentOf(std::string_view dir) {
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.remove_suffix(1);
    // Trailing separators are gone by now, except for a lone one: "/srv/html/" gives "/srv",
    // "html/" gives ".", and "/html" gives "/", since a separator at position 0 is kept as the
    // root.
    const size_t separator = dir.find_last_of("\\/");
    if (separator == std::string_view::npos) return ".";
    return std::string(dir.substr(0, separator == 0 ? 1 : separator));
}

}  // namespace

TRunOutputs::TRunOutputs(const TConfig& config) : fHtmlFolder(config.getHtmlFilesDir()) {
    for (const TRow& row : kRows) {
        std::string path = row.path(config);
        if (!path.empty()) fOutputs.push_back({row.kind, row.label, std::move(path)});
    }
}

// Call this before lock, which collects the folders to lock from fOutputs. The cache goes in just
// ahead of the HTML tree, or at the end when there is none, so the site still commits last.
void TRunOutputs::addArchiveCache(std::string path) {
    const auto html = std::find_if(fOutputs.begin(), fOutputs.end(), [](const TOutput& output) {
        return output.kind == TKind::HTML_TREE;
    });
    fOutputs.insert(html,
                    {TKind::ARCHIVE_CACHE, rowOf(TKind::ARCHIVE_CACHE).label, std::move(path)});
}

// Every folder the run writes to is locked before anything is written there, in the order
// of the folders' identities, so that of two runs that share folders the later one stops at
// the first shared folder and never holds one that the earlier run still needs. A missing
// HTML folder is made first when its parent exists.
int TRunOutputs::lock(THostFs& host, TOutputStatus& status, TReporter& reporter, bool check) {
    const auto html = std::find_if(fOutputs.begin(), fOutputs.end(), [](const TOutput& output) {
        return output.kind == TKind::HTML_TREE;
    });
    if (html != fOutputs.end()) {
        if (check) {
            // A check makes no folder: one a run would make is noted for the summary.
            fHtml = host.isFolder(fHtmlFolder);
            // With the folder missing but its parent writable, the HTML outputs stay listed though
            // no site sink will exist; TRun then takes the page count from the plan's tree.
            fHtmlToMake = !fHtml && host.isWritableFolder(parentOf(fHtmlFolder));
            if (!fHtml && !fHtmlToMake) status.folderNotMade(fHtmlFolder, 0);
        } else {
            int error = 0;
            fHtml = host.makeFolder(fHtmlFolder, &error);
            if (!fHtml) status.folderNotMade(fHtmlFolder, error);
        }
        // Both HTML rows go together, as the search page lies in the same folder. Once erased they
        // are neither locked, made into sinks nor summarised, while the other outputs carry on.
        if (!fHtml && !fHtmlToMake) {
            fOutputs.erase(std::remove_if(fOutputs.begin(), fOutputs.end(),
                                          [](const TOutput& output) {
                                              return output.kind == TKind::HTML_TREE ||
                                                     output.kind == TKind::SEARCH_PAGE;
                                          }),
                           fOutputs.end());
        }
    }
    std::vector<std::string> paths;
    for (const TOutput& output : fOutputs) {
        const bool inHtml = output.kind == TKind::HTML_TREE || output.kind == TKind::SEARCH_PAGE;
        // In a check whose HTML folder is still to be made there is nothing to lock yet, so its
        // paths are left out although the outputs stay listed.
        if (!inHtml || fHtml) paths.push_back(output.path);
    }
    std::string problem;
    switch (host.outputs().lockFolders(paths, &problem)) {
        case TOutputFile::BUSY: {
            reporter.error("Error : another run is writing " + problem);
            // Any process that may open the lock file may hold it, one of another user too.
            const std::string lock = problem + "/" + std::string(TOutputFile::kLockName);
            reporter.more("        its lock " + lock +
                          " is held by another process, perhaps of another user; `fuser -v " +
                          lock + "` names it");
            return TOutputStatus::EXIT_LOCKED;
        }
        case TOutputFile::REFUSED:
            reporter.error("Error : cannot lock " + problem);
            return TOutputStatus::EXIT_LOCKED;
        case TOutputFile::LOCKED:
            break;
    }
    // A folder others may write is kept: the sysop chose it, but should know.
    std::vector<std::string> told;
    for (const std::string& path : paths) {
        const std::string why = host.openOutputFolder(path);
        // Several outputs often share a folder, so a text already told is not repeated.
        if (why.empty() || std::find(told.begin(), told.end(), why) != told.end()) continue;
        reporter.out() << "Note : " << shownText(why)
                       << ": anyone who can write there can replace what KAP writes\n";
        told.push_back(why);
    }
    return 0;
}

void TRunOutputs::addWriteRules(THostFs& host, TReporter& reporter, TConfineRules* rules) const {
    std::vector<std::string> folders;
    for (const TOutput& output : fOutputs) {
        const std::string target = host.outputHostPath(output.path);
        // A device gets a rule for its own path, since a rule for its folder would open everything
        // beside it; any other output gets its folder.
        std::vector<std::string>& list = THostFs::isDevice(target) ? rules->writeFiles : folders;
        std::string item = THostFs::isDevice(target) ? host.absolutePath(target)
                                                     : TRunPlan::hostFolderOf(host, output.path);
        if (std::find(list.begin(), list.end(), item) != list.end()) continue;
        // Duplicates were skipped above, so the note below appears once per folder and names the
        // first output found in it.
        list.push_back(item);
        // A rule binds a folder's whole tree: an output folder that holds area folders leaves
        // their files writable.
        if (&list != &folders) continue;
        if (const TLinkRule::TFolder* area = host.linkRule().areaFolderIn(item)) {
            reporter.out() << "Note : the folder of " << shownText(output.path)
                           << " holds the folder of area "
                           << shownText(host.linkRule().areaOf(*area))
                           << ": confined, the run could still write below it; give the "
                              "outputs a folder of their own\n";
        }
    }
    rules->writeFolders.insert(rules->writeFolders.end(), folders.begin(), folders.end());
}

std::vector<std::unique_ptr<TOutputSink>> TRunOutputs::makeSinks(
    const TContext& context, std::vector<std::unique_ptr<TOutputSink>> extra,
    TSiteSink** site) const {
    std::vector<TSinkPtr> sinks;
    *site = nullptr;
    for (const TOutput& output : fOutputs) {
        // Extra sinks go in before whichever of the two kinds comes first, so they precede both
        // the archive cache and the site.
        if (output.kind == TKind::ARCHIVE_CACHE || output.kind == TKind::HTML_TREE) {
            for (auto& probe : extra) sinks.push_back(std::move(probe));
            // The pointers have been moved from and are null now; left in place, they would be
            // added again as null sinks when the HTML tree follows the archive cache.
            extra.clear();
        }
        const TRow& row = rowOf(output.kind);
        if (row.make == nullptr) continue;
        if (output.kind == TKind::HTML_TREE && !fHtml) continue;  // a check: no folder yet
        sinks.push_back(row.make(context, output.path));
        // The cast holds because makeSite is the maker of this row. The pointer does not own the
        // sink: it is valid as long as the returned vector keeps it.
        if (output.kind == TKind::HTML_TREE) *site = static_cast<TSiteSink*>(sinks.back().get());
    }
    // Reached with sinks left only when neither an archive cache nor an HTML tree is listed.
    for (auto& probe : extra) sinks.push_back(std::move(probe));
    return sinks;
}

void TRunOutputs::printSummary(std::ostream& out, THostFs& host) const {
    for (const TOutput& output : fOutputs) {
        std::string label = "   " + std::string(output.label);
        // Pads the label so the colons line up: three spaces and "All-files list" take 17 columns,
        // filled up to 19. A longer label would be cut off.
        label.resize(19, ' ');
        std::string shown = host.absolutePath(host.outputHostPath(output.path));
        if (output.kind == TKind::HTML_TREE) {
            // This output's path ends in the manifest's name; cutting that many characters leaves
            // the folder to show.
            shown.resize(shown.size() - TPageManifest::kFileName.size());
            if (fHtmlToMake) shown += " (missing: a run makes it)";
        }
        out << label << ": " << shownText(shown) << '\n';
    }
}
