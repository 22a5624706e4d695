#include "driver/TRunPlan.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "areas/TAreaList.h"
#include "config/TConfig.h"
#include "driver/TAreaWarnings.h"
#include "platform/TReadAhead.h"
#include "files/TArchives.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"
#include "platform/TReport.h"
#include "platform/TText.h"

namespace {

// Why the pages may not go to the HTML folder: it is MaxDir's folder, the folder of an area
// of the board (listed or not), or lies inside one, so that the pages and KAP's record files
// would lie among the board's own files, become downloads of an area and the check report's
// unlisted files. "" when it is a folder of its own (one that holds area folders is fine).
// Folders are compared as they lie on disk, so that a link or another letter case on the way
// hides none. The link rule must know the board's folders.
std::string htmlFolderProblem(THostFs& host, const TConfig& config) {
    if (!config.getGenerateHtml()) return {};
    const std::string& html = config.getHtmlFilesDir();
    // The HTML folder, or, when it is still to be made, the deepest folder of its path that
    // is there.
    std::string path = host.absolutePath(host.outputHostPath(html.empty() ? "." : html));
    bool exists = true;
    TFileStatus folder;
    while (!host.status(path, &folder) || !folder.directory) {
        exists = false;
        if (path == "/") return {};
        path = folderOfHost(path);
    }
    std::string what;
    TFileStatus maxDir;
    std::string below;
    const TLinkRule::TFolder* holder = nullptr;
    if (exists && host.status(config.getMaxDir().empty() ? "." : config.getMaxDir(), &maxDir) &&
        maxDir.directory && maxDir.device == folder.device && maxDir.inode == folder.inode) {
        what = "is the folder of MaxDir; the pages would lie among the board's own files";
    } else if ((holder = host.linkRule().holderOnDisk(path, &below)) != nullptr) {
        what = (exists && below.empty() ? "is the folder of area " : "lies inside the folder of area ") +
               host.linkRule().areaOf(*holder) + "; the pages would become its files";
    } else {
        return {};
    }
    const std::string shown = html.empty() ? "." : html;
    if (config.htmlFilesDirPlace().empty()) {
        return "Error : HtmlFilesDir is not set, and its default " + shown + " " + what +
               "; set HtmlFilesDir to a folder of their own (html\\) or GenerateHtml = NO";
    }
    return "Error : " + config.htmlFilesDirPlace() + ": HtmlFilesDir " + shown + " " + what;
}

}  // namespace

std::unique_ptr<TRunPlan> TRunPlan::make(THostFs& host, const TConfig& config, TReporter& reporter,
                                         std::string copyright, std::string version, int* code) {
    *code = 0;
    const std::string& maxDir = config.getMaxDir();
    auto areas = std::make_unique<TAreaList>(host, config.privileges(), reporter, maxDir,
                                             config.isSorted(), config.getAreas(),
                                             config.getAddAreas(), config.defaultSorting());
    if (!areas->tooLargeFile().empty()) {
        reporter.error("Error : file " + areas->tooLargeFile() + " is too large");
        *code = TOutputStatus::EXIT_TOO_LARGE;
        return nullptr;
    }
    if (areas->version() == 0) {
        reporter.warning("Warning : " + maxDir + " holds neither FAREA.DAT nor AREA.DAT");
    }
    reportUnmappedDrives(host, reporter);
    // Areas there, but the selection of [Areas] takes none: the sysop's selection, not the
    // board, is what to look at.
    // Without areas only MaxDir's folder can be a wrong place for the pages; the folders of
    // the areas are looked at once the link rule knows them.
    if (const std::string problem = areas->empty() ? htmlFolderProblem(host, config) : "";
        !problem.empty()) {
        reporter.error(problem);
        *code = TOutputStatus::EXIT_CONFIG;
        return nullptr;
    }
    if (areas->empty() && !areas->allFolders().empty() && !config.getAreas().empty() &&
        !config.areasPlace().empty()) {
        const size_t defined = areas->allFolders().size();
        reporter.error("Error : " + config.areasPlace() + ": [Areas] selects no area of the board (" +
                       std::to_string(defined) + (defined == 1 ? " area" : " areas") +
                       " defined); nothing was written");
        *code = TOutputStatus::EXIT_CONFIG;
        return nullptr;
    }
    if (areas->empty()) {
        reporter.error("Error : No file area specification found.");
        reporter.more("        None of the following reasons are fulfilled:");
        reporter.more("        - " + maxDir + "FAREA.DAT was found with defined file areas");
        reporter.more("        - " + maxDir + "AREA.DAT was found with defined file areas");
        reporter.more("        - the configuration file doesn't define file areas");
        *code = TOutputStatus::EXIT_NO_AREA;
        return nullptr;
    }
    std::unique_ptr<TRunPlan> plan(
        new TRunPlan(host, config, std::move(areas), std::move(copyright), std::move(version)));
    // Links in area folders may lead into the folders of the listed areas only.
    host.linkRule().configure(config.followLinks(), plan->fAreas->allFolders(),
                              plan->fListedFolders, plan->fThreads);
    if (const std::string problem = htmlFolderProblem(host, config); !problem.empty()) {
        reporter.error(problem);
        *code = TOutputStatus::EXIT_CONFIG;
        return nullptr;
    }
    // Lists of no area would replace good lists: a privilege that admits none is a mistake.
    if (plan->fListed.empty()) {
        const size_t defined = plan->fAreas->size();
        reporter.error("Error : no area is at or below privilege " +
                       config.privileges().levelText(static_cast<uint16_t>(config.getPriv())) +
                       " (" + std::to_string(defined) + (defined == 1 ? " area" : " areas") +
                       " defined); nothing was written");
        *code = TOutputStatus::EXIT_CONFIG;
        return nullptr;
    }
    if (plan->fCheckOnly) {
        host.outputs().setDryRun(true);
        if (config.builtInPrivileges()) {
            reporter.out() << "Note : " << shownText(maxDir)
                           << " holds no ACCESS.DAT; the built-in privilege names are used\n";
        }
    }
    return plan;
}

