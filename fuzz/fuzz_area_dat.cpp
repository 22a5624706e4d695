// AREA.DAT, the area database of Maximus 2. The input is the whole file: the walk, getArea
// for every entry, and a second walk that must give the same entries. An area's privilege
// text must demand the level its record stores.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TDatabaseWalk.h"
#include "TFuzzInput.h"
#include "areas/TMaxAreaConfig_v2.h"
#include "areas/TMaxSeverity.h"
#include "platform/TRecordReader.h"

namespace {

// The built-in names, which name the levels the records store.
const TMaxSeverity& privileges() {
    static const TMaxSeverity table = [] {
        TMaxSeverity builtIn;
        builtIn.loadBuiltIn();
        return builtIn;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMaxAreaConfig_v2 reader{TAreaSort(), &privileges()};
    const bool valid = reader.parse(std::string(reinterpret_cast<const char*>(data), size));
    KAP_FUZZ_CHECK(valid == reader.check());
    const auto onArea = [&](const TWalkedEntry& entry, const TArea& area) {
        const size_t at = static_cast<size_t>(entry.offset) + TMaxAreaConfig_v2::PRIV;
        KAP_FUZZ_CHECK(at + 2 <= size);
        KAP_FUZZ_CHECK(privileges().accessLevel(area.fPriv) == readLe16(data + at));
    };
    const auto first = walkDatabase(reader, size, onArea);
    KAP_FUZZ_CHECK(valid || first.empty());
    KAP_FUZZ_CHECK(walkDatabase(reader, size, onArea) == first);
    return 0;
}
