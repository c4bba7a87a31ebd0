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

}  // namespace
}  // namespace lumo
