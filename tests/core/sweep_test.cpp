#include "discovery/sweep.h"

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/progresscollector.h"

namespace lumo {
namespace {

// Probes that answer for a few hosts, finishing in a scrambled order.
bool fakeProbe(const std::string& ip) {
    thread_local std::mt19937 generator{std::hash<std::string>{}(ip)};
    std::this_thread::sleep_for(std::chrono::milliseconds(generator() % 20));
    return ip == "198.51.100.7" || ip == "198.51.100.200" || ip == "198.51.100.1";
}

TEST(Sweep, ReportsEveryAddressInCountingOrderThenCallsDone) {
    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    IpSet online;
    int doneCalls = 0;
    const auto caller = std::this_thread::get_id();
    scanSubnet(
        "198.51.100.", channel,
        [&](const IpSet& answered, bool probesSent) {
            ++doneCalls;
            EXPECT_TRUE(probesSent) << "the caller's probes were used";
            EXPECT_EQ(std::this_thread::get_id(), caller);
            online = answered;
            channel.close();  // nothing may follow done: the relay sees the records sent before it
        },
        fakeProbe);
    const std::vector<scanProgress>& records = relay.records();

    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(online, (IpSet{"198.51.100.1", "198.51.100.7", "198.51.100.200"}));
    ASSERT_EQ(records.size(), 254u);
    std::set<std::string> addresses;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Current, static_cast<int>(i) + 1);
        EXPECT_EQ(records[i].Total, 254);
        addresses.insert(records[i].IP);
    }
    EXPECT_EQ(addresses.size(), 254u);
    EXPECT_EQ(addresses.count("198.51.100.0"), 0u);
    EXPECT_EQ(addresses.count("198.51.100.255"), 0u);
    EXPECT_EQ(addresses.count("198.51.100.254"), 1u);
}

TEST(Sweep, NothingAnsweringStillReportsAll) {
    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    IpSet online{"stale"};
    scanSubnet(
        "203.0.113.", channel,
        [&](const IpSet& answered, bool) {
            online = answered;
            channel.close();
        },
        [](const std::string&) { return false; });
    EXPECT_TRUE(online.empty());
    EXPECT_EQ(relay.records().size(), 254u);
}

}  // namespace
}  // namespace lumo
