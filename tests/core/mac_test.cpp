#include "identity/mac.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The forms arp prints on Linux and macOS read as one key; anything else reads as none.
TEST(CanonicalMac, OneFormForEveryWayArpPrintsAUnicastMac) {
    struct Case {
        const char* mac;
        std::optional<std::string> canonical;
    };
    const Case cases[] = {
        {"02:00:00:00:01:0a", "02:00:00:00:01:0a"},
        {"2:0:0:0:1:a", "02:00:00:00:01:0a"},  // macOS drops leading zeros
        {"02-00-00-00-01-0A", "02:00:00:00:01:0a"},
        {"fe:dc:ba:98:76:54", "fe:dc:ba:98:76:54"},
        {"01:00:5e:00:00:fb", std::nullopt},  // a group address
        {"ff:ff:ff:ff:ff:ff", std::nullopt},
        {"02:00:00:00:01", std::nullopt},
        {"02:00:00:00:01:0a:0b", std::nullopt},
        {"002:00:00:00:01:0a", std::nullopt},
        {"02:00:00:00:01:0g", std::nullopt},
        {"02:00:00:00:01:", std::nullopt},
        {"02.00.00.00.01.0a", std::nullopt},
        {"(incomplete)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalMac(c.mac), c.canonical) << c.mac;
    }
}

TEST(ParseMac, GivesTheLow48Bits) {
    EXPECT_EQ(parseMac("2:0:0:0:1:a"), std::optional<std::uint64_t>(0x02000000010aULL));
    EXPECT_EQ(parseMac("ff:ff:ff:ff:ff:ff"), std::optional<std::uint64_t>(0xffffffffffffULL));
    EXPECT_EQ(parseMac("ff:ff:ff:ff:ff"), std::nullopt);
}

// A file of devices writes MACs as switches, routers and spreadsheets do; each reads as its bits.
TEST(ParseAnyMac, ReadsEveryCommonWriting) {
    struct Case {
        const char* mac;
        std::optional<std::uint64_t> bits;
    };
    const Case cases[] = {
        {"aa:bb:cc:00:00:01", 0xaabbcc000001ULL},
        {"AA-BB-CC-00-00-01", 0xaabbcc000001ULL},
        {"aabb.cc00.0001", 0xaabbcc000001ULL},  // Cisco
        {"AABB-CC00-0001", 0xaabbcc000001ULL},  // HP, H3C
        {"aabbcc000001", 0xaabbcc000001ULL},
        {"AABBCC000001", 0xaabbcc000001ULL},
        {"2:0:0:0:1:a", 0x02000000010aULL},
        {"aabb.cc00-0001", std::nullopt},  // one separator throughout
        {"aabb:cc00:0001", std::nullopt},
        {"aabb.cc00.001", std::nullopt},
        {"aabbcc00001", std::nullopt},
        {"aabbcc0000011", std::nullopt},
        {"aabbcc00000g", std::nullopt},
        {"01:02:03:04:05:06:07", std::nullopt},  // a client id
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseAnyMac(c.mac), c.bits) << c.mac;
    }
    EXPECT_EQ(macText(0xaabbcc000001ULL), "aa:bb:cc:00:00:01");
    EXPECT_TRUE(isGroupMac(*parseAnyMac("ffff.ffff.ffff")));
    EXPECT_TRUE(isGroupMac(*parseAnyMac("01005e0000fb")));
    EXPECT_FALSE(isGroupMac(*parseAnyMac("0200.0000.0001")));
}

}  // namespace
}  // namespace lumo
