/*
 * Checks the wake-on-LAN magic packet's byte layout, then which local IPv4 address and which
 * broadcast address a wake for a dotted prefix is sent from. Interface lists are built by hand, so
 * no case depends on the machine's interfaces.
 */
#include "wake/wakeonlan.h"

#include <gtest/gtest.h>

#include "discovery/address.h"

namespace lumo {
namespace {

TEST(MagicPacket, IsSixFfThenTheMacSixteenTimes) {
    // The 48-bit integer holds the MAC with its most significant octet first: 0x0200000001AB is
    // 02:00:00:00:01:AB, the octets the loop below expects.
    const MagicPacket packet = magicPacket(0x0200000001ABULL);
    // Six bytes of 0xFF, then sixteen copies of the six-byte MAC: 6 + 16 × 6 = 102.
    ASSERT_EQ(packet.size(), 102u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(packet[i], 0xFF) << i;
    }
    const std::uint8_t mac[] = {0x02, 0x00, 0x00, 0x00, 0x01, 0xAB};
    for (int copy = 0; copy < 16; ++copy) {
        for (int octet = 0; octet < 6; ++octet) {
            // Copy k's octet j sits at 6 + 6k + j, so the last copy's last octet is at 6 + 90 + 5
            // = 101, the packet's final byte.
            EXPECT_EQ(packet[6 + copy * 6 + octet], mac[octet]) << copy << " " << octet;
        }
    }
}

// Positional aggregate initialisation of InterfaceAddress. An empty broadcast stands for a
// point-to-point link, and a broadcast equal to the address stands for an address added without
// one.
InterfaceAddress withBroadcast(const std::string& name, std::vector<std::uint8_t> address,
                               std::vector<std::uint8_t> broadcast) {
    return {name, std::move(address), true, std::move(broadcast)};
}

// What a lookup found, in a line: "eth0 198.51.100.1 198.51.100.255", or why there is no route.
std::string said(const WakeRouteLookup& lookup) {
    // A route takes precedence. The error is checked before cannotBroadcast, so an unreadable list
    // never reads as "none".
    if (lookup.route) {
        return lookup.route->interface + " " + dottedQuad(lookup.route->address) + " " +
               dottedQuad(lookup.route->broadcast);
    }
    if (!lookup.error.empty()) {
        return "error: " + lookup.error;
    }
    return lookup.cannotBroadcast.empty() ? "none" : "cannot broadcast: " + lookup.cannotBroadcast;
}

TEST(WakeRoute, IsTheFirstAddressOnThePrefixWithABroadcastAddressElseAllOnesFromOne) {
    struct Case {
        const char* what;
        InterfaceAddresses system;
        std::string found;
    };
    const std::vector<std::uint8_t> lan = {198, 51, 100, 1};
    // Each system is the interface list followed by the error text of reading it. An empty second
    // brace means the list was read.
    const Case cases[] = {
        {"the interface's own broadcast, a /16's here",
         {{withBroadcast("eth0", lan, {198, 51, 255, 255})}, {}},
         "eth0 198.51.100.1 198.51.255.255"},
        {"another network's interface first",
         {{withBroadcast("wlan0", {10, 0, 0, 2}, {10, 0, 0, 255}),
           withBroadcast("eth1", {198, 51, 100, 9}, {198, 51, 100, 255})},
          {}},
         "eth1 198.51.100.9 198.51.100.255"},
        {"a point-to-point link on the prefix, then one with broadcast",
         {{withBroadcast("tun0", {198, 51, 100, 3}, {}), withBroadcast("eth0", lan, {198, 51, 100, 255})},
          {}},
         "eth0 198.51.100.1 198.51.100.255"},
        {"only a point-to-point link",
         {{withBroadcast("tun0", {198, 51, 100, 3}, {})}, {}},
         "cannot broadcast: tun0"},
        // An address added without brd: the system reports the address itself as its broadcast.
        {"an address without a broadcast address of its own",
         {{withBroadcast("eth0", lan, lan)}, {}},
         "eth0 198.51.100.1 255.255.255.255"},
        {"a point-to-point link, then an address without a broadcast address",
         {{withBroadcast("tun0", {198, 51, 100, 3}, {}), withBroadcast("eth0", lan, lan)}, {}},
         "eth0 198.51.100.1 255.255.255.255"},
        {"one without a broadcast address, then one with: the one with it",
         {{withBroadcast("eth0", lan, lan), withBroadcast("eth1", {198, 51, 100, 9}, {198, 51, 100, 255})},
          {}},
         "eth1 198.51.100.9 198.51.100.255"},
        {"two without a broadcast address: the first",
         {{withBroadcast("eth0", lan, lan), withBroadcast("eth1", {198, 51, 100, 9}, {198, 51, 100, 9})}, {}},
         "eth0 198.51.100.1 255.255.255.255"},
        {"another network's address without one is no route here",
         {{withBroadcast("eth0", {198, 51, 101, 1}, {198, 51, 101, 1})}, {}},
         "none"},
        {"no interface on the prefix",
         {{withBroadcast("eth0", {198, 51, 101, 1}, {198, 51, 101, 255})}, {}},
         "none"},
        {"an IPv6 address is never one",
         {{withBroadcast("eth0", {198, 51, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {})}, {}},
         "none"},
        {"the list could not be read",
         {{}, "getifaddrs: Too many open files"},
         "error: getifaddrs: Too many open files"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(said(wakeRouteFor("198.51.100.", c.system)), c.found) << c.what;
    }
}

}  // namespace
}  // namespace lumo
