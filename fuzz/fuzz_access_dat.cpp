// ACCESS.DAT, the privilege table. The input is the whole file. After loading it, every level
// the table may name must read back through the lookups of an area walk: the text an area
// gets for its level (levelText) demands that very level again (accessLevel).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TFuzzInput.h"
#include "areas/TMaxSeverity.h"
#include "platform/TRecordReader.h"
#include "platform/TText.h"

namespace {

// The levels worth asking about: the edges, and the distinct 16-bit values of the file's
// first bytes, which include the levels of the class records.
std::vector<uint16_t> candidateLevels(std::string_view bytes) {
    std::vector<uint16_t> levels = {0, 1, 10, 65534, 65535};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at + 2 <= bytes.size() && at < 512; at += 2) {
        levels.push_back(readLe16(data + at));
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

std::string lowerCopy(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TMaxSeverity table;
    if (!table.loadAccessDat(bytes)) table.loadBuiltIn();

    for (const uint16_t level : candidateLevels(bytes)) {
        const std::string text = table.levelText(level);
        KAP_FUZZ_CHECK(!text.empty());
        KAP_FUZZ_CHECK(table.accessLevel(text) == level);
        const std::string name = table.severity2ascii(level);
        if (name.empty()) continue;
        // The other lookups with the names the file holds, as a sysop would write them.
        table.ascii2severity(name);
        table.topLevel(name);
        table.topLevel(lowerCopy(name));
        table.accessLevel(upperCopy(name) + "/1C");
        table.accessLevel("<=" + name + "/!J");
    }
    return 0;
}
