// The watch's events over a script of scans of one prefix: what each scan tells, and which of the
// prefix's networks it belongs to, stepped as a recording session steps them.
#include "scan/watchevents.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A fixed time point 20000 days after the clock's epoch. Each scan is this plus its step's
// minutes, so the event times the test compares never depend on the real clock.
const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));
const std::string kPrefix = "198.51.100.";

std::string mac(int n) {
    char text[18];
    // "%02x" gives two lowercase hex digits, so mac(0x0a) is "02:00:00:00:00:0a". That is 17
    // characters plus the terminator, which fits the 18-byte buffer.
    std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n);
    return text;
}

// The devices of the script: a home network behind the router R, a café's behind C.
const std::string R = mac(0x01), A = mac(0x0a), B = mac(0x0b), D = mac(0x0d);
const std::string C = mac(0xc0), X = mac(0xc1), Y = mac(0xc2), Z = mac(0xc3), W = mac(0xc4);

// Devices are built positionally: address, MAC, an empty third field, and the online flag. One
// step passes false and still expects the device to count as present.
Device at(int host, const std::string& mac, bool online = true) {
    return {kPrefix + std::to_string(host), mac, "", online};
}

// One scan of the script. All steps run in order against one shared network list, so each step's
// expected network and events depend on every step before it.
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
    // Only moved events carry an earlier address. It is appended in the same "from" form the
    // script's expected strings use.
    if (!event.earlierIp.empty()) {
        text += " from " + event.earlierIp;
    }
    // Home and café share kPrefix, so every event names the same /24 whichever known network it
    // came from.
    EXPECT_EQ(event.network, "198.51.100.0/24");
    return text;
}

// A network of the test's prefix, kept as id, behind a gateway answering from gatewayMac.
KnownNetwork networkOf(std::int64_t id, const std::string& gatewayMac, std::int64_t scans) {
    // A network whose gateway history holds only its current gateway MAC. Its devices start empty
    // and each test fills them.
    KnownNetwork network;
    network.id = id;
    network.prefix = kPrefix;
    network.gatewayMac = gatewayMac;
    network.gateways = {gatewayMac};
    network.scans = scans;
    return network;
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

// Steps one network list through the whole script, checking each scan's chosen network index and
// the events it produced.
TEST(WatchEventsTest, AScriptOfScansTellsWhatChangedOnItsNetwork) {
    std::vector<KnownNetwork> networks;
    for (const Step& script : kScript) {
        SCOPED_TRACE(script.what);
        // A step with no gateway MAC also gets no gateway address, which is how the minute-62 step
        // keeps to the prefix's last network.
        const NetworkScan scan{kStart + std::chrono::minutes(script.minute), kPrefix,
                               script.gatewayMac.empty() ? "" : ip(1), script.gatewayMac, script.devices};
        std::vector<WatchEvent> events;
        // stepNetworks returns the index of the network the scan went to and appends that scan's
        // events. It also grows the list: the café first appears at index 1 at minute 60.
        EXPECT_EQ(stepNetworks(networks, scan, kDefaultGrace, events), script.network);
        std::vector<std::string> told;
        for (const WatchEvent& event : events) {
            told.push_back(describe(event));
            EXPECT_EQ(event.time, scan.started);
        }
        EXPECT_EQ(told, script.events);
    }
    ASSERT_EQ(networks.size(), 2u);
    // Home's count is 14: the twelve steps from minute 0 to 43, plus the steps at 63 and 64. The
    // café's count is 3, from minutes 60, 61 and 62.
    EXPECT_EQ(networks[0].scans, 14);
    EXPECT_EQ(networks[1].scans, 3);
    // The router that answered at minute 64 became home's gateway MAC.
    EXPECT_EQ(networks[0].gatewayMac, mac(0x02));
    // The multicast MAC from the minute-1 step was never kept as a device.
    EXPECT_EQ(networks[0].devices.count("01:00:5e:00:00:fb"), 0u);
}

// Home behind R knows A, B and D from many scans; E came with a changed gateway, F is gone and N was
// seen once: none of those three vouches. The café behind C was met while the prefix was home's.
struct ChoiceCase {
    const char* what;
    std::string gatewayMac;
    std::vector<std::string> present;   // besides the gateway
    std::optional<std::size_t> chosen;  // 0 home, 1 café
};

// Lets googletest name each parameter by its what text in failure output.
void PrintTo(const ChoiceCase& choice, std::ostream* out) {
    *out << choice.what;
}

class ChooseNetworkTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // Home is index 0 and the café index 1. The café's later lastMs, 200 against 100, makes it the
    // last scanned network, which the case with no gateway MAC expects.
    static std::vector<KnownNetwork> networks() {
        KnownNetwork home = networkOf(7, R, 40);
        home.lastMs = 100;
        for (const std::string& known : {A, B, D}) {
            // Three scans each: these are the devices that vouch for home.
            home.devices[known].scansSeen = 3;
        }
        // Positional NetworkDevice values for the comment's E, F and N in that order (0x0e, 0x0f,
        // 0x1e). The cases expect none of them to count toward a vouch.
        home.devices[mac(0x0e)] = {ip(14), 0, 0, false, false, 5, true};
        home.devices[mac(0x0f)] = {ip(15), 0, 2, true, false, 4, false};
        home.devices[mac(0x1e)] = {ip(16), 0, 0, false, false, 1, false};
        KnownNetwork cafe = networkOf(8, C, 3);
        cafe.lastMs = 200;
        // The café was met during a gateway change. So when C answers among home's devices, the
        // scan still goes to home.
        cafe.metInChange = true;
        for (const std::string& known : {X, Y}) {
            // The café knows two devices, so X alone is half of them. That is enough to beat one
            // of home's three in the "half the café's" case.
            cafe.devices[known].scansSeen = 2;
        }
        return {home, cafe};
    }
};

