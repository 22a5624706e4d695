// Word wrapping of a description's first line at the example's word break (45) and at 60.
#include <benchmark/benchmark.h>

#include <string>

#include "output/TTextFileWriter.h"

namespace {

const std::string kLine =
    "ARJ 2.41a archiver by Robert Jung. Handles multiple volumes, recovery records, long path "
    "names, archive comments, self-extracting modules and garbled passwords";

void BM_WrapLine(benchmark::State& state) {
    const auto width = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        size_t pieces = 0;
        TTextFileWriter::wrapLine(kLine, width, [&](std::string_view piece) {
            benchmark::DoNotOptimize(piece.data());
            ++pieces;
        });
        benchmark::DoNotOptimize(pieces);
    }
}
BENCHMARK(BM_WrapLine)->Arg(45)->Arg(60);

}  // namespace
