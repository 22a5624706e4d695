// The archive reading of KAP with arbitrary bytes: libarchive's readers as KAP enables them,
// the limits on members and description, the cache text of what was read (written, read back
// and compared) and the shaping of the description into catalogue lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TFuzzInput.h"
#include "files/TArchiveCache.h"
#include "files/TDizText.h"
#include "platform/TArchiveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TArchiveContents contents;
    TArchiveReader::readMemory(bytes, 20, &contents);
    KAP_FUZZ_CHECK(contents.members.size() <= 20);
    KAP_FUZZ_CHECK(contents.count <= TArchiveReader::kMaxMembers);
    KAP_FUZZ_CHECK(contents.diz.size() <= TArchiveReader::kMaxDiz);

    TArchiveCache cache(20);
    cache.store(TArchiveKey{1, 2, size, 3, 4, 5}, contents);
    const std::string text = cache.text();
    TArchiveCache again(20);
    KAP_FUZZ_CHECK(again.parse(text));
    KAP_FUZZ_CHECK(again.text() == std::string(TArchiveCache::kFormat) + " entries=20\r\n");
    const TArchiveContents* back = again.find(TArchiveKey{1, 2, size, 3, 4, 5});
    KAP_FUZZ_CHECK(back != nullptr && back->diz == (contents.archive ? contents.diz : ""));
    KAP_FUZZ_CHECK(again.text() == text);

    // The bytes as a cache file and as a description.
    TArchiveCache other(20);
    other.parse(bytes);
    const std::vector<std::string> lines = TDizText::shape(bytes);
    KAP_FUZZ_CHECK(lines.size() <= TDizText::kLines);
    for (const std::string& line : lines) KAP_FUZZ_CHECK(line.size() <= TDizText::kWidth);
    TDizText::catalogueLines("NAME.ZIP", lines, '|', 31);
    return 0;
}
