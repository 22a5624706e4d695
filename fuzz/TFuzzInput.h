// What the fuzz targets and the seed generator share: the input layouts that are not a board
// file as it stands, the scratch folder a target may use, and the check that ends a run when
// a promise of the code does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "TTempDir.h"
#include "platform/TRecordReader.h"

// Reports a broken promise and aborts, so that libFuzzer keeps the input as a crash.
#define KAP_FUZZ_CHECK(condition)                                                              \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// The scratch folder of this process: created on first use, removed when the process ends.
// Targets that need files make it their working directory, so that relative board paths in
// an input name nothing of the repository or of a board.
inline const TTempDir& fuzzScratch() {
    static const TTempDir dir;
    return dir;
}

// The settings of the FILES.BBS target, kept in the last kCatalogueOptionsSize bytes of an
// input; a shorter input is catalogue text only, read with the defaults.
//
//   offset width  meaning
//    0     1     bit 0 purge sizes, bits 1-2 sort key (0 none, 1 file, 2 date, 3 none),
//                bit 3 ascending, bit 4 sizes in kilobytes
//    1     1     multi-line tag character
//    2     1     new-file marker character
//    3     1     (not read)
//    4     2     multi-line indent (0xFFFF: the largest value the configuration allows)
//    6     2     lines skipped at the top
//    8     2     word break of the text list
//   10     2     (not read)
//   12     8     run time (its sign bit cleared: SOURCE_DATE_EPOCH holds digits only)
//   20     4     days up to which a file is new (at most 2^31 - 1)
struct TCatalogueOptions {
    bool purgeSize = false;
    uint8_t sortKey = 0;
    bool ascending = false;
    bool inKBytes = true;
    char tagChar = ' ';
    char marker = '*';
    uint16_t indent = 31;
    uint16_t skipLines = 0;
    uint16_t wordBreak = 45;
    int64_t runTime = 952265220;  // 05.03.2000 14:07 UTC
    uint32_t recentDays = 7;
};

inline constexpr size_t kCatalogueOptionsSize = 24;

// Splits an input into catalogue text and settings.
inline TCatalogueOptions splitCatalogueInput(std::string_view& input) {
    TCatalogueOptions options;
    if (input.size() < kCatalogueOptionsSize) return options;
    const auto* tail =
        reinterpret_cast<const uint8_t*>(input.data() + input.size() - kCatalogueOptionsSize);
    input.remove_suffix(kCatalogueOptionsSize);
    options.purgeSize = (tail[0] & 1) != 0;
    options.sortKey = static_cast<uint8_t>((tail[0] >> 1) & 3);
    options.ascending = (tail[0] & 8) != 0;
    options.inKBytes = (tail[0] & 16) != 0;
    options.tagChar = static_cast<char>(tail[1]);
    options.marker = static_cast<char>(tail[2]);
    options.indent = readLe16(tail + 4);
    options.skipLines = readLe16(tail + 6);
    options.wordBreak = readLe16(tail + 8);
    const uint64_t time = readLe32(tail + 12) | (uint64_t{readLe32(tail + 16)} << 32);
    options.runTime = static_cast<int64_t>(time & 0x7FFFFFFFFFFFFFFFull);
    options.recentDays = readLe32(tail + 20) & 0x7FFFFFFFu;
    return options;
}

// The bytes of `options` as splitCatalogueInput reads them.
inline std::string catalogueOptionBytes(const TCatalogueOptions& options) {
    std::string bytes(kCatalogueOptionsSize, '\0');
    auto put = [&bytes](size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0,
        (options.purgeSize ? 1u : 0u) | (options.sortKey & 3u) << 1 |
            (options.ascending ? 8u : 0u) | (options.inKBytes ? 16u : 0u),
        1);
    put(1, static_cast<uint8_t>(options.tagChar), 1);
    put(2, static_cast<uint8_t>(options.marker), 1);
    put(4, options.indent, 2);
    put(6, options.skipLines, 2);
    put(8, options.wordBreak, 2);
    put(12, static_cast<uint64_t>(options.runTime), 8);
    put(20, options.recentDays, 4);
    return bytes;
}

// The configuration target's input: the configuration text up to the first NUL byte, then
// command-line arguments, each ended by a NUL.
inline constexpr char kArgumentSeparator = '\0';
