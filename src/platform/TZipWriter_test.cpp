#include "platform/TZipWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "TTempDir.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// A list of `lines` lines, each a little different from the one before, as lists are.
std::string listOf(size_t lines) {
    std::string text;
    uint64_t seed = 7;
    for (size_t i = 0; i < lines; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text += "FILE" + std::to_string(i) + ".ZIP   " + std::to_string(seed % 100000) +
                "K 01.02.03  Description number " + std::to_string(seed >> 40) + "\r\n";
    }
    return text;
}

// The ZIP of `text`, made on `threads` threads.
std::string zipOf(const TTempDir& dir, const std::string& text, unsigned threads) {
    dir.write("LIST.TXT", text);
    const TFd file(::open((dir / "LIST.TXT").c_str(), O_RDONLY | O_CLOEXEC));
    std::ostringstream out;
    int error = 0;
    EXPECT_TRUE(TZipWriter::write(out, file, "LIST.TXT", 952265220, &error, threads));
    EXPECT_EQ(error, 0);
    return out.str();
}

// What the member of `zip` holds, inflated, with the CRC-32 and the sizes its data descriptor
// gives checked.
std::string memberOf(const std::string& zip) {
    const size_t nameLength = static_cast<unsigned char>(zip[26]) | zip[27] << 8;
    const size_t extraLength = static_cast<unsigned char>(zip[28]) | zip[29] << 8;
    const size_t data = 30 + nameLength + extraLength;
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(1 << 16, '\0');
    std::string text;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    stream.avail_in = static_cast<uInt>(zip.size() - data);
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(out.data(), out.size() - stream.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END);
    const size_t descriptor = data + stream.total_in;
    inflateEnd(&stream);
    EXPECT_EQ(le32(zip, descriptor), 0x08074B50U);
    EXPECT_EQ(le32(zip, descriptor + 4),
              crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    EXPECT_EQ(le32(zip, descriptor + 12), text.size());
    return text;
}

// The list is deflated in pieces on several threads: the ZIP holds the list whole, and its bytes
// are the same whatever the number of threads, for an empty list, one shorter than a piece,
// one of exactly a piece and one of many pieces.
TEST(TZipWriterTest, TheSameListGivesTheSameBytesOnAnyNumberOfThreads) {
    TTempDir dir;
    const std::string piece = std::string(TZipWriter::kChunk - 2, 'x') + "\r\n";
    for (const std::string& text : {std::string(), listOf(10), piece, listOf(40000)}) {
        SCOPED_TRACE(text.size());
        const std::string one = zipOf(dir, text, 1);
        EXPECT_EQ(memberOf(one), text);
        for (const unsigned threads : {2U, 3U, 8U}) EXPECT_EQ(zipOf(dir, text, threads), one);
    }
    // Many pieces pack about as one stream of the whole list would.
    const std::string text = listOf(40000);
    ASSERT_GT(text.size(), 8 * TZipWriter::kChunk);
    uLongf whole = compressBound(static_cast<uLong>(text.size()));
    std::string packed(whole, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &whole,
                        reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), TZipWriter::kLevel),
              Z_OK);
    EXPECT_LT(static_cast<double>(zipOf(dir, text, 4).size()), 1.01 * static_cast<double>(whole));
}

}  // namespace
