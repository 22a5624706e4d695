// Name-based UUIDs (version 5 of RFC 9562: SHA-1 of a namespace and a name), for ids that stay
// the same from run to run as long as what they name does: the entries of the Atom feed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TNameUuid {
  public:
    using TBytes = std::array<uint8_t, 16>;

    // The namespace of KAP's ids: a version 4 UUID chosen once, c9e4a2f0-6b1d-4e7a-9f35-
    // 2d8b0c71a4e6.
    static constexpr TBytes kKapNamespace = {0xc9, 0xe4, 0xa2, 0xf0, 0x6b, 0x1d, 0x4e, 0x7a,
                                             0x9f, 0x35, 0x2d, 0x8b, 0x0c, 0x71, 0xa4, 0xe6};

    // The version 5 UUID of `name` in `space`, in its text form (lower-case hex with dashes).
    static std::string make(const TBytes& space, std::string_view name);

    // The SHA-1 digest of `data` (FIPS 180-4).
    static std::array<uint8_t, 20> sha1(std::string_view data);
};
