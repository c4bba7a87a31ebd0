#include "discovery/sweep.h"

#include <chrono>
#include <condition_variable>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/progresscollector.h"

namespace lumo {
namespace {

bool answersInThisTest(const std::string& ip) {
    return ip == "198.51.100.7" || ip == "198.51.100.200" || ip == "198.51.100.1";
}

// Probes that answer for a few hosts, finishing in a scrambled order.
ProbeResult fakeProbe(const std::string& ip) {
    thread_local std::mt19937 generator{std::hash<std::string>{}(ip)};
    std::this_thread::sleep_for(std::chrono::milliseconds(generator() % 20));
    return answersInThisTest(ip) ? ProbeResult::Answered : ProbeResult::NoAnswer;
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
        [](const std::string&) { return ProbeResult::NoAnswer; });
    EXPECT_TRUE(online.empty());
    EXPECT_EQ(relay.records().size(), 254u);
}

// As with a low limit on open files: only eight probes get a socket at a time; the others are
// told so at once and must wait their turn.
TEST(Sweep, ProbesThatCouldNotStartWaitForATurnAndEveryAddressIsProbed) {
    std::mutex mutex;
    std::condition_variable someoneRefused;
    int holding = 0;
    int refusals = 0;
    std::set<std::string> probedWithASocket;
    const auto scarce = [&](const std::string& ip) {
        std::unique_lock lock(mutex);
        if (holding == 8) {
            ++refusals;
            someoneRefused.notify_all();
            return ProbeResult::CouldNotStart;
        }
        ++holding;
        probedWithASocket.insert(ip);
        // The first eight hold their sockets until a ninth has been refused, however slowly
        // threads start (ThreadSanitizer), so that waiting is really exercised.
        someoneRefused.wait_for(lock, std::chrono::seconds(2), [&] { return refusals > 0; });
        --holding;
        return answersInThisTest(ip) ? ProbeResult::Answered : ProbeResult::NoAnswer;
    };
    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    IpSet online;
    scanSubnet(
        "198.51.100.", channel,
        [&](const IpSet& answered, bool) {
            online = answered;
            channel.close();
        },
        scarce);
    const std::vector<scanProgress>& records = relay.records();
    EXPECT_EQ(online, (IpSet{"198.51.100.1", "198.51.100.7", "198.51.100.200"}));
    EXPECT_EQ(probedWithASocket.size(), 254u);
    EXPECT_GT(refusals, 0) << "no probe ever had to wait: the test proves nothing";
    ASSERT_EQ(records.size(), 254u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Current, static_cast<int>(i) + 1);
    }
}

}  // namespace
}  // namespace lumo
