// Rendering template lines: the list line of a text section and of an HTML page per file.
#include <benchmark/benchmark.h>

#include <streambuf>

#include "files/TFileEntry.h"
#include "output/TFormattedOutput.h"
#include "output/THtmlFileWriter.h"
#include "output/TTextFileWriter.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

// Counts the bytes written and keeps none, so that only the rendering is measured.
class TNullBuffer final : public std::streambuf {
  protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

const std::string kDesc =
    "ARJ 2.41a archiver by Robert Jung. Handles multiple volumes, recovery records and long "
    "path names\nthe second line of the uploader";

void BM_TextListLine(benchmark::State& state) {
    TFormattedOutput format;
    format.insert('L', "%bbbbbbbbbbb% %EEEEEEE% %GGGGGGG%%2% %D%");
    format.setParam(TFormattedOutput::ENTRY_NAME, std::string("ARJ241A.EXE"));
    format.setParam(TFormattedOutput::ENTRY_SIZE, uint64_t{240}, true);
    format.setParam(TFormattedOutput::ENTRY_DATE, std::string(" 1.02.93"));
    format.setParam(TFormattedOutput::ENTRY_NEWMARKER, std::string("*"));
    format.setParam(TFormattedOutput::ENTRY_DESC, std::string("ARJ 2.41a archiver by Robert"));
    TNullBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state) format.writeLine(out, false);
}
BENCHMARK(BM_TextListLine);

// A whole file entry through the text writer: parameters, word wrap at 45, two lines more.
void BM_TextFileEntry(benchmark::State& state) {
    TFormattedOutput format;
    format.insert('L', "%bbbbbbbbbbb% %EEEEEEE% %GGGGGGG%%2% %D%");
    TNullBuffer buffer;
    std::ostream out(&buffer);
    TTextFileWriter writer(&out, true, '*', 45, format);
    THostFs host;
    TAreaFolder missing(host, "/nonexistent-bench-dir");
    const TFileEntry named(missing, "ARJ241A.EXE", kDesc, TAreaSort());
    for (auto _ : state) writer.write(named, false);
}
BENCHMARK(BM_TextFileEntry);

// The same entry on an HTML page of the example templates, escaped and in UTF-8.
void BM_HtmlFileEntry(benchmark::State& state) {
    TFormattedOutput format;
    format.insert('L',
                  "<tr class=\"%3%\"><td class=\"f\"><a href=\"%5%%B%\">%B%</a></td><td "
                  "class=\"n\">%F%</td>");
    format.insert('L', "<td class=\"n\">%H%</td><td>%D%</td></tr>");
    format.setHtmlEscaping(true);
    format.setUtf8Output(true);
    format.setParam(TFormattedOutput::VERSATILE, std::string("../files/util/dos/"));
    TNullBuffer buffer;
    std::ostream out(&buffer);
    THtmlFileWriter writer(&out, true, '*', format);
    THostFs host;
    TAreaFolder missing(host, "/nonexistent-bench-dir");
    const TFileEntry named(missing, "ARJ241A.EXE", kDesc + " & <more> M\x81ller", TAreaSort());
    for (auto _ : state) writer.write(named, true);
}
BENCHMARK(BM_HtmlFileEntry);

}  // namespace
