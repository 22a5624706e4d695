// FAREA.DAT, the file-area database of Maximus 3. The input is the whole file: the walk,
// getArea for every entry, and a second walk that must give the same entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TDatabaseWalk.h"
#include "TFuzzInput.h"
#include "areas/TMaxAreaConfig_v3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMaxAreaConfig_v3 reader{TAreaSort()};
    const bool valid = reader.parse(std::string(reinterpret_cast<const char*>(data), size));
    KAP_FUZZ_CHECK(valid == reader.check());
    KAP_FUZZ_CHECK(reader.overrideSize() == 8 || reader.overrideSize() == 12);
    const auto onArea = [](const TWalkedEntry&, const TArea&) {};
    const auto first = walkDatabase(reader, size, onArea);
    KAP_FUZZ_CHECK(valid || first.empty());
    KAP_FUZZ_CHECK(walkDatabase(reader, size, onArea) == first);
    return 0;
}