const std::string S = mac(0x5f);  // a spoofer's, never seen
// Five fresh MACs, more than home's three known devices, so a raw majority of answering MACs would
// not pick home.
const std::vector<std::string> kFresh = {mac(0xf1), mac(0xf2), mac(0xf3), mac(0xf4), mac(0xf5)};

std::vector<std::string> with(std::vector<std::string> macs, const std::vector<std::string>& more) {
    macs.insert(macs.end(), more.begin(), more.end());
    return macs;
}

TEST_P(ChooseNetworkTest, FreshMacsOutvoteNobody) {
    const ChoiceCase& choice = GetParam();
    std::vector<Device> devices;
    // Present devices are numbered from .100 and the gateway is added at .1, so no two share an
    // address.
    int host = 100;
    for (const std::string& present : choice.present) {
        devices.push_back(at(host++, present));
    }
    if (!choice.gatewayMac.empty()) {
        devices.push_back(at(1, choice.gatewayMac));
    }
    const NetworkScan scan{kStart, kPrefix, ip(1), choice.gatewayMac, devices};
    // chooseNetwork returns an index into networks(), or nullopt when no known network claims the
    // scan. With gateway S, A and B out of home's A, B and D choose home; A alone chooses nothing.
    EXPECT_EQ(chooseNetwork(networks(), scan), choice.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseNetworkTest,
    ::testing::Values(
        ChoiceCase{"home's gateway is home, whatever answers", R, {X, Y}, 0},
        ChoiceCase{"a spoofed gateway and more fresh MACs than known devices: home's answer", S,
                   with({A, B, D}, kFresh), 0},
        ChoiceCase{"two of three known devices are enough", S, with({A, B}, kFresh), 0},
        ChoiceCase{"one of three is another network", S, {A, kFresh[0]}, std::nullopt},
        ChoiceCase{"half the café's and one of home's three: the café", S, {A, X}, 1},
        ChoiceCase{"learned in a change, gone or seen once vouch for nothing",
                   S,
                   {A, mac(0x0e), mac(0x0f), mac(0x1e)},
                   std::nullopt},
        ChoiceCase{"the café's gateway and devices: the café", C, {X, Y}, 1},
        ChoiceCase{"the café's gateway among home's devices: met in a change, it is not its gateway's alone",
                   C,
                   {A, B, D},
                   0},
        ChoiceCase{"the café's gateway alone: the café after all", C, {}, 1},
        ChoiceCase{"a gateway never seen, alone: a new network", S, {}, std::nullopt},
        ChoiceCase{"no gateway MAC: the last scanned", "", {A, B, D}, 1}));

// A network that never knew its gateway, nor a device to judge by, takes a scan with a gateway; one
// whose devices are absent does not.
TEST(WatchEventsTest, ANetworkThatKnowsNothingTakesAGatewayAlone) {
    // A network with no gateway history and no devices, seen in one scan.
    KnownNetwork blank = networkOf(3, "", 1);
    blank.gateways.clear();
    const NetworkScan alone{kStart, kPrefix, ip(1), C, {at(1, C)}};
    EXPECT_EQ(chooseNetwork({blank}, alone), 0u);
    // One known device that is absent from the scan is now enough to refuse it.
    blank.devices[A].scansSeen = 2;
    EXPECT_EQ(chooseNetwork({blank}, alone), std::nullopt);
    EXPECT_EQ(chooseNetwork({}, alone), std::nullopt);
}

// What the spoofer of a gateway leaves behind: its MACs learned with the change never vouch, and a
// network first met in that change is marked so.
TEST(WatchEventsTest, WhatAChangedGatewayBringsNeverVouches) {
    std::vector<KnownNetwork> networks;
    std::vector<WatchEvent> events;
    // The gateway is at .1 and present devices from .10. events is shared across calls and keeps
    // growing, so back() is the latest event.
    const auto scan = [&](int minute, const std::string& gateway, std::vector<std::string> present) {
        std::vector<Device> devices = {at(1, gateway)};
        int host = 10;
        for (const std::string& known : present) {
            devices.push_back(at(host++, known));
        }
        return stepNetworks(networks,
                            {kStart + std::chrono::minutes(minute), kPrefix, ip(1), gateway, devices},
                            kDefaultGrace, events);
    };
    EXPECT_EQ(scan(0, R, {A, B}), 0u);
    EXPECT_EQ(scan(1, R, {A, B}), 0u);
    EXPECT_EQ(scan(2, S, with({A, B}, kFresh)), 0u) << "home's devices answer";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, WatchEventKind::Gateway);
    EXPECT_EQ(scan(3, S, with({A, B}, kFresh)), 0u) << "the spoofer's MAC is one home's gateway had now";
    // Only A and B count. The fresh MACs, now seen in the scans at minutes 2 and 3, are still not
    // counted as known.
    EXPECT_EQ(vouchOf(networks[0], {kStart, kPrefix, ip(1), R, {at(10, A), at(11, B)}}).known, 2u)
        << "the flood's MACs, seen twice now, still vouch for nothing";
    EXPECT_EQ(scan(4, R, {A, B}), 0u) << "the attack is over: home by its own gateway";
    EXPECT_EQ(scan(5, C, {X, Y}), 1u) << "a café: a network of its own";
    // The café is first met in a scan whose gateway differs from home's, so both the network and
    // its devices carry the change mark.
    EXPECT_TRUE(networks[1].metInChange);
    EXPECT_TRUE(networks[1].devices.at(X).learnedInChange);
}

