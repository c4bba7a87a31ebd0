// The watch's events over a script of scans of one prefix: what each scan tells, and which of the
// prefix's networks it belongs to, stepped as a recording session steps them.
#include "scan/watchevents.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace lumo {
namespace {

const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));
const std::string kPrefix = "198.51.100.";

std::string mac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n);
    return text;
}

// The devices of the script: a home network behind the router R, a café's behind C.
const std::string R = mac(0x01), A = mac(0x0a), B = mac(0x0b), D = mac(0x0d);
const std::string C = mac(0xc0), X = mac(0xc1), Y = mac(0xc2), Z = mac(0xc3), W = mac(0xc4);

Device at(int host, const std::string& mac, bool online = true) {
    return {kPrefix + std::to_string(host), mac, "", online};
}

struct Step {
    const char* what;
    int minute;              // since the script's start
    std::string gatewayMac;  // at .1; empty: the gateway is not in the ARP list
    std::vector<Device> devices;
    std::size_t network;              // the index of the network it belongs to
    std::vector<std::string> events;  // "kind mac ip", and " from earlier" for moved
};

std::string describe(const WatchEvent& event) {
    std::string text = std::string(watchEventName(event.kind)) + " " + event.mac + " " + event.ip;
    if (!event.earlierIp.empty()) {
        text += " from " + event.earlierIp;
    }
    EXPECT_EQ(event.network, "198.51.100.0/24");
    return text;
}

std::string ip(int host) {
    return kPrefix + std::to_string(host);
}

// The grace is the default, ten minutes.
const std::vector<Step> kScript = {
    {"the first scan of a network tells nothing", 0, R, {at(1, R), at(10, A), at(11, B)}, 0, {}},
    {"a MAC never seen is new; group and broadcast MACs are no devices",
     1,
     R,
     {at(1, R), at(10, A), at(11, B), at(13, D), at(250, "01:00:5e:00:00:fb"), at(255, "ff:ff:ff:ff:ff:ff")},
     0,
     {"new " + D + " " + ip(13)}},
    {"absent once tells nothing", 2, R, {at(1, R), at(10, A), at(13, D)}, 0, {}},
    {"back after one miss tells nothing; listed without an answer is present",
     3,
     R,
     {at(1, R), at(10, A), at(11, B, false), at(13, D)},
     0,
     {}},
    {"absent once more", 4, R, {at(1, R), at(10, A), at(13, D)}, 0, {}},
    {"absent twice, but within the grace", 6, R, {at(1, R), at(10, A), at(13, D)}, 0, {}},
    {"absent past the grace: gone", 20, R, {at(1, R), at(10, A), at(13, D)}, 0, {"gone " + B + " " + ip(11)}},
    {"gone is told once", 21, R, {at(1, R), at(10, A), at(13, D)}, 0, {}},
    {"absent once long after it was seen is not gone yet; a gone device is back",
     40,
     R,
     {at(1, R), at(10, A), at(11, B)},
     0,
     {"back " + B + " " + ip(11)}},
    {"at another address: moved",
     41,
     R,
     {at(1, R), at(10, A), at(15, B), at(13, D)},
     0,
     {"moved " + B + " " + ip(15) + " from " + ip(11)}},
    {"the gateway answers from A's MAC: gateway; A at two addresses, one its last, has not moved",
     42,
     A,
     {at(1, A), at(10, A), at(15, B), at(13, D)},
     0,
     {"gateway " + A + " " + ip(1)}},
    {"the spoofer stays: its MAC is the gateway's now",
     43,
     A,
     {at(1, A), at(10, A), at(15, B), at(13, D)},
     0,
     {}},
    {"a café on the same prefix is another network: none of its devices is new",
     60,
     C,
     {at(1, C), at(20, X), at(21, Y), at(22, Z)},
     1,
     {}},
    {"the café's own newcomer is new there",
     61,
     C,
     {at(1, C), at(20, X), at(21, Y), at(22, Z), at(23, W)},
     1,
     {"new " + W + " " + ip(23)}},
    {"without the gateway's MAC a scan keeps to the prefix's last network",
     62,
     "",
     {at(20, X), at(21, Y), at(22, Z), at(23, W)},
     1,
     {}},
    {"home again by the gateway's MAC: the café's scans were no misses here (B and D are not back), "
     "and the old router, absent three times past the grace, is gone",
     63,
     A,
     {at(1, A), at(10, A), at(15, B), at(13, D)},
     0,
     {"gone " + R + " " + ip(1)}},
    {"a new router with the home devices is home, and the gateway changed",
     64,
     mac(0x02),
     {at(1, mac(0x02)), at(10, A), at(15, B), at(13, D)},
     0,
     {"new " + mac(0x02) + " " + ip(1), "gateway " + mac(0x02) + " " + ip(1)}},
};

