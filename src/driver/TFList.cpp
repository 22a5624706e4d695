#include "driver/TFList.h"

#include <iostream>
#include <vector>

#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "areas/TMaxSeverity.h"
#include "files/TFileList.h"
#include "output/TAreaInfo.h"
#include "output/THtmlAreaWriter.h"
#include "output/TWriteArea.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

const std::string version = "Version 0.30";
const std::string copywr = "Created with KAP Version 0.30";

namespace {

// Division pages nest as deep as area names have dots. Below this depth the remaining
// areas are listed on the page itself, so that a hostile name cannot exhaust the stack.
constexpr int kMaxDivisionDepth = 64;

}  // namespace

void printExplanation() {
    std::cout << "Command line : KAP <parameters>\n"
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
                 "  /PS         supress Filesizes (at first position in desc area in FILES.BBS).\n"
                 "  /S<priv>    Top security level to be listed.\n"
                 "\n";
}

TFList::TFList(const char* confpath) : fConfig(confpath ? confpath : "") {}

TFList::~TFList() = default;

bool TFList::analyzeCmdLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!fConfig.treatCmdLine(argv[i])) {
            std::cout << "Parameter in error : " << argv[i] << '\n';
            return false;
        }
    }
    return true;
}

bool TFList::newListOpen() const { return fNewfilesFile.is_open() && fNewfilesFile.good(); }

int TFList::openFiles() {
    THostFs::openOutput(fConfig.getAllFiles(), fAllfilesFile);
    if (!fConfig.getNewFiles().empty()) THostFs::openOutput(fConfig.getNewFiles(), fNewfilesFile);

    const std::string maxDir = fConfig.getMaxDir();
    fAreas = std::make_unique<TAreaList>(maxDir, fConfig.isSorted(), fConfig.getAreas(),
                                         fConfig.getAddAreas(), fConfig.defaultSorting());
    if (fAreas->empty()) {
        std::cout << "Error : No file area specification found.\n"
                  << "        None of the following reasons are fulfiled:\n"
                  << "        - " << maxDir << "FAREA.DAT was found with defined file areas\n"
                  << "        - " << maxDir << "AREA.DAT was found with defined file areas\n"
                  << "        - the configuration file don't define file areas\n";
        return EXIT_NO_AREA;
    }
    if (!fAllfilesFile.is_open() || !fAllfilesFile.good()) {
        std::cout << "Error : file " << fConfig.getAllFiles() << " could not be opended\n";
        return EXIT_ALLFILES_OPEN;
    }
    if (!fConfig.getNewFiles().empty() && !newListOpen()) {
        std::cout << "Error : file " << fConfig.getNewFiles() << " could not be opended\n";
        return EXIT_NEWFILES_OPEN;
    }

    fActualTime = THostFs::runTime();
    std::tm local{};
    char buffer[20] = "";
    // A date that does not fit the 20 bytes (a year past 99999) leaves the text empty.
    if (!THostFs::localTime(fActualTime, &local) ||
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y %R", &local) == 0) {
        buffer[0] = '\0';
    }
    fTimeString = buffer;

    fWriteArea = std::make_unique<TWriteArea>(
        fAllfilesFile, newListOpen() ? &fNewfilesFile : nullptr, fConfig.newFileMarker(),
        fConfig.areInKBytes(), fConfig.getWordBreak(), TWriteArea::STYLE_TEXT, fActualTime,
        fConfig.getRecent(), fConfig.getTextFileAreaFormat());

    writeListHead(fAllfilesFile, fConfig.getAllHeader());
    fAllareaList = std::make_unique<TAreaInfoList>(fConfig.getSummaryDef());
    if (newListOpen()) {
        writeListHead(fNewfilesFile, fConfig.getNewHeader());
        fNewareaList = std::make_unique<TAreaInfoList>(fConfig.getSummaryDef());
    }

    setRunParams(fConfig.getTextFileAreaFormat());
    setRunParams(fConfig.getHtmlFileAreaFormat());
    setRunParams(fConfig.getHtmlAreaFormat());
    setRunParams(fConfig.getSummaryDef());
    return 0;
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
    if (!THostFs::readTextFile(filename, &text)) return;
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
    fAreas->locateFirstArea();
    while (fAreas->getArea(area, fConfig.getAddAreas())) {
        // An access text that cannot be evaluated counts as the highest level.
        if (TMaxSeverity::accessLevel(area.fPriv) > fConfig.getPriv()) continue;

        std::string name = area.fName;
        if (name.size() < 16) name.resize(16, ' ');
        std::cout << "\rArea " << name << " : " << area.fInfo << '\n';

        const TFileList files(area.fPath, area.fList, fConfig.getSkipLines(),
                              fConfig.mustPurgeSize(), fActualTime, fConfig.getRecent(),
                              area.fSortInfo, fConfig.getMultilineTag(),
                              fConfig.getMultilineIndent());
        if (files.empty()) continue;

        fWriteArea->writeArea(area, files);
        if (fConfig.getGenerateHtml()) writeHtmlPage(area, files);
        fAllareaList->add(TAreaInfo(area, files.getCount(), files.getSize()));
        if (fNewareaList && files.getNewCount() > 0) {
            fNewareaList->add(TAreaInfo(area, files.getNewCount(), files.getNewSize()));
        }
    }
    std::cout << '\r' << std::string(15, ' ') << '\n';

    writeSummary();
    createHtmlTree();

    std::cout << "   Number of Files : " << fAllareaList->getCount() << '\n'
              << "   Used Space      : " << fAllareaList->getSize() << '\n';
}

void TFList::writeSummary() {
    if (!fConfig.hasNoSummary()) {
        fAllareaList->write(fAllfilesFile, fConfig.areInKBytes());
        if (newListOpen()) fNewareaList->write(fNewfilesFile, fConfig.areInKBytes());
    }
    fAllfilesFile << kEol << copywr << kEol;
    if (newListOpen()) fNewfilesFile << kEol << copywr << kEol;
}

int TFList::closeFiles() {
    int result = 0;
    const auto close = [&result](TOutputFile& list, const std::string& path) {
        if (!list.is_open()) return;
        bool written = list.good();
        list.close();
        written = written && !list.fail();
        if (!written) {
            std::cout << "Error : file " << path << " could not be written\n";
            result = EXIT_WRITE_FAILED;
        }
    };
    close(fAllfilesFile, fConfig.getAllFiles());
    close(fNewfilesFile, fConfig.getNewFiles());
    return result;
}

std::string TFList::htmlPagePath(const std::string& name) const {
    return fConfig.getHtmlFilesDir() + THtmlAreaWriter::pageName(name) + ".html";
}

void TFList::writeHtmlPage(const TArea& area, const TFileList& files) {
    TOutputFile page;
    if (!THostFs::openOutput(htmlPagePath(area.fName), page)) return;
    TArea mapped = area;
    fConfig.getHtmlDirMapper().mapPath(area.fPath, mapped.fPath);
    TWriteArea writer(page, nullptr, fConfig.newFileMarker(), fConfig.areInKBytes(),
                      fConfig.getWordBreak(), TWriteArea::STYLE_HTML, fActualTime,
                      fConfig.getRecent(), fConfig.getHtmlFileAreaFormat());
    writer.writeArea(mapped, files);
}

void TFList::createHtmlTree() {
    if (!fConfig.getGenerateHtml()) return;
    std::cout << std::string(17, ' ') << '\n' << "Writing HTML Tree\n" << '\n';
    THtmlAreaWriter top(fConfig.getHtmlFilesDir() + "allfiles.html", "All Files",
                        "All Files of " + fConfig.getBbsName(), fConfig.getHtmlAreaFormat());
    createHtmlSubtree(*fAllareaList, top, "");
}

// Writes the entries of one index page: the areas of this level, and one entry per division
// below it, each division getting its own page first. Divisions are formed from the areas of
// this page only, in the order of their first area.
void TFList::createHtmlSubtree(TAreaInfoList& subTree, THtmlAreaWriter& writer,
                               const std::string& section, int depth) {
    std::vector<bool> handled(subTree.size(), false);
    writer.open(subTree.getCount(), subTree.getSize());
    for (size_t i = 0; i < subTree.size(); ++i) {
        if (handled[i]) continue;
        const std::string& name = subTree[i].name();
        const size_t start = section.size() + 1;
        const size_t dot = (depth >= kMaxDivisionDepth || start > name.size())
                               ? std::string::npos
                               : name.find('.', start);
        if (dot == std::string::npos) {
            writer.writeEntry(
                name, THtmlAreaWriter::pageName(name) + ".html", fAreas->divisionDescription(name),
                static_cast<uint64_t>(subTree[i].count()), (subTree[i].size() + 1023) / 1024);
            handled[i] = true;
            continue;
        }
        const std::string division = name.substr(0, dot);
        const std::string desc = fAreas->divisionDescription(division);
        TAreaInfoList divisionRows(fConfig.getSummaryDef());
        const std::string prefix = division + ".";
        for (size_t j = i; j < subTree.size(); ++j) {
            if (subTree[j].name().compare(0, prefix.size(), prefix) == 0) {
                divisionRows.add(subTree[j]);
                handled[j] = true;
            }
        }
        auto divisionWriter = std::make_unique<THtmlAreaWriter>(htmlPagePath(division), division,
                                                                desc, fConfig.getHtmlAreaFormat());
        createHtmlSubtree(divisionRows, *divisionWriter, division, depth + 1);
        writer.writeEntry(division, THtmlAreaWriter::pageName(division) + ".html", desc,
                          static_cast<uint64_t>(divisionRows.getCount()), divisionRows.getSize());
    }
}
