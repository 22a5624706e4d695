/*
 * Computes a name-based UUID by hashing the namespace bytes followed by the name, then formatting
 * the first 16 digest bytes as text. The hash carries five state words from block to block, so
 * blocks must go through in order. Nothing is kept between calls: equal inputs give equal ids.
 */
#include "platform/TNameUuid.h"

#include <cstring>

namespace {

// `bits` must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotate(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void sha1Block(uint32_t state[5], const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        // Words are read high byte first, whatever the byte order of the machine.
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
               uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f = 0;
        uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // Computed before the shuffle below, which overwrites the old `a` and `e` it needs.
        const uint32_t next = rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotate(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

std::array<uint8_t, 20> TNameUuid::sha1(std::string_view data) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    size_t at = 0;
    for (; data.size() - at >= 64; at += 64) {
        sha1Block(state, reinterpret_cast<const uint8_t*>(data.data() + at));
    }
    // The last block(s): the rest, a 1 bit, zeros, and the length in bits.
    uint8_t tail[128] = {};
    const size_t rest = data.size() - at;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (rest > 0) std::memcpy(tail, data.data() + at, rest);
    tail[rest] = 0x80;
    // The 9 are the 0x80 byte and the 8 length bytes: a rest of 55 makes 64 and fits one block, 56
    // makes 65 and takes two.
    const size_t blocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) sha1Block(state, tail + 64 * b);
    std::array<uint8_t, 20> digest{};
    // High byte first again: byte 5 is `state[1] >> 16`.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string TNameUuid::make(const TBytes& space, std::string_view name) {
    std::string input(reinterpret_cast<const char*>(space.data()), space.size());
    input.append(name);
    const std::array<uint8_t, 20> digest = sha1(input);
    TBytes uuid{};
    // The last 4 digest bytes are dropped.
    std::memcpy(uuid.data(), digest.data(), uuid.size());
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80);  // the variant of RFC 9562
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < uuid.size(); ++i) {
        // Dashes before these bytes group the digits 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[uuid[i] >> 4]);
        text.push_back(kHex[uuid[i] & 15]);
    }
    return text;
}