TEST(WatchEventsTest, AScriptOfScansTellsWhatChangedOnItsNetwork) {
    std::vector<KnownNetwork> networks;
    for (const Step& script : kScript) {
        SCOPED_TRACE(script.what);
        const NetworkScan scan{kStart + std::chrono::minutes(script.minute), kPrefix,
                               script.gatewayMac.empty() ? "" : ip(1), script.gatewayMac, script.devices};
        std::vector<WatchEvent> events;
        EXPECT_EQ(stepNetworks(networks, scan, kDefaultGrace, events), script.network);
        std::vector<std::string> told;
        for (const WatchEvent& event : events) {
            told.push_back(describe(event));
            EXPECT_EQ(event.time, scan.started);
        }
        EXPECT_EQ(told, script.events);
    }
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].scans, 14);
    EXPECT_EQ(networks[1].scans, 3);
    EXPECT_EQ(networks[0].gatewayMac, mac(0x02));
    EXPECT_EQ(networks[0].devices.count("01:00:5e:00:00:fb"), 0u);
}

// A scan shares few MACs with the network whose gateway it does not share: a new network; at
// least half of them: the same one. A scan with its gateway alone joins only a network that never
// knew its gateway.
TEST(WatchEventsTest, AnotherGatewayIsTheSameNetworkOnlyWhenHalfItsDevicesAreKnownThere) {
    KnownNetwork home{7, kPrefix, R, 5, 0, {}};
    for (const std::string& known : {A, B}) {
        home.devices[known].lastIp = ip(10);
    }
    const auto scanWith = [&](const std::string& gateway, std::vector<Device> devices) {
        devices.push_back(at(1, gateway));
        return NetworkScan{kStart, kPrefix, ip(1), gateway, std::move(devices)};
    };
    EXPECT_EQ(chooseNetwork({home}, scanWith(C, {at(10, A), at(20, X)})), 0u) << "one of two";
    EXPECT_EQ(chooseNetwork({home}, scanWith(C, {at(10, A), at(20, X), at(21, Y)})), std::nullopt)
        << "one of three";
    EXPECT_EQ(chooseNetwork({home}, scanWith(C, {})), std::nullopt);
    KnownNetwork unknownGateway = home;
    unknownGateway.gatewayMac.clear();
    EXPECT_EQ(chooseNetwork({home, unknownGateway}, scanWith(C, {})), 1u);
    EXPECT_EQ(chooseNetwork({}, scanWith(C, {at(10, A)})), std::nullopt);
}

TEST(WatchEventsTest, TheGoneAndBackOfADeviceCarryWhetherTheUserAskedAboutIt) {
    KnownNetwork network{1, kPrefix, R, 3, 0, {}};
    NetworkDevice& watched = network.devices[A];
    watched.lastIp = ip(10);
    watched.tellMe = true;
    watched.missedScans = 1;
    network.devices[R].lastIp = ip(1);
    const NetworkScan absent{kStart + std::chrono::minutes(30), kPrefix, ip(1), R, {at(1, R)}};
    const std::vector<WatchEvent> gone = advanceNetwork(network, absent, std::chrono::seconds(0));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].kind, WatchEventKind::Gone);
    EXPECT_TRUE(gone[0].tellMe);
    const NetworkScan present{kStart + std::chrono::minutes(31), kPrefix, ip(1), R, {at(1, R), at(10, A)}};
    const std::vector<WatchEvent> back = advanceNetwork(network, present, std::chrono::seconds(0));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, WatchEventKind::Back);
    EXPECT_TRUE(back[0].tellMe);
    EXPECT_EQ(network.devices[A].lastSeenMs, network.lastMs);
}

}  // namespace
}  // namespace lumo
