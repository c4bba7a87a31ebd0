// The watch's policy over a script of scans recorded in a real history: when it scans, pauses with
// its reason, goes on looking and resumes, and that every watcher tells every event kept of its
// network, whichever process recorded it, and a restart what the last run did not.
#include "scan/watchpolicy.h"

#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "history/historytime.h"
#include "logging/logger.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));
const std::string kPrefix = "198.51.100.";
const std::string kLabel = "eth0 (198.51.100.1)";

std::string mac(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:00:%02x", n);
    return text;
}

std::string ip(int host) {
    return kPrefix + std::to_string(host);
}

const std::string R = mac(0x01), Q = mac(0x02), S = mac(0x5f), C = mac(0xc0);
const std::string A = mac(0x0a), B = mac(0x0b), D = mac(0x0d), E = mac(0x0e), X = mac(0xc1), Y = mac(0xc2);
const std::vector<std::string> kFresh = {mac(0xf1), mac(0xf2), mac(0xf3), mac(0xf4)};

std::vector<std::string> with(std::vector<std::string> macs, const std::vector<std::string>& more) {
    macs.insert(macs.end(), more.begin(), more.end());
    return macs;
}

// "kind MAC" for each MAC.
std::vector<std::string> each(const std::string& kind, const std::vector<std::string>& macs) {
    std::vector<std::string> told;
    for (const std::string& of : macs) {
        told.push_back(kind + " " + of);
    }
    return told;
}

// The world as the script leaves it: the clock, whether the interface holds its address, and the
// default route's next hop.
struct World {
    HistoryClock::time_point now = kStart;
    bool addressThere = true;
    std::string route = ip(254);

    WatchWorld seam() {
        WatchWorld world;
        world.clock = [this] { return std::chrono::steady_clock::time_point(now.time_since_epoch()); };
        world.now = [this] { return now; };
        world.listInterfaces = [this] {
            return addressThere ? Interfaces{{kLabel}, {{kLabel, kPrefix}}, {}} : Interfaces{};
        };
        world.defaultGateway = [this](const std::string&) { return route; };
        return world;
    }
};

// Records a scan as a session of the request does: the gateway the route's, at its MAC; the
// devices at .10 and on.
ScanNews record(History& history, const ScanRequest& request, const World& world,
                const std::string& gatewayMac, const std::vector<std::string>& present) {
    std::vector<Device> devices;
    if (!gatewayMac.empty()) {
        devices.push_back({world.route, gatewayMac, "", true});
    }
    int host = 10;
    for (const std::string& known : present) {
        devices.push_back({ip(host++), known, "", true});
    }
    const NetworkScan scan{world.now, kPrefix, world.route, gatewayMac, devices};
    ScanNews news;
    news.gatewayIp = world.route;
    news.gatewayMac = gatewayMac;
    ScanRecord kept{kLabel, kPrefix, world.now, true, devices.size(), devices};
    kept.networkStep = [&](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>& events) {
        for (const KnownNetwork& network : networks) {
            if (network.id == request.watchedNetwork && network.id != 0) {
                news.watchedGatewayMac = network.gatewayMac;
                news.watched = vouchOf(network, scan);
            }
        }
        return stepNetworks(networks, scan, request.grace, events);
    };
    const std::optional<RecordedScan> recorded = history.record(kept);
    EXPECT_TRUE(recorded);
    news.networkId = recorded ? recorded->networkId : 0;
    return news;
}

// "kind", "kind ip" for a device's, "paused reason" for a pause.
std::string describe(const WatchEvent& event) {
    switch (event.kind) {
        case WatchEventKind::Paused:
            return std::string("paused ") + (event.pauseReason == PauseReason::AddressGone    ? "address"
                                             : event.pauseReason == PauseReason::RouteChanged ? "route"
                                                                                              : "network");
        case WatchEventKind::Resumed: return "resumed";
        case WatchEventKind::Missed: return "missed " + std::to_string(event.count);
        default: return std::string(watchEventName(event.kind)) + " " + event.mac;
    }
}

std::vector<std::string> described(const std::vector<WatchEvent>& events) {
    std::vector<std::string> told;
    for (const WatchEvent& event : events) {
        told.push_back(describe(event));
    }
    return told;
}

class WatchPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openLogFile(m_dir.file("lumo.log")), ""); }

    WatchTarget target(std::optional<std::string> keptAs = std::nullopt) {
        WatchTarget watched;
        watched.label = kLabel;
        watched.prefix = kPrefix;
        watched.interval = std::chrono::minutes(1);
        watched.keptAs = std::move(keptAs);
        watched.toldUpTo = history.lastEventId();  // as lumo-scan starts one
        return watched;
    }

    // One due time of policy: a scan when it says so, recorded, and what it tells.
    std::vector<std::string> step(WatchPolicy& policy, const std::string& gatewayMac,
                                  const std::vector<std::string>& present) {
        world.now += std::chrono::minutes(1);
        WatchDue due = policy.due();
        std::vector<WatchEvent> told = std::move(due.tell);
        if (due.scan) {
            WatchScanEnd end;
            end.listed = true;
            end.news = record(history, policy.request(), world, gatewayMac, present);
            const std::vector<WatchEvent> more = policy.scanned(end, history);
            told.insert(told.end(), more.begin(), more.end());
        }
        policy.told(history);
        return described(told);
    }

    testing::TempDir m_dir;
    History history{m_dir.file(kHistoryFileName), kStart};
    World world;
};

struct Scan {
    const char* what;
    bool addressThere;
    std::string route;  // the default route's next hop, the gateway's address
    std::string gatewayMac;
    std::vector<std::string> present;
    std::vector<std::string> told;
    bool paused;
};

TEST_F(WatchPolicyTest, PausesAloudGoesOnLookingAndResumesByItself) {
    const std::vector<Scan> script = {
        {"the first scan says which network is watched", true, ip(254), R, {A, B, D}, {}, false},
        {"nothing changed", true, ip(254), R, {A, B, D}, {}, false},
        {"a spoofer of the gateway with more fresh MACs than known devices: news, the gateway, no pause",
         true, ip(254), S, with({A, B, D}, kFresh), with(each("new", with({S}, kFresh)), {"gateway " + S}),
         false},
        {"the attack ends: the gateway again", true, ip(254), R, {A, B, D}, {"gateway " + R}, false},
        {"a café on the same prefix: the gateway that answers, and the pause",
         true,
         ip(254),
         C,
         {X, Y},
         {"gateway " + C, "paused network"},
         true},
        {"still the café: said once", true, ip(254), C, {X, Y}, {}, true},
        {"home again, with a newcomer: resumed, and its news",
         true,
         ip(254),
         R,
         {A, B, D, E},
         {"resumed", "new " + E},
         false},
        {"the interface lost the address: no scan, the pause",
         false,
         ip(254),
         R,
         {},
         {"paused address"},
         true},
        {"still without: said once", false, ip(254), R, {}, {}, true},
        {"the address is back: resumed", true, ip(254), R, {A, B, D, E}, {"resumed"}, false},
        {"another router of the same network: its gateway changed, no pause",
         true,
         ip(253),
         Q,
         {A, B, D, E},
         {"new " + Q, "gateway " + Q},
         false},
        {"a route to a network never seen: the pause, for the route",
         true,
         ip(252),
         C,
         {},
         {"gateway " + C, "paused route"},
         true},
        {"the router of before: resumed; what the spoofer brought is gone past the grace",
         true,
         ip(253),
         Q,
         {A, B, D, E},
         with({"resumed"}, each("gone", with({S}, kFresh))),
         false},
    };
    WatchPolicy policy(target(), world.seam());
    for (const Scan& scan : script) {
        SCOPED_TRACE(scan.what);
        world.addressThere = scan.addressThere;
        world.route = scan.route;
        EXPECT_EQ(step(policy, scan.gatewayMac, scan.present), scan.told);
        EXPECT_EQ(policy.paused(), scan.paused);
    }
}

// The due times: counted from the last due, whatever the scan took; a new interval from now.
TEST_F(WatchPolicyTest, IsDueAnIntervalAfterTheLastDue) {
    WatchTarget watched = target();
    watched.scanAtOnce = false;
    WatchPolicy policy(watched, world.seam());
    EXPECT_EQ(policy.untilDue(), std::chrono::minutes(1));
    world.now += std::chrono::seconds(70);
    EXPECT_EQ(policy.untilDue(), std::chrono::steady_clock::duration::zero());
    policy.due();
    world.now += std::chrono::seconds(20);
    EXPECT_EQ(policy.untilDue(), std::chrono::seconds(40));
    policy.setInterval(std::chrono::minutes(5));
    EXPECT_EQ(policy.untilDue(), std::chrono::minutes(5));
}

