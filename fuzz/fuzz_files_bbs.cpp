// FILES.BBS, an area's catalogue. The input is catalogue text followed by the settings of the
// reader and the writers (TFuzzInput.h). The catalogue is read against an area folder in the
// scratch folder that holds a few files (one of them new, one from before 1970, one empty),
// then written as the area's section of both text lists and as its HTML page.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "TFuzzInput.h"
#include "areas/TArea.h"
#include "config/TConfig.h"
#include "files/TFileList.h"
#include "output/TFormattedOutput.h"
#include "output/TWriteArea.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

std::string gAreaDir;

TFormattedOutput builtInTemplate(TConfig::Sections section, bool html) {
    TFormattedOutput format;
    for (const auto& line : TConfig::defaultLines(section)) {
        format.insert(line.key, std::string(line.line));
    }
    format.setHtmlEscaping(html);
    format.setUtf8Output(html);
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const TTempDir& dir = fuzzScratch();
    dir.writeSized("area/pkz204g.exe", 202574, 728524800);  // 1993
    dir.writeSized("area/list95.zip", 98304, 846979200);
    dir.writeSized("area/new.zip", 2049, 952200000);    // a day before the default run
    dir.writeSized("area/old.zip", 1024, -1000000000);  // 1938
    dir.write("area/empty.zip", "", 1);
    dir.writeSized("area/FILE_ID.DIZ", 12345, 900000000);
    dir.mkdir("area/docs.dir");
    dir.writeSized("secret.txt", 50, 952200000);  // outside the area folder
    gAreaDir = dir / "area/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const TCatalogueOptions options = splitCatalogueInput(text);
    const TAreaSort sort(options.sortKey == 1   ? TAreaSort::SortByFile
                         : options.sortKey == 2 ? TAreaSort::SortByDate
                                                : TAreaSort::NoSorting,
                         options.ascending ? TAreaSort::SortAscending : TAreaSort::SortDescending);
    const long indent = options.indent == 0xFFFF ? std::numeric_limits<int32_t>::max()
                                                 : static_cast<long>(options.indent);
    const time_t recent = static_cast<time_t>(options.recentDays) * 86400;
    THostFs host;  // every input a run of its own
    TAreaFolder folder(host, gAreaDir);
    const TFileList files =
        TFileList::fromText(text, &folder,
                            {options.skipLines, options.purgeSize, options.runTime, recent,
                             options.tagChar, indent, false},
                            sort);

    // The totals agree with the entries.
    int64_t count = 0;
    int64_t found = 0;
    uint64_t bytes = 0;
    for (const TFileEntry& entry : files) {
        if (entry.name().empty()) continue;
        ++count;
        found += entry.available();
        bytes += entry.size();
    }
    KAP_FUZZ_CHECK(count == files.getCount() && bytes == files.getSize());
    KAP_FUZZ_CHECK(files.getNewCount() <= found && files.getNewSize() <= bytes);
    // Only a file that was found can be the newest.
    KAP_FUZZ_CHECK((files.getNewestFile() != nullptr) == (found > 0));
    KAP_FUZZ_CHECK(files.getNewestFile() == nullptr || files.getNewestFile()->available());

    TArea area;
    area.fName = "UTIL.DOS";
    area.fPath = gAreaDir;
    area.fInfo = "DOS <utilities> & more";
    area.fPriv = "Normal";
    area.fSortInfo = sort;
    const std::string marker(1, options.marker);

    TFormattedOutput text437 = builtInTemplate(TConfig::TEXTFILEAREA_SECTION, false);
    std::ostringstream all, fresh;
    TWriteArea lists(all, &fresh, marker, options.inKBytes, options.wordBreak,
                     TWriteArea::STYLE_TEXT, text437);
    lists.writeArea(area, files);

    TFormattedOutput html = builtInTemplate(TConfig::HTMLFILEAREA_SECTION, true);
    std::ostringstream page;
    TWriteArea pageWriter(page, nullptr, marker, options.inKBytes, options.wordBreak,
                          TWriteArea::STYLE_HTML, html);
    pageWriter.writeArea(area, files);
    KAP_FUZZ_CHECK(all.good() && fresh.good() && page.good());
    return 0;
}
