/*
 * Tests labelInterfaces, which turns the system's list of interface addresses into "name
 * (address)" labels for usable IPv4 addresses, a map from each label to the three-octet prefix
 * that is swept, and a list of interfaces left out for loopback addresses. Small helpers build the
 * entries: IPv4 with a mask flag, IPv6 padded to sixteen bytes, link-layer entries with no
 * address, and IPv4-mapped IPv6 bytes. One fixed test checks ordering and subnets, and a
 * parameterized table checks which kinds of entry yield a label.
 */
#include "discovery/interfaces.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The third field is the mask flag; the cases built with false expect no label at all.
InterfaceAddress v4(const std::string& name, std::vector<std::uint8_t> octets, bool mask = true) {
    return {name, std::move(octets), mask, {}};
}

// Short byte lists are padded with zeros to sixteen, so a case need only write the leading bytes
// of an IPv6 address.
InterfaceAddress v6(const std::string& name, std::vector<std::uint8_t> bytes) {
    bytes.resize(16, 0);
    return {name, std::move(bytes), true, {}};
}

// A link-layer entry has no address bytes and no mask, so it can only fix an interface's place in
// the order.
InterfaceAddress linkLayer(const std::string& name) {
    return {name, {}, false, {}};
}

// Builds the ::ffff:a.b.c.d form: ten zero bytes, two 0xFF bytes, then the IPv4 octets; the cases
// expect it labelled as the plain IPv4 address.
std::vector<std::uint8_t> mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}

// Order comes from where each interface first appears, so en0's two addresses precede en1's even
// though en1's IPv4 entry is listed before them; within en0 the addresses keep their listed order.
TEST(InterfaceLabels, FollowInterfaceOrderThenAddressOrder) {
    // The system lists link-layer entries of every interface first, then one family after another.
    const Interfaces got = labelInterfaces({
        linkLayer("lo"),
        linkLayer("en0"),
        linkLayer("en1"),
        v4("lo", {127, 0, 0, 1}),
        v4("en1", {172, 16, 5, 9}),
        v4("en0", {192, 168, 1, 23}),
        v4("en0", {10, 0, 0, 5}),
        v6("en0", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
    });
    EXPECT_EQ(got.names,
              (std::vector<std::string>{"en0 (192.168.1.23)", "en0 (10.0.0.5)", "en1 (172.16.5.9)"}));
    EXPECT_EQ(got.nameToSubnet, (std::map<std::string, std::string>{{"en0 (192.168.1.23)", "192.168.1."},
                                                                    {"en0 (10.0.0.5)", "10.0.0."},
                                                                    {"en1 (172.16.5.9)", "172.16.5."}}));
    EXPECT_EQ(got.loopback, (std::vector<std::string>{"lo"}));
    EXPECT_TRUE(got.error.empty());
}

struct LabelCase {
    const char* name;
    std::vector<InterfaceAddress> entries;
    std::vector<std::string> labels;
    std::vector<std::string> loopback{};  // the interfaces left out for their loopback addresses
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

// The lambda after the values names each generated test after its case, and PrintTo prints only
// that name on failure.
class InterfaceLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(InterfaceLabelTest, Labels) {
    const Interfaces got = labelInterfaces(GetParam().entries);
    EXPECT_EQ(got.names, GetParam().labels);
    EXPECT_EQ(got.loopback, GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceLabelTest,
    ::testing::Values(
        LabelCase{"loopback_only",
                  {linkLayer("lo"), v4("lo", {127, 0, 0, 1}), v4("lo", {127, 9, 9, 9})},
                  {},
                  {"lo"}},
        LabelCase{"loopback_with_another_address",
                  {v4("lo", {127, 0, 0, 1}), v4("lo", {198, 51, 100, 9})},
                  {"lo (198.51.100.9)"}},
        LabelCase{"loopback_without_mask", {v4("lo", {127, 0, 0, 1}, false)}, {}},
        LabelCase{"ipv6_only", {v6("en0", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})}, {}},
        LabelCase{"ipv6_loopback", {v6("lo", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})}, {}},
        LabelCase{"ipv4_mapped", {v6("utun1", mapped(203, 0, 113, 4))}, {"utun1 (203.0.113.4)"}},
        LabelCase{"mapped_loopback", {v6("utun1", mapped(127, 0, 0, 2))}, {}, {"utun1"}},
        LabelCase{"link_local", {v4("en5", {169, 254, 10, 20})}, {"en5 (169.254.10.20)"}},
        LabelCase{"no_mask", {v4("ppp0", {198, 51, 100, 7}, false)}, {}},
        LabelCase{"same_label_twice",
                  {v4("en0", {10, 1, 2, 3}), v4("en0", {10, 1, 2, 3})},
                  {"en0 (10.1.2.3)", "en0 (10.1.2.3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterfaceLabels, SixteenBitNetworkSweepsOnlyItsOwnSlash24) {
    const Interfaces got = labelInterfaces({v4("en0", {172, 16, 5, 9})});
    EXPECT_EQ(got.nameToSubnet.at("en0 (172.16.5.9)"), "172.16.5.");
}

}  // namespace
}  // namespace lumo
