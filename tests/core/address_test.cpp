/*
 * Checks two things. addressSortKey orders dotted IPv4 text by numeric value and puts anything
 * else after every valid address. ipv4OfBytes takes four bytes or an IPv4-mapped sixteen-byte
 * address.
 */
#include "discovery/address.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(AddressSortKey, AddressesByValueThenEverythingElse) {
    const char* const ascending[] = {"0.0.0.0",        "9.255.255.255",   "10.0.0.0",
                                     "128.0.0.1",      "198.51.100.9",    "198.51.100.12",
                                     "198.51.100.200", "255.255.255.254", "255.255.255.255"};
    for (std::size_t i = 1; i < std::size(ascending); ++i) {
        EXPECT_LT(addressSortKey(ascending[i - 1]), addressSortKey(ascending[i])) << ascending[i];
    }
    // A leading zero, three parts, a mapped IPv6 form, a host name and the empty text all sort
    // after the largest address.
    for (const char* other : {"198.51.100.012", "198.51.100", "::ffff:198.51.100.1", "host.lan", ""}) {
        EXPECT_GT(addressSortKey(other), addressSortKey("255.255.255.255")) << other;
    }
}

TEST(Ipv4OfBytes, TakesFourBytesOrAMappedSixteen) {
    const std::vector<std::uint8_t> mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 198, 51, 100, 7};
    const std::vector<std::uint8_t> loopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(ipv4OfBytes(std::vector<std::uint8_t>{198, 51, 100, 7}), (Ipv4Octets{198, 51, 100, 7}));
    EXPECT_EQ(ipv4OfBytes(mapped), (Ipv4Octets{198, 51, 100, 7}));
    EXPECT_EQ(ipv4OfBytes(loopback6), std::nullopt);
    EXPECT_EQ(ipv4OfBytes({}), std::nullopt);
}

}  // namespace
}  // namespace lumo
