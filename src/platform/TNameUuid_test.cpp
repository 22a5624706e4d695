#include "platform/TNameUuid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hex(const std::array<uint8_t, 20>& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

// The test vectors of FIPS 180 and RFC 3174, and lengths around a block's end.
TEST(TNameUuidTest, Sha1Digests) {
    EXPECT_EQ(hex(TNameUuid::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(TNameUuid::sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(TNameUuid::sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(TNameUuid::sha1(std::string(1000000, 'a'))),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The length fits the last block of the text, or needs one more.
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {{55, "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
                 {56, "901305367c259952f4e7af8323f480d59f81335b"},
                 {63, "0ddc4e0cccd9a12850deb5abb0853a4425559fec"},
                 {64, "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"}};
    for (const auto& c : cases) {
        EXPECT_EQ(hex(TNameUuid::sha1(std::string(c.length, 'x'))), c.digest) << c.length;
    }
}

// A version 5 UUID of RFC 9562: the DNS namespace and "www.example.com" (its appendix).
TEST(TNameUuidTest, Version5Uuids) {
    const TNameUuid::TBytes dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                   0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    EXPECT_EQ(TNameUuid::make(dns, "www.example.com"), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
    const std::string id = TNameUuid::make(TNameUuid::kKapNamespace, "The Sample Board");
    EXPECT_EQ(id, TNameUuid::make(TNameUuid::kKapNamespace, "The Sample Board"));
    EXPECT_NE(id, TNameUuid::make(TNameUuid::kKapNamespace, "The Sample Board."));
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '5');
}

}  // namespace
