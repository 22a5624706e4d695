// The case-insensitive lookup of a catalogue name in its area folder: upper-case names over
// lower-case files, as boards copied from DOS have them, and the exact-case hit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TTempDir.h"
#include "platform/TAreaFolder.h"
#include "platform/THostFs.h"
#include "platform/TText.h"

namespace {

constexpr int kFiles = 1000;

struct TFolder {
    TTempDir dir;
    std::vector<std::string> upper;
    std::vector<std::string> lower;
    TFolder() {
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "file" + std::to_string(10000 + i) + ".zip";
            dir.writeSized("area/" + name, 1000, 946684800);
            lower.push_back(name);
            upper.push_back(upperCopy(name));
        }
    }
};

TFolder& folder() {
    static TFolder f;
    return f;
}

void lookup(benchmark::State& state, const std::vector<std::string>& names) {
    const std::string area = folder().dir.path() + "/AREA/";
    THostFs host;  // no listing read yet
    TAreaFolder opened(host, area);
    size_t i = 0;
    for (auto _ : state) {
        TFileStatus status;
        benchmark::DoNotOptimize(opened.fileStatus(names[i], &status));
        i = (i + 1) % names.size();
    }
}

void BM_FileInDirOtherCase(benchmark::State& state) { lookup(state, folder().upper); }
BENCHMARK(BM_FileInDirOtherCase);

void BM_FileInDirExactCase(benchmark::State& state) { lookup(state, folder().lower); }
BENCHMARK(BM_FileInDirExactCase);

}  // namespace
