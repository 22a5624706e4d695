#include "driver/TFList.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unordered_map>
#include <vector>

#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "areas/TMaxSeverity.h"
#include "files/TFileList.h"
#include "output/TAreaInfo.h"
#include "output/TAtomFeed.h"
#include "output/TCheckReport.h"
#include "output/TExportText.h"
#include "output/TFileWriter.h"
#include "output/THtmlAreaWriter.h"
#include "output/TJsonListing.h"
#include "output/TSearchPage.h"
#include "output/TWriteArea.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TLinkRule.h"
#include "platform/TReport.h"
#include "platform/TText.h"

const std::string versionNumber = "0.30";
const std::string version = "Version " + versionNumber;
const std::string copywr = "Created with KAP Version " + versionNumber;

namespace {

// The folder of the output `boardPath` as an absolute host path ("/srv/bbs/lists").
std::string hostFolderOf(THostFs& host, std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("/\\");
    std::string folder(separator == std::string_view::npos ? std::string_view(".")
                                                           : boardPath.substr(0, separator + 1));
    if (folder == "/" || folder == "\\") return "/";
    std::string found;
    if (!host.resolve(folder, &found)) found = host.toHostPath(folder);
    return host.absolutePath(found);
}

// The folder above the folder `dir` (a board path, with or without its separator); "." for a
// folder of the current folder.
std::string parentOf(std::string_view dir) {
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.remove_suffix(1);
    const size_t separator = dir.find_last_of("\\/");
    if (separator == std::string_view::npos) return ".";
    return std::string(dir.substr(0, separator == 0 ? 1 : separator));
}

// The system's reason appended to a message (": Permission denied"); "" without one.
std::string reasonOf(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// The name part of the output `boardPath`.
std::string_view fileNameOf(std::string_view boardPath) {
    const size_t separator = boardPath.find_last_of("/\\");
    return separator == std::string_view::npos ? boardPath : boardPath.substr(separator + 1);
}

}  // namespace

void printExplanation() {
    std::cout
        << "Command line : KAP <parameters>\n"
           "\n"
           "Valid Parameters :\n"
           "  /B<size>    Wordbreak in comments at <size> (min. 20).\n"
           "  /C<cfile>   Filename of configuration file.\n"
           "  /D<days>    Recent <days> (default 7) files will be shown as new.\n"
           "  /KB         Displays the file sizes in KBytes.\n"
           "  /IA<path>   Path to ALLFILES information file to be placed at the top.\n"
           "  /LA<path>   Path to the ALL-listfile to be generated.\n"
           "  /IN<path>   Path to NEWFILES information file to be placed at the top.\n"
           "  /LN<path>   Path to the NEW-listfile to be generated.\n"
           "  /M<dir>     Directory where AREA.DAT of Maximus is located.\n"
           "  /NA         do not sort file areas by areaname.\n"
           "  /NS         If you don't want to get the summary at the end of the list\n"
           "  /PS         suppress Filesizes (at first position in desc area in FILES.BBS).\n"
           "  /Q          Quiet: nothing on standard output, warnings and errors still shown.\n"
           "  /T          Check only (also --check): read and look up everything as a run\n"
           "              does, report what a run would, write nothing. Run it after every\n"
           "              change to the configuration file.\n"
           "  /S<priv>    Top security level to be listed.\n"
           "  /X<path>    Path to the check report of the catalogues to be generated.\n"
           "  -h, --help  This help text.\n"
           "  --version   The version of KAP.\n"
           "\n";
}

TFList::TFList(THostFs& host, TReporter& reporter, const char* confpath)
    : fHost(host),
      fReporter(reporter),
      fConfig(host, confpath ? confpath : ""),
      fTextFormat(fConfig.getTextFileAreaFormat()),
      fSummaryFormat(fConfig.getSummaryDef()),
      fPageFormat(fConfig.getHtmlFileAreaFormat()),
      fIndexFormat(fConfig.getHtmlAreaFormat()),
      fSearchFormat(fConfig.getHtmlSearchFormat()),
      fAllfilesFile(host),
      fNewfilesFile(host),
      fFeedFile(host),
      fJsonFile(host),
      fSearchDataFile(host),
      fCheckFile(host) {}

TFList::~TFList() = default;

bool TFList::reportSettingsErrors() {
    for (const std::string& error : fConfig.errors()) fReporter.error(error);
    return !fConfig.errors().empty();
}

bool TFList::checkOnly() const { return fConfig.checkOnly(); }

// What a run would have done: each output as the host sees it, the areas, files and pages, and
// how many pages a run would write and delete.
void TFList::printCheckSummary() {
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
    const size_t pages = fHtmlToMake && fTree ? fTree->pageCount() : fPages;
    out << "   Areas " << (fAllareaList ? fAllareaList->size() : 0) << ", files "
        << (fAllareaList ? fAllareaList->getCount() : 0) << ", pages " << pages << ": a run writes "
        << (fHtmlToMake ? pages : fPagesWritten) << " and deletes " << fPagesDeleted << '\n';
}

void TFList::reportSettingsWarnings() {
    const std::vector<std::string>& warnings = fConfig.warnings();
    for (; fWarningsReported < warnings.size(); ++fWarningsReported) {
        fReporter.warning(warnings[fWarningsReported]);
    }
}

bool TFList::analyzeCmdLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!fConfig.treatCmdLine(argv[i])) {
            fReporter.error(std::string("Parameter in error : ") + argv[i]);
            return false;
        }
    }
    reportSettingsWarnings();
    return true;
}