TRunPlan::TRunPlan(THostFs& host, const TConfig& config, std::unique_ptr<TAreaList> areas,
                   std::string copyright, std::string version)
    : fConfig(config), fAreas(std::move(areas)), fOutputs(config) {
    // The area list hands each area as a change of the one before: each listed one is kept.
    TArea area;
    long level = 0;
    fAreas->locateFirstArea();
    while (fAreas->getArea(area, config.getAddAreas())) {
        if (!listed(config, area, &level)) continue;
        fListed.push_back({area, level});
        fListedFolders.push_back(area.fPath);
    }

    fFacts.runTime = host.runTime();
    std::tm local{};
    char buffer[20] = "";
    // A date that does not fit the 20 bytes (a year past 99999) leaves the text empty.
    if (!host.localTime(fFacts.runTime, &local) ||
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y %R", &local) == 0) {
        buffer[0] = '\0';
    }
    fFacts.timeText = buffer;
    fFacts.bbsName = config.getBbsName();
    fFacts.copyright = std::move(copyright);
    fFacts.version = std::move(version);
    fFacts.inKBytes = config.areInKBytes();

    fArchiveContents = config.archiveContents();
    fDizDescriptions = config.dizDescriptions();
    fCheckReport = !config.getCheckReport().empty();
    fArchiveEntries = fArchiveContents ? config.archiveEntries() : 0;
    fFileList.skipLines = config.getSkipLines();
    fFileList.purgeSize = config.mustPurgeSize();
    fFileList.runTime = fFacts.runTime;
    fFileList.recent = config.getRecent();
    fFileList.tagChar = config.getMultilineTag();
    fFileList.indent = config.getMultilineIndent();
    fFileList.keepKeys = looksIntoArchives();
    fThreads = config.threads();
    if (fThreads == 0) fThreads = std::min(THostFs::processors(), TConfig::kMaxThreads);
    fCheckOnly = config.checkOnly();
    fConfines = config.confine();
}

TRunPlan::~TRunPlan() = default;

bool TRunPlan::listed(const TConfig& config, const TArea& area, long* level) {
    *level = config.privileges().accessLevel(area.fPriv);
    return *level <= config.getPriv();
}

// The files read later in the run (information files, catalogues) are inputs from the start,
// so that no output replaces one of them; which folders links may lead into is decided, once,
// before the first area is read.
void TRunPlan::settle(THostFs& host) {
    host.setReaders(fThreads);
    for (const std::string& info : {fConfig.getAllHeader(), fConfig.getNewHeader()}) {
        if (info.empty()) continue;
        TFileStatus status;
        host.noteInputFile(info, &status);
    }
    // Every catalogue of the board, whatever its area's access and whether this run reads it,
    // by its identity and by its names: a list must not replace one, nor stand beside one
    // under the same name in another letter case. Finding each one on disk may read its
    // folder: the readers share that work.
    // Their sizes tell the walk how to share the listed areas among the readers.
    const std::vector<std::string>& catalogues = fAreas->allCatalogues();
    std::vector<uint64_t> sizes(catalogues.size(), 0);
    forEachInParallel(catalogues.size(), fThreads, [&host, &catalogues, &sizes](size_t i) {
        TFileStatus status;
        if (host.noteInputFile(catalogues[i], &status)) sizes[i] = status.size;
    });
    std::unordered_map<std::string_view, uint64_t> sizeOf;
    sizeOf.reserve(catalogues.size());
    for (size_t i = 0; i < catalogues.size(); ++i) sizeOf.emplace(catalogues[i], sizes[i]);
    fCatalogueBytes.clear();
    fCatalogueBytes.reserve(fListed.size());
    for (const TListed& listed : fListed) {
        const auto known = sizeOf.find(listed.area.fList);
        fCatalogueBytes.push_back(known == sizeOf.end() ? 0 : known->second);
    }
    if (fOutputs.html() || fOutputs.htmlToMake()) {
        std::vector<std::string> names;
        names.reserve(fListed.size());
        for (const TListed& listed : fListed) names.push_back(listed.area.fName);
        fTree = std::make_unique<THtmlTree>(names);
    }
    // The setting ends in its separator, so its folder is itself.
    fHtmlFolder = hostFolderOf(host, fConfig.getHtmlFilesDir());
}

