// Reading catalogue lines: file lines with a description, continuation lines and comment
// lines, in memory, with every file missing from the (absent) area folder, so that the
// lookup costs only its refusal.
#include <benchmark/benchmark.h>

#include <string>

#include "files/TFileList.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"

namespace {

std::string catalogue(int files) {
    std::string text = "------------------------------\r\n  Utilities\r\n\r\n";
    for (int i = 0; i < files; ++i) {
        text += "FILE" + std::to_string(10000 + i) + ".ZIP  A useful utility for DOS, version " +
                std::to_string(i) + "\r\n";
        if (i % 5 == 0) text += std::string(31, ' ') + "with a second line of text\r\n";
    }
    return text;
}

void BM_CatalogueLines(benchmark::State& state) {
    const std::string text = catalogue(static_cast<int>(state.range(0)));
    THostFs host;
    for (auto _ : state) {
        TAreaFolder folder(host, "/nonexistent-bench-dir/");
        const TFileList list = TFileList::fromText(
            text, &folder, {0, false, 0, 7 * 86400, ' ', 31, false}, TAreaSort());
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CatalogueLines)->Arg(1000);

}  // namespace