bool TFList::newListOpen() const { return fNewfilesFile.isOpen() && fNewfilesFile.good(); }

int TFList::openFiles() {
    const std::string maxDir = fConfig.getMaxDir();
    fAreas = std::make_unique<TAreaList>(fHost, fConfig.privileges(), fReporter, maxDir,
                                         fConfig.isSorted(), fConfig.getAreas(),
                                         fConfig.getAddAreas(), fConfig.defaultSorting());
    if (!fAreas->tooLargeFile().empty()) {
        fReporter.error("Error : file " + fAreas->tooLargeFile() + " is too large");
        return EXIT_TOO_LARGE;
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
        return EXIT_NO_AREA;
    }
    // Lists of no area would replace good lists: a privilege that admits none is a mistake.
    size_t admitted = 0;
    TArea area;
    fAreas->locateFirstArea();
    while (admitted == 0 && fAreas->getArea(area, fConfig.getAddAreas())) {
        if (fConfig.privileges().accessLevel(area.fPriv) <= fConfig.getPriv()) ++admitted;
    }
    if (admitted == 0) {
        fReporter.error("Error : no area is at or below privilege " +
                        fConfig.privileges().levelText(static_cast<uint16_t>(fConfig.getPriv())) +
                        " (" + std::to_string(fAreas->size()) +
                        (fAreas->size() == 1 ? " area" : " areas") +
                        " defined); nothing was written");
        return EXIT_CONFIG;
    }
    if (fConfig.checkOnly()) {
        fHost.outputs().setDryRun(true);
        if (fConfig.builtInPrivileges()) {
            fReporter.out() << "Note : " << shownText(maxDir)
                            << " holds no ACCESS.DAT; the built-in privilege names are used\n";
        }
    }
    if (const int code = lockOutputFolders(); code != 0) return code;
    noteInputs();
    if (!openList(fAllfilesFile, fConfig.getAllFiles())) return EXIT_ALLFILES_OPEN;
    if (!fConfig.getNewFiles().empty() && !openList(fNewfilesFile, fConfig.getNewFiles())) {
        fAllfilesFile.abandon();
        return EXIT_NEWFILES_OPEN;
    }
    if (fHtml) {
        std::string record;
        if (fHost.readOwnFile(fConfig.getHtmlFilesDir() + std::string(TPageManifest::kFileName),
                              &record)) {
            fManifest.parse(record);
        }
    }

    fActualTime = fHost.runTime();
    std::tm local{};
    char buffer[20] = "";
    // A date that does not fit the 20 bytes (a year past 99999) leaves the text empty.
    if (!fHost.localTime(fActualTime, &local) ||
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y %R", &local) == 0) {
        buffer[0] = '\0';
    }
    fTimeString = buffer;

    fWriteArea = std::make_unique<TWriteArea>(
        fAllfilesFile, newListOpen() ? &fNewfilesFile : nullptr, fConfig.newFileMarker(),
        fConfig.areInKBytes(), fConfig.getWordBreak(), TWriteArea::STYLE_TEXT, fActualTime,
        fConfig.getRecent(), fTextFormat);

    writeListHead(fAllfilesFile, fConfig.getAllHeader());
    fAllareaList = std::make_unique<TAreaInfoList>(fSummaryFormat);
    if (newListOpen()) {
        writeListHead(fNewfilesFile, fConfig.getNewHeader());
        fNewareaList = std::make_unique<TAreaInfoList>(fSummaryFormat);
    }

    setRunParams(fTextFormat);
    setRunParams(fPageFormat);
    setRunParams(fIndexFormat);
    setRunParams(fSearchFormat);
    setRunParams(fSummaryFormat);
    openExports();
    return 0;
}

