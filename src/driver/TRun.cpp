#include "driver/TRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <unordered_set>

#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "driver/TReadAhead.h"
#include "driver/TRunPlan.h"
#include "files/TArchives.h"
#include "files/TDizText.h"
#include "files/TFileList.h"
#include "output/TArchiveCacheSink.h"
#include "output/TCheckSink.h"
#include "output/TFeedSink.h"
#include "output/TJsonSink.h"
#include "output/TListsSink.h"
#include "output/TPageManifest.h"
#include "output/TSiteSink.h"
#include "platform/TAreaFolder.h"
#include "platform/TConfinement.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"
#include "platform/TReport.h"
#include "platform/TText.h"

const std::string versionNumber = "0.30";
const std::string version = "Version " + versionNumber;
const std::string copywr = "Created with KAP Version " + versionNumber;

namespace {

// The folder above the folder `dir` (a board path, with or without its separator); "." for a
// folder of the current folder.
std::string parentOf(std::string_view dir) {
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.remove_suffix(1);
    const size_t separator = dir.find_last_of("\\/");
    if (separator == std::string_view::npos) return ".";
    return std::string(dir.substr(0, separator == 0 ? 1 : separator));
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// The system's reason appended to a message (": Permission denied"); "" without one.
std::string reasonOf(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

}  // namespace

void printExplanation() { std::cout << TConfig::helpText(); }

TRun::TRun(THostFs& host, TReporter& reporter, const char* confpath)
    : fHost(host),
      fReporter(reporter),
      fConfig(host, confpath ? confpath : ""),
      fStatus(reporter) {}

TRun::~TRun() = default;

bool TRun::analyzeCmdLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!fConfig.treatCmdLine(argv[i])) {
            fReporter.error(std::string("Parameter in error : ") + argv[i]);
            return false;
        }
    }
    reportSettingsWarnings();
    return true;
}

void TRun::reportSettingsWarnings() {
    const std::vector<std::string>& warnings = fConfig.warnings();
    for (; fWarningsReported < warnings.size(); ++fWarningsReported) {
        fReporter.warning(warnings[fWarningsReported]);
    }
}

bool TRun::reportSettingsErrors() {
    for (const std::string& error : fConfig.errors()) fReporter.error(error);
    return !fConfig.errors().empty();
}

int TRun::run() {
    if (const int code = start(); code != 0) return code;
    return walkAndCommit();
}

int TRun::walkAndCommit() {
    walk();
    for (const auto& sink : fSinks) sink->finish();
    fReporter.out() << "   Number of Files : " << fTotals.count << '\n'
                    << "   Used Space      : " << fTotals.kbytes << '\n';
    for (const auto& sink : fSinks) sink->commit(fStatus);
    const int code = fStatus.exitCode();
    if (fConfig.checkOnly()) {
        // A check ends as the run would, and with its own code when the run would only warn.
        printCheckSummary();
        if (code != 0) return code;
        return fReporter.warnings() > 0 ? TOutputStatus::EXIT_CHECK_WARNINGS
                                        : TOutputStatus::EXIT_LISTS_WRITTEN;
    }
    if (code != 0) return code;
    fReporter.out() << '\n' << "Filelist written\n";
    return TOutputStatus::EXIT_LISTS_WRITTEN;
}

// Everything before the first area: the area list, the folders locked, the inputs noted, the
// plan, and every sink begun. 0, or the exit code that ends the run.
int TRun::start() {
    const std::string maxDir = fConfig.getMaxDir();
    fAreas = std::make_unique<TAreaList>(fHost, fConfig.privileges(), fReporter, maxDir,
                                         fConfig.isSorted(), fConfig.getAreas(),
                                         fConfig.getAddAreas(), fConfig.defaultSorting());
    if (!fAreas->tooLargeFile().empty()) {
        fReporter.error("Error : file " + fAreas->tooLargeFile() + " is too large");
        return TOutputStatus::EXIT_TOO_LARGE;
    }
    if (fAreas->version() == 0) {
        fReporter.warning("Warning : " + maxDir + " holds neither FAREA.DAT nor AREA.DAT");
    }
    reportUnmappedDrives();
    if (fAreas->empty()) {
        fReporter.error("Error : No file area specification found.");
        fReporter.more("        None of the following reasons are fulfilled:");
        fReporter.more("        - " + maxDir + "FAREA.DAT was found with defined file areas");
        fReporter.more("        - " + maxDir + "AREA.DAT was found with defined file areas");
        fReporter.more("        - the configuration file doesn't define file areas");
        return TOutputStatus::EXIT_NO_AREA;
    }
    // Lists of no area would replace good lists: a privilege that admits none is a mistake.
    bool admitted = false;
    TArea area;
    long level = 0;
    fAreas->locateFirstArea();
    while (!admitted && fAreas->getArea(area, fConfig.getAddAreas())) {
        admitted = TRunPlan::listed(fConfig, area, &level);
    }
    if (!admitted) {
        fReporter.error("Error : no area is at or below privilege " +
                        fConfig.privileges().levelText(static_cast<uint16_t>(fConfig.getPriv())) +
                        " (" + std::to_string(fAreas->size()) +
                        (fAreas->size() == 1 ? " area" : " areas") +
                        " defined); nothing was written");
        return TOutputStatus::EXIT_CONFIG;
    }
    if (fConfig.checkOnly()) {
        fHost.outputs().setDryRun(true);
        if (fConfig.builtInPrivileges()) {
            fReporter.out() << "Note : " << shownText(maxDir)
                            << " holds no ACCESS.DAT; the built-in privilege names are used\n";
        }
    }
    if (const int code = lockOutputFolders(); code != 0) return code;
    fThreads = fConfig.threads();
    if (fThreads == 0) fThreads = std::min(THostFs::processors(), TConfig::kMaxThreads);
    fHost.setReaders(fThreads);
    noteInputs();
    planConfinement();
    openArchiveCache();
    makeSinks();
    for (const auto& sink : fSinks) {
        sink->begin(fStatus);
        // A list that cannot be opened ends the run: nothing else is opened.
        if (fStatus.listFailed()) return fStatus.exitCode();
    }
    return 0;
}

// Every folder the run writes to is locked before anything is written there, in the order
// of the folders' identities, so that of two runs that share folders the later one stops at
// the first shared folder and never holds one that the earlier run still needs. A missing
// HTML folder is made first when its parent exists.
int TRun::lockOutputFolders() {
    std::vector<std::string>& outputs = fOutputs;
    outputs = {fConfig.getAllFiles()};
    for (const std::string* path :
         {&fConfig.getNewFiles(), &fConfig.getNewFeed(), &fConfig.getJsonFiles(),
          &fConfig.getCheckReport(), &fConfig.getAllFilesZip(), &fConfig.getNewFilesZip()}) {
        if (!path->empty()) outputs.push_back(*path);
    }
    const std::string& dir = fConfig.getHtmlFilesDir();
    if (fConfig.getGenerateHtml() && fConfig.checkOnly()) {
        // A check makes no folder: one a run would make is noted for the summary.
        fHtml = fHost.isFolder(dir);
        if (fHtml) {
            outputs.push_back(dir + std::string(TPageManifest::kFileName));
        } else if (fHost.isWritableFolder(parentOf(dir))) {
            fHtmlToMake = true;
        } else {
            fStatus.folderNotMade(dir, 0);
        }
    } else if (fConfig.getGenerateHtml()) {
        fHtml = fHost.makeFolder(dir);
        if (fHtml) {
            outputs.push_back(dir + std::string(TPageManifest::kFileName));
        } else {
            const int error = errno;
            fStatus.folderNotMade(dir, error);
        }
    }
    std::string problem;
    switch (fHost.outputs().lockFolders(outputs, &problem)) {
        case TOutputFile::BUSY: {
            fReporter.error("Error : another run is writing " + problem);
            // Any process that may open the lock file may hold it, one of another user too.
            const std::string lock = problem + "/" + std::string(TOutputFile::kLockName);
            fReporter.more("        its lock " + lock +
                           " is held by another process, perhaps of another user; `fuser -v " +
                           lock + "` names it");
            return TOutputStatus::EXIT_LOCKED;
        }
        case TOutputFile::REFUSED:
            fReporter.error("Error : cannot lock " + problem);
            return TOutputStatus::EXIT_LOCKED;
        case TOutputFile::LOCKED:
            break;
    }
    // A folder others may write is kept: the sysop chose it, but should know.
    std::vector<std::string> told;
    for (const std::string& output : outputs) {
        const std::string why = fHost.openOutputFolder(output);
        if (why.empty() || std::find(told.begin(), told.end(), why) != told.end()) continue;
        fReporter.out() << "Note : " << shownText(why)
                        << ": anyone who can write there can replace what KAP writes\n";
        told.push_back(why);
    }
    return 0;
}

// The files read later in the run (information files, catalogues) are inputs from the start,
// so that no output replaces one of them. Then the plan is made, and which folders links may
// lead into is decided, once, before the first area is read.
void TRun::noteInputs() {
    for (const std::string& info : {fConfig.getAllHeader(), fConfig.getNewHeader()}) {
        if (info.empty()) continue;
        fHost.noteInput(info);
        fHost.noteInputName(info);
    }
    // Every catalogue of the board, whatever its area's access and whether this run reads it,
    // by its identity and by its names: a list must not replace one, nor stand beside one
    // under the same name in another letter case.
    // Finding each one on disk may read its folder: the readers share that work.
    const std::vector<std::string>& catalogues = fAreas->allCatalogues();
    forEachInParallel(catalogues.size(), fThreads, [this, &catalogues](size_t i) {
        fHost.noteInput(catalogues[i]);
        fHost.noteInputName(catalogues[i]);
    });
    fPlan = std::make_unique<TRunPlan>(fHost, fConfig, *fAreas, fHtml || fHtmlToMake, copywr,
                                       versionNumber);
    // Links in area folders may lead into the folders of the listed areas only.
    fHost.linkRule().configure(fConfig.followLinks(), fAreas->allFolders(), fPlan->listedFolders());
}

// What the kernel is to hold the run to, decided before the walk: every folder and catalogue
// the walk reads is found now (a case-insensitive lookup reads the folders above it, which the
// run may not read once confined), and every output folder was resolved when it was locked.
void TRun::planConfinement() {
    fConfinement = TConfineRules();
    if (!fConfig.confine()) return;
    fConfinement.confineReads = !fConfig.followLinks();
    TLinkRule& rule = fHost.linkRule();
    const std::vector<std::string>& folders = fPlan->listedFolders();
    const std::vector<std::string>& catalogues = fPlan->listedCatalogues();
    std::unordered_set<std::string> added;
    std::vector<const TLinkRule::TFolder*> read;
    for (size_t i = 0; i < folders.size(); ++i) {
        const TLinkRule::TFolder& folder = rule.folder(folders[i]);
        if (folder.found && folder.trusted) read.push_back(&folder);
        // A catalogue outside its area's folder is read by itself, found on disk now.
        std::string catalogue;
        if (catalogues[i].empty() || rule.holds(folder, fHost.toHostPath(catalogues[i])) ||
            !fHost.resolve(catalogues[i], &catalogue) || rule.holds(folder, catalogue)) {
            continue;
        }
        fHost.keepResolved(catalogues[i], catalogue);
        if (added.insert(fHost.absolutePath(catalogue)).second) {
            fConfinement.readFiles.push_back(fHost.absolutePath(catalogue));
        }
    }
    // A rule holds for the folder's whole tree: a listed folder inside another needs none of
    // its own (on boards of nested areas most of them).
    // In path order ('/' before any other byte), a folder comes right after the folders that
    // hold it.
    const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    std::sort(
        read.begin(), read.end(), [&key](const TLinkRule::TFolder* a, const TLinkRule::TFolder* b) {
            return std::lexicographical_compare(a->real.begin(), a->real.end(), b->real.begin(),
                                                b->real.end(),
                                                [&key](char x, char y) { return key(x) < key(y); });
        });
    const TLinkRule::TFolder* outer = nullptr;
    for (const TLinkRule::TFolder* folder : read) {
        if (outer != nullptr && TLinkRule::within(folder->real, outer->real)) continue;
        outer = folder;
        fConfinement.readFolders.push_back(folder->absolute);
    }
    for (const std::string& output : fOutputs) {
        const std::string host = fHost.outputHostPath(output);
        if (THostFs::isDevice(host)) {
            addOnce(fConfinement.writeFiles, fHost.absolutePath(host));
        } else {
            addOnce(fConfinement.writeFolders, TRunPlan::hostFolderOf(fHost, output));
        }
    }
    // A rule binds a folder's whole tree: an output folder that holds area folders leaves
    // their files writable.
    std::vector<std::string> told;
    for (const std::string& output : fOutputs) {
        const std::string folder = TRunPlan::hostFolderOf(fHost, output);
        if (std::find(told.begin(), told.end(), folder) != told.end()) continue;
        told.push_back(folder);
        if (const TLinkRule::TFolder* area = rule.areaFolderIn(folder)) {
            fReporter.out() << "Note : the folder of " << shownText(output)
                            << " holds the folder of area " << shownText(rule.areaOf(*area))
                            << ": confined, the run could still write below it; give the outputs "
                               "a folder of their own\n";
        }
    }
}

// The outputs of the configuration, in the order of begin and commit.
void TRun::makeSinks() {
    const TRunFacts& facts = fPlan->facts();
    const std::string& siteUrl = fConfig.getSiteUrl();
    // How an export links the area folders: against the site's address, else from its folder.
    const auto links = [this, &siteUrl](const std::string& path) {
        TExportLinks made;
        made.siteUrl = siteUrl;
        if (siteUrl.empty()) {
            made.toHtml = THtmlDirMapper::relativePath(TRunPlan::hostFolderOf(fHost, path),
                                                       fPlan->htmlFolder());
        }
        return made;
    };
    TListsSink::TOptions lists;
    lists.allFiles = fConfig.getAllFiles();
    lists.newFiles = fConfig.getNewFiles();
    lists.allHeader = fConfig.getAllHeader();
    lists.newHeader = fConfig.getNewHeader();
    lists.marker = fConfig.newFileMarker();
    lists.wordBreak = fConfig.getWordBreak();
    lists.summary = !fConfig.hasNoSummary();
    lists.allZip = fConfig.getAllFilesZip();
    if (!fConfig.getNewFiles().empty()) lists.newZip = fConfig.getNewFilesZip();
    fSinks.push_back(std::make_unique<TListsSink>(
        fHost, facts, std::move(lists), fConfig.getTextFileAreaFormat(), fConfig.getSummaryDef()));
    if (const std::string& path = fConfig.getCheckReport(); !path.empty()) {
        fSinks.push_back(std::make_unique<TCheckSink>(
            fHost, facts, path, fConfig.checkIgnore(), fPlan->listedFolders(), fArchives.get(),
            fConfig.getMultilineTag(),
            static_cast<size_t>(std::max(fConfig.getMultilineIndent(), 0L))));
    }
    if (const std::string& path = fConfig.getJsonFiles(); !path.empty()) {
        fSinks.push_back(std::make_unique<TJsonSink>(fHost, facts, path, links(path)));
    }
    if (const std::string& path = fConfig.getNewFeed(); !path.empty()) {
        std::string self;
        if (!siteUrl.empty()) {
            std::string link = THtmlDirMapper::relativePath(fPlan->htmlFolder(),
                                                            TRunPlan::hostFolderOf(fHost, path));
            appendPercentEncoded(link, fileNameOf(path));
            self = TExportText::absoluteLink(siteUrl, link);
        }
        fSinks.push_back(std::make_unique<TFeedSink>(fHost, facts, path, std::move(self),
                                                     fConfig.getFeedSize(), links(path)));
    }
    for (auto& extra : fExtraSinks) fSinks.push_back(std::move(extra));
    fExtraSinks.clear();
    if (fArchives && !fArchiveCachePath.empty()) {
        fSinks.push_back(
            std::make_unique<TArchiveCacheSink>(fHost, fArchiveCachePath, fArchives->cache()));
    }
    if (fHtml) {
        TSiteSink::TOptions site;
        site.folder = fConfig.getHtmlFilesDir();
        site.searchPage = fConfig.searchPage();
        site.marker = fConfig.newFileMarker();
        site.wordBreak = fConfig.getWordBreak();
        site.checkOnly = fConfig.checkOnly();
        site.archiveMembers = fConfig.archiveContents();
        const TSiteSink::TTemplates templates{fConfig.getHtmlFileAreaFormat(),
                                              fConfig.getHtmlAreaFormat(),
                                              fConfig.getHtmlSearchFormat()};
        auto sink = std::make_unique<TSiteSink>(fHost, facts, std::move(site), templates,
                                                *fPlan->tree(), *fAreas);
        fSite = sink.get();
        fSinks.push_back(std::move(sink));
    }
}

struct TRun::TAreaRead {
    TArea area;
    size_t index = 0;  // among the listed areas
    long level = 0;
    std::unique_ptr<TAreaFolder> folder;
    std::unique_ptr<TFileList> files;
    std::string drives;  // drive letters met without a mapping while it was read
    bool outOfMemory = false;
};

// The walk: every listed area, in list order, read once and handed to every sink; kept by all
// of them, or, when memory runs out, dropped from all of them. With more than one thread the
// areas are read on a pool of readers, at most one per reader ahead of the writer, and written
// strictly in list order, so every output and message is the same as with one.
void TRun::walk() {
    fCursor = std::make_unique<TArea>();
    fClaimed = 0;
    fAreas->locateFirstArea();
    TExportTexts texts;
    if (fThreads <= 1) {
        // One thread: the area is told before it is read, so its line counter follows it.
        TAreaRead read;
        while (claimArea(read)) {
            announceArea(read.area);
            readArea(read, &fReporter);
            writeArea(read, texts);
            read = TAreaRead();
        }
    } else {
        // The readers show no line counter: it would mix areas.
        TReadAhead<TAreaRead> readers(
            fThreads, size_t{fThreads}, [this](TAreaRead& read) { return claimArea(read); },
            [this](TAreaRead& read) { readArea(read, nullptr); });
        while (const std::unique_ptr<TAreaRead> read = readers.next()) {
            announceArea(read->area);
            writeArea(*read, texts);
        }
    }
    if (fReporter.progress()) fReporter.out() << '\r' << std::string(15, ' ') << '\n';
}

// The next listed area of the area list; false after the last one. The list hands each area
// as a change of the one before, so the walk keeps that one.
bool TRun::claimArea(TAreaRead& read) {
    while (fAreas->getArea(*fCursor, fConfig.getAddAreas())) {
        if (!TRunPlan::listed(fConfig, *fCursor, &read.level)) continue;
        read.area = *fCursor;
        read.index = fClaimed++;
        return true;
    }
    return false;
}

// Reads an area: its folder opened, its catalogue read and every file looked up. An area that
// does not fit into memory is marked, for the writer to leave out.
void TRun::readArea(TAreaRead& read, TReporter* progress) {
    try {
        if (fReadProbe) fReadProbe(read.index);
        read.folder = std::make_unique<TAreaFolder>(fHost, read.area.fPath);
        read.files = std::make_unique<TFileList>(
            *read.folder, read.area.fList, fConfig.getSkipLines(), fConfig.mustPurgeSize(),
            fPlan->facts().runTime, fConfig.getRecent(), read.area.fSortInfo,
            fConfig.getMultilineTag(), fConfig.getMultilineIndent(), progress, looksIntoArchives());
    } catch (const std::bad_alloc&) {
        read.files.reset();
        read.folder.reset();
        read.outOfMemory = true;
    }
    read.drives = fHost.takeDrivesMet();
}

void TRun::announceArea(const TArea& area) {
    std::string name = area.fName;
    if (name.size() < 16) name.resize(16, ' ');
    // On a terminal the line begins by overwriting the line counter of the last area.
    fReporter.out() << (fReporter.progress() ? "\rArea " : "Area ") << shownText(name) << " : "
                    << shownText(area.fInfo) << '\n';
}

// One area read: its warnings told and the area handed to every sink. An area that does not
// fit into memory is left out whole: every sink drops it (its sections are cut back, its page
// keeps the last run's, it has no summary or index row).
void TRun::writeArea(TAreaRead& read, TExportTexts& texts) {
    const TArea& area = read.area;
    // The drive letters the reading met are told with the area's warnings, as if read here.
    fHost.addDrivesMet(read.drives);
    TAreaInput input;
    input.index = read.index;
    input.level = read.level;
    input.area = &area;
    input.page = &fPlan->page(input.index);
    input.exportTexts = &texts;
    input.makeFolderLink = [this, &area] {
        return fConfig.getHtmlDirMapper().areaLink(fHost, area.fPath, fPlan->htmlFolder());
    };
    texts.reset();
    std::unique_ptr<TAreaInfo> row;
    bool kept = !read.outOfMemory;
    if (kept) {
        try {
            reportAreaWarnings(area, *read.folder, *read.files);
            // The area's archives, those the check report looks into too, share one limit
            // of bytes unpacked.
            if (fArchives) fArchives->beginArea();
            if (looksIntoArchives()) lookIntoArchives(*read.folder, *read.files, input);
            input.folder = read.folder.get();
            input.files = read.files.get();
            if (!read.files->empty()) {
                row = std::make_unique<TAreaInfo>(area, read.files->getCount(),
                                                  read.files->getSize(), *input.page);
                input.row = row.get();
            }
            for (const auto& sink : fSinks) sink->area(input);
        } catch (const std::bad_alloc&) {
            kept = false;
        }
    }
    if (!kept) {
        input.files = nullptr;
        input.folder = nullptr;
        input.row = nullptr;
        input.archives = nullptr;
        input.lookedInto = nullptr;
        row.reset();
        read.files.reset();
        read.folder.reset();
        for (const auto& sink : fSinks) sink->dropArea(input);
        fReporter.warning("Warning : area " + area.fName + " is left out: not enough memory");
        return;
    }
    for (const auto& sink : fSinks) sink->keepArea(input);
    if (row) {
        ++fAreasListed;
        fTotals.add(row->count(), row->size());
    }
}

// Whether the areas' archives are looked into (their member lists or descriptions are used).
bool TRun::looksIntoArchives() const {
    return fArchives && (fConfig.archiveContents() || fConfig.dizDescriptions());
}

// The archive cache lies beside the page record, or beside the all-files list without the
// HTML tree; never in or below an area folder, where it would be a file of the area, and where
// an uploader may put a cache of their own making (the run then reads every archive anew and
// says so). A check only reads it.
void TRun::openArchiveCache() {
    if (!fConfig.archiveContents() && !fConfig.dizDescriptions() &&
        fConfig.getCheckReport().empty()) {
        return;
    }
    fArchives =
        std::make_unique<TArchives>(fConfig.archiveContents() ? fConfig.archiveEntries() : 0);
    const std::string& list = fConfig.getAllFiles();
    const size_t separator = list.find_last_of("/\\");
    const std::string folder =
        fHtml ? fConfig.getHtmlFilesDir()
              : (separator == std::string::npos ? std::string() : list.substr(0, separator + 1));
    const std::string path = folder + std::string(TArchiveCache::kFileName);
    std::string hostFolder;
    std::string below;
    if (fHost.resolve(folder.empty() ? std::string(".") : folder, &hostFolder)) {
        if (const TLinkRule::TFolder* area = fHost.linkRule().holderOnDisk(hostFolder, &below)) {
            fReporter.out() << "Note : no archive cache: " << shownText(path)
                            << " would lie in the folder of area "
                            << shownText(fHost.linkRule().areaOf(*area))
                            << "; every archive is read\n";
            return;
        }
    }
    std::string text;
    std::string distrust;
    if (fHost.readOwnFile(path, &text, &distrust)) {
        fArchives->cache().parse(text);
    } else if (!distrust.empty()) {
        fReporter.out() << "Note : the archive cache is not used: " << shownText(distrust)
                        << "; anyone who can write there could forge it; every archive is "
                           "read\n";
    }
    if (!fConfig.checkOnly()) fArchiveCachePath = path;
}

// What the archives among the area's files hold: kept per entry for the sinks when archive
// contents are on, and the description of FILE_ID.DIZ given to a file line without one when
// DizDescriptions is on.
void TRun::lookIntoArchives(const TAreaFolder& folder, TFileList& files, TAreaInput& input) {
    const bool contents = fConfig.archiveContents();
    const bool diz = fConfig.dizDescriptions();
    fAreaArchives.assign(contents ? files.size() : 0, nullptr);
    fAreaLooked.assign(files.size(), nullptr);
    for (size_t at = 0; at < files.size(); ++at) {
        TArchiveKey key;
        if (!files.archiveKey(at, &key)) continue;
        const TFileEntry entry = files.entry(at);
        const bool wantDiz = diz && entry.desc().empty();
        if (!contents && !wantDiz) continue;
        const TArchiveContents* found = fArchives->contents(folder, entry.diskName(), &key);
        fAreaLooked[at] = found;
        if (found == nullptr || !found->archive) continue;
        if (contents) fAreaArchives[at] = found;
        if (wantDiz && !found->diz.empty()) {
            const std::vector<std::string> lines = TDizText::shape(found->diz);
            if (!lines.empty()) files.setDescription(at, TDizText::joined(lines));
        }
    }
    if (contents) input.archives = &fAreaArchives;
    input.lookedInto = &fAreaLooked;
}

// What a sysop should know about an area whose files could not all be listed.
void TRun::reportAreaWarnings(const TArea& area, const TAreaFolder& areaFolder,
                              const TFileList& files) {
    const std::string prefix = "Warning : area " + area.fName + ": ";
    reportUnmappedDrives();
    for (const THostFs::TRefusedLink& link : areaFolder.refusedLinks()) {
        fReporter.warning(prefix + link.link + " leads to " + link.target +
                          ", outside the folders of the listed areas; not followed");
    }
    // A folder that is there but cannot be read says so, with the system's reason, instead of
    // its catalogue being "not found".
    const bool unreadable = areaFolder.isOpen() && areaFolder.listingError() != 0;
    const bool folder = areaFolder.isOpen() && !unreadable;
    if (areaFolder.state() == TAreaFolder::TState::UNTRUSTED) {
        fReporter.warning(prefix + "its folder passes through the link " +
                          areaFolder.untrustedLink() + " inside the folder of area " +
                          areaFolder.untrustedArea() + "; not followed");
    } else if (unreadable) {
        fReporter.warning(prefix + "folder " + area.fPath + " cannot be read" +
                          reasonOf(areaFolder.listingError()));
    } else if (!folder) {
        fReporter.warning(prefix + "folder " + area.fPath + " not found");
    }
    // A catalogue inside a missing folder is missing too: the folder says it.
    const bool inFolder = area.fList.compare(0, area.fPath.size(), area.fPath) == 0;
    switch (files.readResult()) {
        case THostFs::TRead::MISSING:
            if (folder || !inFolder) {
                fReporter.warning(prefix + "catalogue " + area.fList + " not found");
            }
            break;
        case THostFs::TRead::UNREADABLE:
            if (folder || !inFolder) {
                fReporter.warning(prefix + "catalogue " + area.fList + " cannot be read" +
                                  reasonOf(files.readError()));
            }
            break;
        case THostFs::TRead::NOT_REGULAR:
            fReporter.warning(prefix + "catalogue " + area.fList + " is not a regular file");
            break;
        case THostFs::TRead::TOO_LARGE:
            fReporter.warning(prefix + "catalogue " + area.fList +
                              " is too large to be read (more than 256 MiB); the area is left out");
            break;
        default:
            break;
    }
    if (files.refusedNames() > 0) {
        fReporter.warning(prefix + std::to_string(files.refusedNames()) +
                          " catalogue names refused (a path, a drive or a control character in "
                          "the name); they are listed as not found");
    }
}

void TRun::reportUnmappedDrives() {
    for (const char letter : fHost.takeUnmappedDrives()) {
        fReporter.warning(std::string("Warning : drive ") + letter +
                          ": has no mapping in [DriveMapping]; its paths are read without the "
                          "drive letter");
    }
}

// What a run would have done: each output as the host sees it, the areas, files and pages, and
// how many pages a run would write and delete.
void TRun::printCheckSummary() {
    std::ostream& out = fReporter.out();
    const auto path = [this, &out](const char* what, const std::string& boardPath) {
        if (boardPath.empty()) return;
        out << "   " << what << shownText(fHost.absolutePath(fHost.outputHostPath(boardPath)))
            << '\n';
    };
    out << '\n' << "Check done, nothing was written:\n";
    path("All-files list  : ", fConfig.getAllFiles());
    path("New-files list  : ", fConfig.getNewFiles());
    if (fHtml || fHtmlToMake) {
        std::string folder = fHost.absolutePath(fHost.outputHostPath(
            fConfig.getHtmlFilesDir() + std::string(TPageManifest::kFileName)));
        folder.resize(folder.size() - TPageManifest::kFileName.size());
        out << "   HTML folder     : " << shownText(folder)
            << (fHtmlToMake ? " (missing: a run makes it)" : "") << '\n';
    }
    path("Atom feed       : ", fConfig.getNewFeed());
    path("JSON listing    : ", fConfig.getJsonFiles());
    path("Check report    : ", fConfig.getCheckReport());
    printConfinement(out);
    const size_t pages = fHtmlToMake ? fPlan->tree()->pageCount() : fSite ? fSite->pages() : 0;
    const size_t written = fHtmlToMake ? pages : fSite ? fSite->pagesWritten() : 0;
    out << "   Areas " << fAreasListed << ", files " << fTotals.count << ", pages " << pages
        << ": a run writes " << written << " and deletes " << (fSite ? fSite->pagesDeleted() : 0)
        << '\n';
}

void TRun::confined() {
    if (!fConfig.checkOnly()) {
        const bool confineReads = fConfinement.confineReads;
        fConfinement = TConfineRules();
        fConfinement.confineReads = confineReads;
    }
}

// Whether a run would be confined, and by which rules.
void TRun::printConfinement(std::ostream& out) const {
    out << "   Confined        : ";
    if (!fConfig.confine()) {
        out << "no (Confine = NO)\n";
        return;
    }
    const int abi = TConfinement::landlockAbi();
    if (abi == 0) {
        out << "by seccomp only: the kernel has no Landlock\n";
    } else {
        out << "by Landlock (version " << abi << ") and seccomp";
        if (!fConfinement.confineReads) out << "; what it reads is not (FollowLinks = YES)";
        out << '\n';
    }
    const std::string indent(21, ' ');
    const auto rules = [&](const char* what, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) out << indent << what << shownText(path) << '\n';
    };
    if (abi != 0) {
        rules("read   ", fConfinement.readFolders);
        rules("read   ", fConfinement.readFiles);
        rules("write  ", fConfinement.writeFolders);
        rules("write  ", fConfinement.writeFiles);
    }
}