// The archive cache lies beside the page record, or beside the all-files list without the
// HTML tree; never in or below an area folder, where it would be a file of the area, and where
// an uploader may put a cache of their own making (the run then reads every archive anew and
// says so).
std::unique_ptr<TArchives> TRunPlan::openArchiveCache(THostFs& host, TReporter& reporter) {
    if (!readsArchives()) return nullptr;
    auto archives = std::make_unique<TArchives>(fArchiveEntries);
    const std::string& list = fConfig.getAllFiles();
    const size_t separator = list.find_last_of("/\\");
    const std::string folder =
        fOutputs.html()
            ? fConfig.getHtmlFilesDir()
            : (separator == std::string::npos ? std::string() : list.substr(0, separator + 1));
    const std::string path = folder + std::string(TArchiveCache::kFileName);
    std::string hostFolder;
    std::string below;
    if (host.resolve(folder.empty() ? std::string(".") : folder, &hostFolder)) {
        if (const TLinkRule::TFolder* area = host.linkRule().holderOnDisk(hostFolder, &below)) {
            reporter.out() << "Note : no archive cache: " << shownText(path)
                           << " would lie in the folder of area "
                           << shownText(host.linkRule().areaOf(*area))
                           << "; every archive is read\n";
            return archives;
        }
    }
    std::string text;
    std::string distrust;
    if (host.readOwnFile(path, &text, &distrust)) {
        archives->cache().parse(text);
    } else if (!distrust.empty()) {
        reporter.out() << "Note : the archive cache is not used: " << shownText(distrust)
                       << "; anyone who can write there could forge it; every archive is "
                          "read\n";
    }
    fOutputs.addArchiveCache(path);
    return archives;
}

std::string TRunPlan::folderLink(THostFs& host, const std::string& boardDir) const {
    return fConfig.getHtmlDirMapper().areaLink(host, boardDir, fHtmlFolder);
}

void TRunPlan::planConfinement(THostFs& host, TReporter& reporter) {
    fConfinement = TConfineRules();
    if (!fConfines) return;
    fConfinement.confineReads = !fConfig.followLinks();
    TLinkRule& rule = host.linkRule();
    std::unordered_set<std::string> added;
    std::vector<const TLinkRule::TFolder*> read;
    for (const TListed& listed : fListed) {
        const TLinkRule::TFolder& folder = rule.folder(listed.area.fPath);
        if (folder.found && folder.trusted) read.push_back(&folder);
        // A catalogue outside its area's folder is read by itself, found on disk now.
        const std::string& board = listed.area.fList;
        std::string catalogue;
        if (board.empty() || rule.holds(folder, host.toHostPath(board)) ||
            !host.resolve(board, &catalogue) || rule.holds(folder, catalogue)) {
            continue;
        }
        host.keepResolved(board, catalogue);
        if (added.insert(host.absolutePath(catalogue)).second) {
            fConfinement.readFiles.push_back(host.absolutePath(catalogue));
        }
    }
    // A rule holds for the folder's whole tree: a listed folder inside another needs none of
    // its own (on boards of nested areas most of them). In path order ('/' before any other
    // byte), a folder comes right after the folders that hold it.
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
    fOutputs.addWriteRules(host, reporter, &fConfinement);
}

void TRunPlan::confined() {
    if (fCheckOnly) return;
    const bool confineReads = fConfinement.confineReads;
    fConfinement = TConfineRules();
    fConfinement.confineReads = confineReads;
}

void TRunPlan::printConfinement(std::ostream& out) const {
    out << "   Confined        : ";
    if (!fConfines) {
        out << "no (Confine = NO)\n";
        return;
    }
    const int abi = TConfinement::landlockAbi();
    if (abi == 0) {
        out << "by seccomp only: the kernel has no Landlock\n";
        return;
    }
    out << "by Landlock (version " << abi << ") and seccomp";
    if (!fConfinement.confineReads) out << "; what it reads is not (FollowLinks = YES)";
    out << '\n';
    const std::string indent(21, ' ');
    const auto rules = [&](const char* what, const std::vector<std::string>& paths) {
        for (const std::string& path : paths) out << indent << what << shownText(path) << '\n';
    };
    rules("read   ", fConfinement.readFolders);
    rules("read   ", fConfinement.readFiles);
    rules("write  ", fConfinement.writeFolders);
    rules("write  ", fConfinement.writeFiles);
}

std::string TRunPlan::hostFolderOf(THostFs& host, std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("/\\");
    std::string folder(separator == std::string_view::npos ? std::string_view(".")
                                                           : boardPath.substr(0, separator + 1));
    if (folder == "/" || folder == "\\") return "/";
    std::string found;
    if (!host.resolve(folder, &found)) found = host.toHostPath(folder);
    return host.absolutePath(found);
}