// The feed, the JSON listing, the search data and the check report. One that cannot be
// opened is reported and left out; the lists and the pages go on.
void TFList::openExports() {
    // The report is for the sysop, not for callers: like the pages, it need not be durable.
    if (const std::string& path = fConfig.getCheckReport(); !path.empty()) {
        const TOutputFile::OpenResult opened = fCheckFile.open(path, TOutputOptions());
        if (!outputOpened(path, opened, fCheckFile.error())) fCheck.reset();
    }
    if (const std::string& path = fConfig.getJsonFiles(); !path.empty()) {
        TOutputOptions options;
        options.durable = true;
        const TOutputFile::OpenResult opened = fJsonFile.open(path, options);
        if (outputOpened(path, opened, fJsonFile.error())) {
            fJsonFolder = hostFolderOf(fHost, path);
            fJson = std::make_unique<TJsonListing>(fJsonFile);
            fJson->writeHead(fConfig.getBbsName(), fActualTime);
        }
    }
    if (const std::string& path = fConfig.getNewFeed(); !path.empty()) {
        TOutputOptions options;
        options.durable = true;
        options.keepSame = true;  // an unchanged board leaves the feed's bytes and inode alone
        const TOutputFile::OpenResult opened = fFeedFile.open(path, options);
        if (outputOpened(path, opened, fFeedFile.error())) {
            fFeedFolder = hostFolderOf(fHost, path);
            std::string self;
            if (!fConfig.getSiteUrl().empty()) {
                std::string link = THtmlDirMapper::relativePath(fHtmlFolder, fFeedFolder);
                appendPercentEncoded(link, fileNameOf(path));
                self = TExportText::absoluteLink(fConfig.getSiteUrl(), link);
            }
            fFeed = std::make_unique<TAtomFeed>(fConfig.getBbsName(), self, fConfig.getFeedSize(),
                                                versionNumber);
        }
    }
    if (fHtml && fConfig.searchPage()) {
        const std::string page(TSearchData::kDataName);
        TOutputOptions options = pageOptions(page);
        options.volatileText = {};  // the data holds no run time
        const TOutputFile::OpenResult opened =
            fSearchDataFile.open(fConfig.getHtmlFilesDir() + page, options);
        if (pageOpened(page, opened, fSearchDataFile.error())) {
            fSearch = std::make_unique<TSearchData>(fSearchDataFile, fConfig.areInKBytes());
            fSearch->writeHead();
        }
    }
}

// The link of an area's folder in the feed or the listing: the pages' link, read against the
// site's address when SiteUrl is set, else made to lead from the output's own folder.
std::string TFList::exportLink(const std::string& folderLink, const std::string& ownFolder) const {
    if (!fConfig.getSiteUrl().empty()) {
        return TExportText::absoluteLink(fConfig.getSiteUrl(), folderLink);
    }
    return TExportText::rebaseLink(THtmlDirMapper::relativePath(ownFolder, fHtmlFolder),
                                   folderLink);
}

// One area in the feed, the listing and the search data, in one pass over its entries.
void TFList::writeExports(const TArea& area, const TFileList& files, const std::string& page) {
    if (!fFeed && !fJson && !fSearch) return;
    const std::string folderLink =
        fConfig.getHtmlDirMapper().areaLink(fHost, area.fPath, fHtmlFolder);
    if (fJson) {
        fJson->beginArea(area, fConfig.privileges().accessLevel(area.fPriv), files, page,
                         exportLink(folderLink, fJsonFolder));
    }
    if (fSearch) fSearch->beginArea();
    const bool feed = fFeed && files.getNewCount() > 0;
    const std::string feedBase = feed ? exportLink(folderLink, fFeedFolder) : std::string();
    for (const TFileEntry& entry : files) {
        const bool isNew = entry.isNewAt(fActualTime, fConfig.getRecent());
        if (fJson || fSearch) {
            fExportTexts.set(entry);
            if (fJson) fJson->addEntry(entry, fExportTexts, isNew);
            if (fSearch) fSearch->addEntry(entry, fExportTexts);
        }
        if (feed && isNew && fFeed->wants(entry.fileTime())) {
            TAtomFeed::TItem item;
            item.area = area.fName;
            item.name = entry.name();
            item.link = feedBase;
            appendPercentEncoded(item.link, entry.diskName());
            item.bytes = entry.size();
            item.size = std::to_string(TFileWriter::shownSize(entry.size(), fConfig.areInKBytes()));
            if (fConfig.areInKBytes()) item.size.push_back('K');
            item.time = entry.fileTime();
            item.description = entry.desc();
            fFeed->offer(std::move(item));
        }
    }
    if (fJson) fJson->endArea();
    if (fSearch) fSearch->endArea(area, page, folderLink);
}

// Ends the listing and writes the feed and the check report; each replaces its file only
// when whole.
void TFList::finishExports() {
    if (fCheck) {
        fCheck->write(fCheckFile, fConfig.getBbsName(), fTimeString);
        const TOutputFile::Outcome outcome = fCheckFile.commit();
        outputFinished(fConfig.getCheckReport(), outcome, fCheckFile.error());
    }
    if (fJson) {
        fJson->writeTail();
        const TOutputFile::Outcome outcome = fJsonFile.commit();
        outputFinished(fConfig.getJsonFiles(), outcome, fJsonFile.error());
    }
    if (fFeed) {
        fFeed->write(fFeedFile, fActualTime);
        const TOutputFile::Outcome outcome = fFeedFile.commit();
        outputFinished(fConfig.getNewFeed(), outcome, fFeedFile.error());
    }
}

// The search data and the search page, as part of the HTML tree.
void TFList::writeSearchPage() {
    if (fSearch) {
        fSearch->writeTail();
        const std::string page(TSearchData::kDataName);
        pageFinished(page, fSearchDataFile, fSearchDataFile.commit());
    }
    const std::string page(TSearchData::kPageName);
    TFormattedOutput& format = fSearchFormat;
    format.setParam(TFormattedOutput::SECTION_NAME, "Search");
    format.setParam(TFormattedOutput::SECTION_DESC, "Search the files of " + fConfig.getBbsName());
    format.setParam(TFormattedOutput::SECTION_COUNT,
                    static_cast<uint64_t>(fAllareaList->getCount()), false);
    format.setParam(TFormattedOutput::SECTION_SIZE, fAllareaList->getSize(), true);
    format.setRawParam(TFormattedOutput::BREADCRUMBS, fTree->breadcrumbs({}));
    TOutputFile out(fHost);
    const TOutputFile::OpenResult opened =
        out.open(fConfig.getHtmlFilesDir() + page, pageOptions(page));
    if (!pageOpened(page, opened, out.error())) return;
    TSearchData::writePage(out, format);
    pageFinished(page, out, out.commit());
}

// Every folder the run writes to is locked before anything is written there, in the order
// of the folders' identities, so that of two runs that share folders the later one stops at
// the first shared folder and never holds one that the earlier run still needs. A missing
// HTML folder is made first when its parent exists.
int TFList::lockOutputFolders() {
    std::vector<std::string> outputs = {fConfig.getAllFiles()};
    if (!fConfig.getNewFiles().empty()) outputs.push_back(fConfig.getNewFiles());
    if (!fConfig.getNewFeed().empty()) outputs.push_back(fConfig.getNewFeed());
    if (!fConfig.getJsonFiles().empty()) outputs.push_back(fConfig.getJsonFiles());
    if (!fConfig.getCheckReport().empty()) outputs.push_back(fConfig.getCheckReport());
    if (fConfig.getGenerateHtml() && fConfig.checkOnly()) {
        // A check makes no folder: one a run would make is noted for the summary.
        const std::string& dir = fConfig.getHtmlFilesDir();
        fHtml = fHost.isFolder(dir);
        if (fHtml) {
            outputs.push_back(dir + std::string(TPageManifest::kFileName));
        } else if (fHost.isWritableFolder(parentOf(dir))) {
            fHtmlToMake = true;
        } else {
            fReporter.error("Error : folder " + dir + " could not be created");
            fOtherFailed = true;
        }
    } else if (fConfig.getGenerateHtml()) {
        fHtml = fHost.makeFolder(fConfig.getHtmlFilesDir());
        if (fHtml) {
            outputs.push_back(fConfig.getHtmlFilesDir() + std::string(TPageManifest::kFileName));
        } else {
            const int error = errno;
            fReporter.error("Error : folder " + fConfig.getHtmlFilesDir() +
                            " could not be created" + reasonOf(error));
            fOtherFailed = true;
        }
    }
    std::string problem;
    switch (TOutputFile::lockFolders(fHost, outputs, &problem)) {
        case TOutputFile::BUSY:
            fReporter.error("Error : another run is writing " + problem);
            return EXIT_LOCKED;
        case TOutputFile::REFUSED:
            fReporter.error("Error : cannot lock " + problem);
            return EXIT_LOCKED;
        case TOutputFile::LOCKED:
            break;
    }
    return 0;
}

// The files read later in the run (information files, catalogues) are inputs from the start,
// so that no output replaces one of them.
// The page names of the HTML tree are decided here too, from the areas to be listed, and the
// check report learns which areas share a folder.
void TFList::noteInputs() {
    for (const std::string& info : {fConfig.getAllHeader(), fConfig.getNewHeader()}) {
        if (info.empty()) continue;
        fHost.noteInput(info);
        fHost.noteInputName(info);
    }
    // Every catalogue of the board, whatever its area's access and whether this run reads it,
    // by its identity and by its names: a list must not replace one, nor stand beside one
    // under the same name in another letter case.
    for (const std::string& catalogue : fAreas->allCatalogues()) {
        fHost.noteInput(catalogue);
        fHost.noteInputName(catalogue);
    }
    std::vector<std::string> listed;
    std::vector<std::string> listedFolders;
    if (!fConfig.getCheckReport().empty()) {
        fCheck = std::make_unique<TCheckReport>(fHost, fConfig.checkIgnore());
    }
    TArea area;
    fAreas->locateFirstArea();
    while (fAreas->getArea(area, fConfig.getAddAreas())) {
        if (fConfig.privileges().accessLevel(area.fPriv) <= fConfig.getPriv()) {
            listed.push_back(area.fName);
            listedFolders.push_back(area.fPath);
            if (fCheck) fCheck->expect(area);
        }
    }
    // Links in area folders may lead into the folders of the listed areas only; which folders
    // are trusted at all is decided here, once, before the first area is read.
    fHost.linkRule().configure(fConfig.followLinks(), fAreas->allFolders(), listedFolders);
    if (fHtml || fHtmlToMake) fTree = std::make_unique<THtmlTree>(listed);
    // The HTML folder is where the links of the pages start, and what SiteUrl names (the
    // setting ends in its separator, so its folder is itself).
    fHtmlFolder = hostFolderOf(fHost, fConfig.getHtmlFilesDir());
}

void TFList::reportRefused(const std::string& path, TOutputFile::OpenResult result) {
    switch (result) {
        case TOutputFile::IS_INPUT:
            fReporter.error("Error : file " + path + " is not written: this run reads it");
            break;
        case TOutputFile::IS_OUTPUT:
            fReporter.error("Error : file " + path +
                            " is not written: another output of this run has the same path");
            break;
        case TOutputFile::NOT_A_FILE:
            fReporter.error("Error : file " + path + " is not written: it is not a regular file");
            break;
        default:
            break;
    }
}

bool TFList::openList(TOutputFile& list, const std::string& path) {
    TOutputOptions options;
    options.durable = true;
    const TOutputFile::OpenResult result = list.open(path, options);
    if (result == TOutputFile::CANNOT_CREATE) {
        fReporter.error("Error : file " + path + " could not be opened" + reasonOf(list.error()));
    } else {
        reportRefused(path, result);
    }
    return result == TOutputFile::OPENED;
}

void TFList::writeListHead(std::ostream& list, const std::string& infoFile) {
    copyBoxinfo(list, infoFile);
    list << kEol << kEol << "Generated at : " << fTimeString << kEol << kEol << kEol;
}

void TFList::setRunParams(TFormattedOutput& format) {
    format.setParam(TFormattedOutput::CREATION_DATE, fTimeString);
    format.setParam(TFormattedOutput::BBS_NAME, fConfig.getBbsName());
    format.setParam(TFormattedOutput::COPYRIGHT, copywr);
}

// Copies an information file line by line. Every line feed ends a line, and the text after
// the last one is a line too, so a file that ends with a line feed gives one empty line more
// than it has lines; the file ends at its first ^Z.
void TFList::copyBoxinfo(std::ostream& filelist, const std::string& filename) {
    if (filename.empty()) return;
    std::string text;
    int error = 0;
    const THostFs::TRead read = fHost.readTextFile(filename, &text, THostFs::kMaxTextFile, &error);
    if (read == THostFs::TRead::MISSING) {
        fReporter.warning("Warning : file " + filename +
                          (error != 0 ? " cannot be read" + reasonOf(error) : " not found") +
                          "; it is left out");
    } else if (read == THostFs::TRead::UNREADABLE) {
        fReporter.warning("Warning : file " + filename + " cannot be read" + reasonOf(error) +
                          "; it is left out");
    } else if (read == THostFs::TRead::TOO_LARGE) {
        fReporter.warning("Warning : file " + filename +
                          " is too large to be read (more than 256 MiB); it is left out");
    }
    if (read == THostFs::TRead::NOT_REGULAR) {
        fReporter.warning("Warning : file " + filename + " is not a regular file; it is left out");
    }
    if (read != THostFs::TRead::OK) return;
    size_t start = 0;
    while (true) {
        const size_t lf = text.find('\n', start);
        std::string_view line(text.data() + start,
                              (lf == std::string::npos ? text.size() : lf) - start);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        filelist.write(line.data(), static_cast<std::streamsize>(line.size()));
        filelist << kEol;
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
}

void TFList::run() {
    TArea area;
    size_t index = 0;  // of the area among those listed
    fAreas->locateFirstArea();
    while (fAreas->getArea(area, fConfig.getAddAreas())) {
        // An access text that cannot be evaluated counts as the highest level.
        if (fConfig.privileges().accessLevel(area.fPriv) > fConfig.getPriv()) continue;
        const size_t listed = index++;

        std::string name = area.fName;
        if (name.size() < 16) name.resize(16, ' ');
        // On a terminal the line begins by overwriting the line counter of the last area.
        fReporter.out() << (fReporter.progress() ? "\rArea " : "Area ") << shownText(name) << " : "
                        << shownText(area.fInfo) << '\n';

        // An area that does not fit into memory is left out whole: its sections in the lists,
        // the feed, the JSON listing and the search data are cut back to where they began,
        // its page keeps the last run's, and it has no summary or index row.
        TAreaMark mark = markArea();
        TPendingArea pending;
        try {
            writeArea(area, listed, pending);
            if (fFeed) fFeed->keepArea();
        } catch (const std::bad_alloc&) {
            dropArea(mark, pending, fHtml ? fTree->areaPage(listed) : std::string());
            fReporter.warning("Warning : area " + area.fName + " is left out: not enough memory");
            continue;
        }
        keepArea(pending);
    }
    if (fReporter.progress()) fReporter.out() << '\r' << std::string(15, ' ') << '\n';

    writeSummary();
    createHtmlTree();

    fReporter.out() << "   Number of Files : " << fAllareaList->getCount() << '\n'
                    << "   Used Space      : " << fAllareaList->getSize() << '\n';
}

// One area: its catalogue read, its sections in the lists, its page and its summary rows. What
// must not stand unless the whole area does (its page, its rows) is left in `pending`.
void TFList::writeArea(const TArea& area, size_t index, TPendingArea& pending) {
    TAreaFolder folder(fHost, area.fPath);
    const TFileList files(folder, area.fList, fConfig.getSkipLines(), fConfig.mustPurgeSize(),
                          fActualTime, fConfig.getRecent(), area.fSortInfo,
                          fConfig.getMultilineTag(), fConfig.getMultilineIndent(), &fReporter);
    reportAreaWarnings(area, folder, files);
    if (fCheck) fCheck->check(index, area, files, folder);
    if (files.empty()) return;

    fWriteArea->writeArea(area, files);
    const std::string page = fHtml ? fTree->areaPage(index) : std::string();
    if (fHtml) writeHtmlPage(area, files, page, pending);
    writeExports(area, files, page);
    pending.allRow = std::make_unique<TAreaInfo>(area, files.getCount(), files.getSize(), page);
    if (fNewareaList && files.getNewCount() > 0) {
        pending.newRow = std::make_unique<TAreaInfo>(area, files.getNewCount(), files.getNewSize());
    }
    // Room for the rows now, so that keeping them cannot fail.
    fAllareaList->reserveOne();
    if (pending.newRow) fNewareaList->reserveOne();
}

// Where an area's outputs began, to cut it back when it must be left out.
TFList::TAreaMark TFList::markArea() {
    TAreaMark mark;
    mark.all = fAllfilesFile.mark();
    if (newListOpen()) mark.news = fNewfilesFile.mark();
    if (fJson) {
        mark.json = fJsonFile.mark();
        mark.jsonAreas = fJson->areas();
    }
    if (fSearch) {
        mark.search = fSearchDataFile.mark();
        mark.searchAreas = fSearch->areas();
    }
    return mark;
}

// The area at hand is left out of everything: the streams are cut back (an output that cannot
// be cut back fails), its page stays as the last run wrote it.
void TFList::dropArea(const TAreaMark& mark, TPendingArea& pending, const std::string& page) {
    const auto cut = [](TOutputFile& file, uint64_t at) {
        if (file.isOpen() && !file.rollBack(at)) file.setstate(std::ios::badbit);
    };
    cut(fAllfilesFile, mark.all);
    if (newListOpen()) cut(fNewfilesFile, mark.news);
    if (fJson) {
        cut(fJsonFile, mark.json);
        fJson->restoreAreas(mark.jsonAreas);
    }
    if (fSearch) {
        cut(fSearchDataFile, mark.search);
        fSearch->restoreAreas(mark.searchAreas);
    }
    if (fFeed) fFeed->dropArea();
    if (pending.page) pending.page->abandon();
    if (!page.empty()) fManifest.keptOld(page);
    pending = TPendingArea();
}

// The area at hand is whole: its page replaces the old one, its rows join the summaries.
void TFList::keepArea(TPendingArea& pending) {
    if (pending.page) {
        const std::string path = fConfig.getHtmlFilesDir() + pending.pageName;
        const TOutputFile::Outcome outcome = pending.page->publish();
        if (outcome == TOutputFile::REPLACED) ++fPagesWritten;
        if (outputFinished(path, outcome, pending.page->error())) {
            fManifest.written(pending.pageName, pending.record);
        } else {
            fManifest.keptOld(pending.pageName);
        }
    } else if (pending.keptPage) {
        fManifest.written(pending.pageName, pending.record);
    }
    if (pending.allRow) fAllareaList->add(std::move(*pending.allRow));
    if (pending.newRow) fNewareaList->add(std::move(*pending.newRow));
}

// What a sysop should know about an area whose files could not all be listed.
void TFList::reportAreaWarnings(const TArea& area, const TAreaFolder& areaFolder,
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

void TFList::reportUnmappedDrives() {
    for (const char letter : fHost.takeUnmappedDrives()) {
        fReporter.warning(std::string("Warning : drive ") + letter +
                          ": has no mapping in [DriveMapping]; its paths are read without the "
                          "drive letter");
    }
}

void TFList::writeSummary() {
    if (!fConfig.hasNoSummary()) {
        fAllareaList->write(fAllfilesFile, fConfig.areInKBytes());
        if (newListOpen()) fNewareaList->write(fNewfilesFile, fConfig.areInKBytes());
    }
    fAllfilesFile << kEol << copywr << kEol;
    if (newListOpen()) fNewfilesFile << kEol << copywr << kEol;
}

int TFList::finish() {
    int code = 0;
    // The lists are replaced as a pair: both are written out and synced first, and neither
    // replaces its old file unless both could be.
    const auto prepare = [this, &code](TOutputFile& list, const std::string& path, int failure) {
        if (!list.isOpen() || code != 0) return;
        if (list.prepare() == TOutputFile::FAILED) {
            fReporter.error("Error : file " + path + " could not be written" +
                            reasonOf(list.error()));
            code = failure;
        }
    };
    prepare(fAllfilesFile, fConfig.getAllFiles(), EXIT_ALLFILES_OPEN);
    prepare(fNewfilesFile, fConfig.getNewFiles(), EXIT_NEWFILES_OPEN);
    const auto publish = [this, &code](TOutputFile& list, const std::string& path, int failure) {
        if (code != 0 || !list.prepared()) return;
        if (list.publish() == TOutputFile::FAILED) {
            fReporter.error("Error : file " + path + " could not be written" +
                            reasonOf(list.error()));
            code = failure;
        }
    };
    publish(fAllfilesFile, fConfig.getAllFiles(), EXIT_ALLFILES_OPEN);
    publish(fNewfilesFile, fConfig.getNewFiles(), EXIT_NEWFILES_OPEN);
    // Whatever was not replaced goes.
    fAllfilesFile.abandon();
    fNewfilesFile.abandon();
    finishExports();
    if (code == 0 && fOtherFailed) code = EXIT_WRITE_FAILED;
    if (fTreeWritten) {
        finishHtmlFolder(code == 0 && fReporter.warnings() == 0);
        if (code == 0 && fOtherFailed) code = EXIT_WRITE_FAILED;
    }
    return code;
}

// Deletes the stale pages of a clean run (a page of the last run's record that this run did
// not write, while the file still has its recorded size and time), then writes the record.
// A run with a warning or a failure deletes nothing: a typo in MaxDir must not wipe the site.
void TFList::finishHtmlFolder(bool clean) {
    const std::vector<std::string> stale = fManifest.stale();
    size_t deleted = 0;
    for (const std::string& page : stale) {
        const TContentRecord* record = fManifest.previous(page);
        const std::string path = fConfig.getHtmlFilesDir() + page;
        if (!fHost.isRecordedFile(path, *record)) {
            fManifest.forget(page);
        } else if (clean && fConfig.checkOnly()) {
            ++deleted;  // a check only counts what a run would delete
        } else if (clean) {
            if (fHost.removeFile(path)) {
                fManifest.forget(page);
                ++deleted;
            }
        }
    }
    fPagesDeleted = deleted;
    if (deleted > 0 && !fConfig.checkOnly()) {
        fReporter.out() << "   Stale pages deleted : " << deleted << '\n';
    }
    const size_t kept = fManifest.stale().size();
    if (!clean && kept > 0) {
        fReporter.out() << "   Stale pages kept    : " << kept
                        << " (a run with warnings or errors deletes none)\n";
    }
    TOutputFile record(fHost);
    const std::string path = fConfig.getHtmlFilesDir() + std::string(TPageManifest::kFileName);
    TOutputOptions options;
    options.keepSame = true;  // written only when it changes
    const TOutputFile::OpenResult opened = record.open(path, options);
    if (!outputOpened(path, opened, record.error())) return;
    const std::string text = fManifest.text();
    record.write(text.data(), static_cast<std::streamsize>(text.size()));
    const TOutputFile::Outcome outcome = record.commit();
    outputFinished(path, outcome, record.error());
}

TOutputOptions TFList::pageOptions(const std::string& page) const {
    TOutputOptions options;
    options.recorded = true;
    options.volatileText = fTimeString;
    options.previous = fManifest.previous(page);
    return options;
}

// An output other than the lists that cannot be opened or finished is reported; the run
// goes on with the other outputs and ends with EXIT_WRITE_FAILED.
bool TFList::outputOpened(const std::string& path, TOutputFile::OpenResult result, int error) {
    if (result == TOutputFile::OPENED) return true;
    if (result == TOutputFile::CANNOT_CREATE) {
        fReporter.error("Error : file " + path + " could not be written" + reasonOf(error));
    } else {
        reportRefused(path, result);
    }
    fOtherFailed = true;
    return false;
}

bool TFList::outputFinished(const std::string& path, TOutputFile::Outcome outcome, int error) {
    if (outcome != TOutputFile::FAILED) return true;
    fReporter.error("Error : file " + path + " could not be written" + reasonOf(error));
    fOtherFailed = true;
    return false;
}

bool TFList::pageOpened(const std::string& page, TOutputFile::OpenResult result, int error) {
    ++fPages;
    if (outputOpened(fConfig.getHtmlFilesDir() + page, result, error)) return true;
    fManifest.keptOld(page);
    return false;
}

void TFList::pageFinished(const std::string& page, const TOutputFile& out,
                          TOutputFile::Outcome outcome) {
    if (outcome == TOutputFile::REPLACED) ++fPagesWritten;
    if (outputFinished(fConfig.getHtmlFilesDir() + page, outcome, out.error())) {
        fManifest.written(page, out.record());
    } else {
        fManifest.keptOld(page);
    }
}

// An area page whose inputs are those of the recorded page, while the file is still the
// recorded one, is not made again: most areas of a board do not change from one night to the
// next. A page made anew is written out but replaces the old one only when the whole area is
// kept (keepArea).
void TFList::writeHtmlPage(const TArea& area, const TFileList& files, const std::string& page,
                           TPendingArea& pending) {
    const std::string path = fConfig.getHtmlFilesDir() + page;
    TArea mapped = area;
    mapped.fPath = fConfig.getHtmlDirMapper().areaLink(fHost, area.fPath, fHtmlFolder);
    fPageFormat.setRawParam(TFormattedOutput::BREADCRUMBS,
                            fTree->breadcrumbs(THtmlTree::divisionsAbove(area.fName)));
    pending.pageName = page;
    auto out = std::make_unique<TOutputFile>(fHost);
    TWriteArea writer(*out, nullptr, fConfig.newFileMarker(), fConfig.areInKBytes(),
                      fConfig.getWordBreak(), TWriteArea::STYLE_HTML, fActualTime,
                      fConfig.getRecent(), fPageFormat);
    const uint64_t inputs = writer.fingerprint(mapped, files);
    const TContentRecord* previous = fManifest.previous(page);
    if (previous != nullptr && previous->inputs == inputs) {
        bool kept = false;
        const TOutputFile::OpenResult claimed =
            TOutputFile::claimKept(fHost, path, *previous, &kept);
        if (!pageOpened(page, claimed, 0)) return;
        if (kept) {
            pending.keptPage = true;
            pending.record = *previous;
            return;
        }
    }
    const TOutputFile::OpenResult opened = out->open(path, pageOptions(page));
    if (!pageOpened(page, opened, out->error())) return;
    writer.writeArea(mapped, files);
    const TOutputFile::Outcome outcome = out->prepare();
    pending.record = out->record();
    pending.record.inputs = inputs;
    if (outcome == TOutputFile::REPLACED) {
        pending.page = std::move(out);
    } else if (outputFinished(path, outcome, out->error())) {
        pending.keptPage = true;  // unchanged: the old file stays
    } else {
        fManifest.keptOld(page);
        pending.pageName.clear();
    }
}

void TFList::finishIndexPage(THtmlAreaWriter& writer, const std::string& page) {
    if (writer.openResult() != TOutputFile::OPENED) return;  // reported when it was opened
    pageFinished(page, writer.file(), writer.finish());
}

void TFList::createHtmlTree() {
    if (!fHtml) return;
    if (fReporter.progress()) {
        fReporter.out() << std::string(17, ' ') << '\n' << "Writing HTML Tree\n" << '\n';
    } else {
        fReporter.out() << "Writing HTML Tree\n";
    }
    const std::string page(THtmlTree::kTopPage);
    THtmlAreaWriter top(fHost, fConfig.getHtmlFilesDir() + page, "All Files",
                        "All Files of " + fConfig.getBbsName(), fIndexFormat, pageOptions(page));
    pageOpened(page, top.openResult(), top.file().error());
    createHtmlSubtree(*fAllareaList, top, "");
    finishIndexPage(top, page);
    if (fConfig.searchPage()) writeSearchPage();
    fTreeWritten = true;
}

// Writes the entries of one index page: the areas of this level, and one entry per division
// below it, each division getting its own page first. Divisions are formed from the areas of
// this page only, in the order of their first area.
void TFList::createHtmlSubtree(const TAreaInfoList& subTree, THtmlAreaWriter& writer,
                               const std::string& section, int depth) {
    writer.open(subTree.getCount(), subTree.getSize());
    std::vector<std::string_view> names;
    names.reserve(subTree.size());
    for (const TAreaInfo& row : subTree) names.push_back(row.name());
    for (const THtmlTree::TGroup& group : THtmlTree::group(names, section, depth)) {
        if (group.division.empty()) {
            const TAreaInfo& row = subTree[group.first];
            writer.writeEntry(row.name(), row.page(), fAreas->divisionDescription(row.name()),
                              static_cast<uint64_t>(row.count()),
                              TFileWriter::shownSize(row.size(), true));
            continue;
        }
        const std::string& division = group.division;
        const std::string desc = fAreas->divisionDescription(division);
        TAreaInfoList divisionRows(fSummaryFormat);
        for (const size_t row : group.rows) divisionRows.add(subTree[row]);
        const std::string& page = fTree->divisionPage(division);
        THtmlAreaWriter divisionWriter(fHost, fConfig.getHtmlFilesDir() + page, division, desc,
                                       fIndexFormat, pageOptions(page),
                                       fTree->breadcrumbs(THtmlTree::divisionsAbove(division)));
        pageOpened(page, divisionWriter.openResult(), divisionWriter.file().error());
        createHtmlSubtree(divisionRows, divisionWriter, division, depth + 1);
        writer.writeEntry(division, page, desc, static_cast<uint64_t>(divisionRows.getCount()),
                          divisionRows.getSize());
        finishIndexPage(divisionWriter, page);
    }
}