TEST(WatchEventsTest, TheGoneAndBackOfADeviceCarryWhetherTheUserAskedAboutIt) {
    // A network stepped directly by advanceNetwork, with a zero grace. A's one earlier miss plus
    // one more absent scan is enough to report it gone.
    KnownNetwork network = networkOf(1, R, 3);
    NetworkDevice& watched = network.devices[A];
    watched.lastIp = ip(10);
    watched.tellMe = true;
    watched.missedScans = 1;
    watched.scansSeen = 3;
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
    // Coming back sets the device's last-seen time to the network's latest scan time.
    EXPECT_EQ(network.devices[A].lastSeenMs, network.lastMs);
}

// The wall clock steps back an hour: a device last seen "in the future" is gone once the grace has
// passed from the step, not once the clock has caught up.
TEST(WatchEventsTest, AClockSteppedBackDoesNotHoldGoneBack) {
    KnownNetwork network = networkOf(1, R, 5);
    // A and R are known from five scans each. A is last seen at minute 60, before the clock steps
    // back.
    network.devices[A] = {ip(10), 0, 0, false, true, 5, false};
    network.devices[R] = {ip(1), 0, 0, false, false, 5, false};
    const auto absentAt = [&](int minute) {
        return advanceNetwork(network, {kStart + std::chrono::minutes(minute), kPrefix, ip(1), R, {at(1, R)}},
                              kDefaultGrace);
    };
    advanceNetwork(network, {kStart + std::chrono::minutes(60), kPrefix, ip(1), R, {at(1, R), at(10, A)}},
                   kDefaultGrace);
    EXPECT_TRUE(absentAt(1).empty()) << "the clock stepped back an hour";
    EXPECT_TRUE(absentAt(2).empty()) << "absent twice, within the grace since the step";
    // The first scan after the step, at minute 1, becomes A's last-seen time. Minute 12 is eleven
    // minutes later, past the ten-minute grace; counting from minute 60 would have held A until
    // minute 70.
    const std::vector<WatchEvent> gone = absentAt(12);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].kind, WatchEventKind::Gone);
    EXPECT_EQ(gone[0].lastSeen, kStart + std::chrono::minutes(1)) << "counted from the step";
}

}  // namespace
}  // namespace lumo