// Two watchers at once, and a scan of neither (a one-shot lumo-scan, the window's button): each
// watcher tells every event of its network, once.
TEST_F(WatchPolicyTest, EveryWatcherTellsEveryEventWhoeverRecordedIt) {
    WatchPolicy first(target(), world.seam());
    EXPECT_EQ(step(first, R, {A, B}), std::vector<std::string>{});
    WatchPolicy second(target("other"), world.seam());
    EXPECT_EQ(step(second, R, {A, B, D}), std::vector<std::string>{"new " + D});
    EXPECT_EQ(step(first, R, {A, B, D}), std::vector<std::string>{"new " + D}) << "the second's news";
    world.now += std::chrono::minutes(1);
    ScanRequest oneShot{kLabel, kPrefix, "eth0", false};
    record(history, oneShot, world, R, {A, B, D, E});
    EXPECT_EQ(described(first.caughtUp(readCatchUp(history, first.catchUpQuery()))),
              std::vector<std::string>{"new " + E});
    EXPECT_EQ(described(first.caughtUp(readCatchUp(history, first.catchUpQuery()))),
              std::vector<std::string>{})
        << "once";
    EXPECT_EQ(step(second, R, {A, B, D, E}), std::vector<std::string>{"new " + E});
}

// A restart picks up where the last run told up to, under its interface and id: what is left is
// told at its first scan, what is older than a day is one missed.
TEST_F(WatchPolicyTest, ARestartTellsWhatTheLastRunDidNot) {
    {
        WatchPolicy run(target(""), world.seam());
        EXPECT_EQ(step(run, R, {A, B}), std::vector<std::string>{});
        EXPECT_EQ(step(run, R, {A, B, D}), std::vector<std::string>{"new " + D});
    }
    // Recorded while no watch ran: by a one-shot scan two days ago, and an hour ago.
    const ScanRequest oneShot{kLabel, kPrefix, "eth0", false};
    record(history, oneShot, world, R, {A, B, D, E});
    world.now += std::chrono::hours(47);
    record(history, oneShot, world, R, {A, B, D, E, X});
    world.now += std::chrono::hours(1);

    WatchPolicy elsewhere(target("elsewhere"), world.seam());
    EXPECT_EQ(step(elsewhere, R, {A, B, D, E, X}), std::vector<std::string>{})
        << "another id: a place of its own";
    WatchPolicy restarted(target(""), world.seam());
    EXPECT_EQ(step(restarted, R, {A, B, D, E, X, Y}),
              (std::vector<std::string>{"missed 1", "new " + X, "new " + Y}));
    WatchPolicy again(target(""), world.seam());
    EXPECT_EQ(step(again, R, {A, B, D, E, X, Y}), std::vector<std::string>{}) << "all told";
}

// The window reads on its history worker: a read may overlap an earlier one whose answer has not
// come back, and a watch started before any scan was recorded takes its place at the first read.
TEST_F(WatchPolicyTest, ReadsMadeElsewhereTellEachEventOnce) {
    WatchTarget placeless = target();
    placeless.toldUpTo.reset();
    placeless.network = record(history, {kLabel, kPrefix, "eth0", false}, world, R, {A, B}).networkId;
    WatchPolicy policy(placeless, world.seam());
    world.now += std::chrono::minutes(1);
    record(history, {kLabel, kPrefix, "eth0", false}, world, R, {A, B, D});
    EXPECT_EQ(described(policy.caughtUp(readCatchUp(history, policy.catchUpQuery()))),
              std::vector<std::string>{})
        << "its first read only takes its place";
    world.now += std::chrono::minutes(1);
    record(history, {kLabel, kPrefix, "eth0", false}, world, R, {A, B, D, E});
    const CatchUpQuery query = policy.catchUpQuery();
    const CaughtUp first = readCatchUp(history, query);
    const CaughtUp overlapping = readCatchUp(history, query);
    EXPECT_EQ(described(policy.caughtUp(first)), std::vector<std::string>{"new " + E});
    EXPECT_EQ(described(policy.caughtUp(overlapping)), std::vector<std::string>{});
    EXPECT_FALSE(readCatchUp(history, CatchUpQuery{}).read) << "no network to read of";
}

// A window that starts to watch before its scan's record came back knows no place yet: its first
// scan's news is its first, not swallowed by the first read.
TEST_F(WatchPolicyTest, AWatchBegunWithoutAPlaceTellsItsFirstScansNews) {
    record(history, {kLabel, kPrefix, "eth0", false}, world, R, {A, B});
    WatchTarget placeless = target();
    placeless.toldUpTo.reset();
    WatchPolicy policy(placeless, world.seam());
    EXPECT_EQ(step(policy, R, {A, B, D}), std::vector<std::string>{"new " + D});
    EXPECT_EQ(step(policy, R, {A, B, D}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumo
