// The configuration file and the settings built from it. The input is the text of KAP.CFG,
// then command-line arguments after a NUL byte (each ended by a NUL), as TFuzzInput.h says.
//
// The settings are put to work on a small board in the scratch folder, which is the working
// directory: "MaxDir = max" finds FAREA.DAT and ACCESS.DAT there, "MaxDir = max2" an AREA.DAT.
// The area list is built with the input's selection and areas, each area's catalogue (a
// fixed text, so that a path in the input never makes the target read a large file) is
// written through the input's text, summary and HTML templates into memory. Nothing is
// written to disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TBoardBuilder.h"
#include "TBoardScript.h"
#include "TFuzzInput.h"
#include "areas/TArea.h"
#include "areas/TAreaList.h"
#include "areas/TMaxSeverity.h"
#include "config/TConfig.h"
#include "files/TFileList.h"
#include "output/TAreaInfo.h"
#include "output/THtmlAreaWriter.h"
#include "output/TWriteArea.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TReport.h"

namespace {

constexpr time_t kRunTime = 952265220;  // 05.03.2000 14:07 UTC
constexpr size_t kMaxArguments = 16;
constexpr int kMaxAreas = 64;

const char* const kBoard = R"(
access 0 Transient Transient Twit
access 30 Normal
access 40 Worthy
access 100 Sysop
access 65535 Hidden
division UTIL | Utilities
area UTIL.DOS | files/dos | DOS utilities | Normal
area UTIL.WIN | files/win | Windows <utilities> | Normal/1C
enddivision
area ARC | files/arc | Archivers & packers | Worthy
area SYSOP | files/sysop | Sysop only | Sysop
hidden PRIVATE | files/private | Private | Normal
file files/dos pkz204g.exe 202574 1993-02-01
file files/dos new.zip 2049 1d
file files/arc arj.exe 1025 1998-01-01
)";

const char* const kCatalogue =
    "; a comment line\r\n"
    "PKZ204G.EXE  PKZIP 2.04g archiver, the one everybody used on every board of the time\r\n"
    "                               and its continuation line\r\n"
    "NEW.ZIP      202574 bytes, uploaded <yesterday>\r\n"
    "ARJ.EXE      /b ARJ archiver & friends\r\n"
    "MISSING.ZIP\r\n";

bool layOut(const std::string& maxDir, const char* database) {
    TBoardBuilder board(fuzzScratch().path());
    std::string error;
    const std::string script = "maxdir " + maxDir + "\ndatabase " + database + "\n" + kBoard;
    return loadBoardScript(script, kRunTime, fuzzScratch().path(), board, &error) && board.build();
}

void setRunParams(TFormattedOutput& format, const TConfig& config) {
    format.setParam(TFormattedOutput::CREATION_DATE, std::string_view("05.03.2000 14:07"));
    format.setParam(TFormattedOutput::BBS_NAME, config.getBbsName());
    format.setParam(TFormattedOutput::COPYRIGHT, std::string_view("Created with KAP"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    if (!layOut("max", "farea") || !layOut("max2", "area") ||
        ::chdir(fuzzScratch().path().c_str()) != 0) {
        std::fprintf(stderr, "cannot lay out the scratch board\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t textEnd = input.find(kArgumentSeparator);
    // Every input starts from a clean host layer: no drive mapping, no listing of another run.
    THostFs host;
    TConfig config = TConfig::fromText(host, input.substr(0, textEnd));

    std::vector<std::string> arguments;
    for (size_t at = textEnd; at != std::string_view::npos && at + 1 < input.size() &&
                              arguments.size() < kMaxArguments;) {
        const size_t end = input.find(kArgumentSeparator, at + 1);
        arguments.emplace_back(input.substr(
            at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
        at = end;
    }
    for (std::string& argument : arguments) {
        if (!config.treatCmdLine(argument.data())) break;
    }

    std::ostringstream log;
    TReporter reporter(log, log);  // progress and warnings alike
    TAreaList areas(host, config.privileges(), reporter, config.getMaxDir(), config.isSorted(),
                    config.getAreas(), config.getAddAreas(), config.defaultSorting());

    // The run's renderers of the configured templates.
    TFormattedOutput text(config.getTextFileAreaFormat());
    TFormattedOutput pageFormat(config.getHtmlFileAreaFormat());
    TFormattedOutput index(config.getHtmlAreaFormat());
    TFormattedOutput summaryFormat(config.getSummaryDef());
    for (TFormattedOutput* format : {&text, &pageFormat, &index, &summaryFormat}) {
        setRunParams(*format, config);
    }
    std::ostringstream all, fresh, pages;
    TWriteArea lists(all, &fresh, config.newFileMarker(), config.areInKBytes(),
                     config.getWordBreak(), TWriteArea::STYLE_TEXT, text);
    TAreaInfoList summary(summaryFormat);

    TArea area;
    areas.locateFirstArea();
    for (int n = 0; n < kMaxAreas && areas.getArea(area, config.getAddAreas()); ++n) {
        if (config.privileges().accessLevel(area.fPriv) > config.getPriv()) continue;
        TAreaFolder folder(host, area.fPath);
        const TFileList files = TFileList::fromText(
            kCatalogue, &folder,
            {config.getSkipLines(), config.mustPurgeSize(), kRunTime, config.getRecent(),
             config.getMultilineTag(), config.getMultilineIndent(), false},
            area.fSortInfo);
        lists.writeArea(area, files);

        TArea mapped = area;
        mapped.fPath = config.getHtmlDirMapper().areaLink(host, area.fPath, "/kap/html");
        TWriteArea page(pages, nullptr, config.newFileMarker(), config.areInKBytes(),
                        config.getWordBreak(), TWriteArea::STYLE_HTML, pageFormat);
        page.writeArea(mapped, files);
        summary.add(TAreaInfo(area, files.getCount(), files.getSize()));

        // An index row of the area, as the HTML tree writes it (without a file).
        index.setParam(TFormattedOutput::ENTRY_NAME, area.fName);
        index.setParam(TFormattedOutput::VERSATILE, THtmlAreaWriter::pageName(area.fName));
        index.setParam(TFormattedOutput::ENTRY_DESC, areas.divisionDescription(area.fName));
        index.writeLine(pages, false);
        index.writeLine(pages, true);
    }
    summary.write(all, config.areInKBytes());
    index.writeTop(pages);
    index.writeTail(pages);
    return 0;
}
