/*
 * Hashes a byte stream in eight-byte words, so that the result depends on the bytes and not on how
 * they were cut into pieces. The masking layer holds back the end of each piece, swaps each found
 * volatile text for the mark and feeds the rest to the plain hash. Its finish must come last,
 * since it releases the bytes still held back.
 */
#include "platform/TContentHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kMultiplier1 = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4FULL;

uint64_t rotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// Must yield the same word as the byte-wise filling of fPending, or the hash would vary with the
// cuts; memcpy allows an unaligned address.
uint64_t loadLittleEndian(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// What stands for an occurrence of the volatile text: bytes no page holds.
constexpr std::string_view kMark("\0\x01KAP-TIME\x01\0", 12);

}  // namespace

void THash64::mixWord(uint64_t word) {
    fState ^= rotateLeft(word * kMultiplier1, 31) * kMultiplier2;
    fState = rotateLeft(fState, 27) * 5 + 0x52DCE729;
}

void THash64::update(std::string_view bytes) {
    fLength += bytes.size();
    size_t i = 0;
    // Completes a word left open by the last piece: after 3 bytes, a piece of 7 gives 5 here and
    // leaves 2 pending.
    while (fPendingBytes != 0 && i < bytes.size()) {
        fPending |= uint64_t{static_cast<unsigned char>(bytes[i++])} << (8 * fPendingBytes);
        if (++fPendingBytes == 8) {
            mixWord(fPending);
            fPending = 0;
            fPendingBytes = 0;
        }
    }
    for (; bytes.size() - i >= 8; i += 8) mixWord(loadLittleEndian(bytes.data() + i));
    for (; i < bytes.size(); ++i) {
        fPending |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * fPendingBytes++);
    }
}

uint64_t THash64::finish() const {
    // The length tells apart inputs whose pending bytes look alike, such as "a" and "a" followed
    // by a zero byte.
    uint64_t h = fState ^ rotateLeft(fPending * kMultiplier2, 29) ^ (fLength * kMultiplier1);
    // The final avalanche of MurmurHash3.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

TMaskedHash::TMaskedHash(std::string_view volatileText) : fVolatile(volatileText) {}

void TMaskedHash::update(std::string_view bytes) {
    if (fVolatile.empty()) {
        fHash.update(bytes);
        return;
    }
    // Occurrences may span two pieces: the kept tail of the last piece goes in front.
    std::string_view work = bytes;
    if (!fCarry.empty()) {
        fScratch.resize(fCarry.size() + bytes.size());
        std::memcpy(fScratch.data(), fCarry.data(), fCarry.size());
        if (!bytes.empty())
            std::memcpy(fScratch.data() + fCarry.size(), bytes.data(), bytes.size());
        work = std::string_view(fScratch.data(), fScratch.size());
    }
    size_t pos = 0;
    for (size_t at = work.find(fVolatile); at != std::string_view::npos;
         at = work.find(fVolatile, pos)) {
        fHash.update(work.substr(pos, at - pos));
        fHash.update(kMark);
        pos = at + fVolatile.size();
    }
    // Fewer bytes than the volatile text holds cannot hold an occurrence yet.
    const size_t keep = std::min(work.size() - pos, fVolatile.size() - 1);
    // With "12:30" masked, the piece "at 12" hashes "a" and keeps "t 12"; ":30" then completes the
    // occurrence. Bytes already masked lie before pos and are never kept.
    fHash.update(work.substr(pos, work.size() - pos - keep));
    const std::string tail(work.substr(work.size() - keep));
    fCarry = tail;
}

uint64_t TMaskedHash::finish() {
    fHash.update(fCarry);
    fCarry.clear();
    return fHash.finish();
}
