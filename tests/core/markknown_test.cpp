// Devices the user told lumo of, marked known in a real history: each network gets them as never
// seen and told gone, and what it knew already stays.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "history/history.h"
#include "history/historytime.h"
#include "logging/logger.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

// A fixed instant 20000 days past the HistoryClock epoch. Every scan time and every reopening of
// the history below is an offset from it, so no result depends on the wall clock.
const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));

// Every row of network_devices as "network mac last_ip last_seen_ms missed gone tell_me".
std::vector<std::string> networkDevices(const std::string& path) {
    // A second connection, separate from the History under test, so the rows read are those in the
    // file itself and not any state History keeps in memory.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    // The rows are sorted by network, then mac, so the expected vectors can be listed in that
    // fixed order.
    sqlite3_prepare_v2(
        db,
        "SELECT network, mac, last_ip, last_seen_ms, missed, gone, tell_me FROM network_devices "
        "ORDER BY network, mac",
        -1, &rows, nullptr);
    std::vector<std::string> described;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::string row;
        // Each of the seven columns is read as text. A NULL or empty value shows as "-", so a
        // device never seen reads as "- 0" for its last_ip and last_seen_ms.
        for (int column = 0; column < 7; ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, column));
            row += (column == 0 ? "" : " ") + std::string(text != nullptr && *text != '\0' ? text : "-");
        }
        described.push_back(row);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return described;
}

// One scan of prefix that leaves a network of its own, with gateway and mac seen at minute.
ScanRecord scanOnItsOwnNetwork(const std::string& prefix, const std::string& gateway, const std::string& mac,
                               int minute) {
    // The device's address is the prefix plus "11"; for example, "198.51.100." gives
    // 198.51.100.11.
    const std::string ip = prefix + "11";
    ScanRecord scan{"eth0 (" + prefix + "1)", prefix, kStart + std::chrono::minutes(minute), true, 1,
                    {{ip, mac, "", true}}};
    // The start in milliseconds is taken once, before the lambda, and copied into it with the
    // other locals by the [=] capture.
    const std::int64_t at = millisecondsOf(scan.started);
    // The step appends one new KnownNetwork and returns its index. Because it always adds rather
    // than looking up, each call to scanOnItsOwnNetwork yields a network of its own, numbered 1,
    // 2, … in the rows in the order recorded.
    scan.networkStep = [=](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
        KnownNetwork& network = networks.emplace_back();
        network.prefix = prefix;
        network.gatewayMac = gateway;
        network.scans = 1;
        network.lastMs = at;
        // operator[] creates the device's entry under its mac in the fresh network.
        NetworkDevice& device = network.devices[mac];
        device.lastIp = ip;
        device.lastSeenMs = at;
        // tellMe here is what shows as the last column "1" of a seen device's row. Marked devices
        // show "0" there.
        device.tellMe = true;
        device.scansSeen = 2;  // kept as long as any device, not as one seen once
        return networks.size() - 1;
    };
    return scan;
}

// SetUp opens the log inside the temporary directory, and the assertion requires the empty string
// back. The locked-history test later reads that file for the "history not changed" line.
class MarkKnown : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openLogFile(m_dir.file("lumo.log")), ""); }
    std::string path() const { return m_dir.file(kHistoryFileName); }
    testing::TempDir m_dir;
};

TEST_F(MarkKnown, AddsEachMacToEveryNetworkThatLacksIt) {
    // Both scans below are at minute 1, so both seen devices share this last_seen_ms.
    const std::string seenMs = std::to_string(millisecondsOf(kStart + std::chrono::minutes(1)));
    {
        History history(path(), kStart);
        // With no network recorded yet, markKnown still returns true and writes no row.
        EXPECT_TRUE(history.markKnown({"02:00:00:00:01:09"})) << "no network yet: nothing to mark";
        ASSERT_TRUE(
            history.record(scanOnItsOwnNetwork("198.51.100.", "02:00:00:00:01:fe", "02:00:00:00:01:01", 1)));
        ASSERT_TRUE(
            history.record(scanOnItsOwnNetwork("203.0.113.", "02:00:00:00:02:fe", "02:00:00:00:02:01", 1)));
        // One row for each network's single device seen.
        EXPECT_EQ(networkDevices(path()).size(), 2u);

        // Four entries are given. Only two reach the rows: "02-00-00-00-01-0A" is stored as
        // "02:00:00:00:01:0a", in lower case with colons, while the broadcast address and "no mac"
        // give no row.
        ASSERT_TRUE(
            history.markKnown({"02:00:00:00:01:01", "02-00-00-00-01-0A", "ff:ff:ff:ff:ff:ff", "no mac"}));
        // Network 1 now has a row for 01:0a too, but it was never seen, so only 01:01 is returned
        // here.
        const std::vector<KnownDevice> seen = history.knownDevices("198.51.100.");
        ASSERT_EQ(seen.size(), 1u) << "a known device never seen is no row of the history window";
        EXPECT_EQ(seen[0].mac, "02:00:00:00:01:01");
    }
    // Network 1 keeps its seen row for 01:01 untouched and gains 01:0a. Network 2 gains both
    // marked macs as unseen and gone with tell_me 0, beside its own seen 02:01.
    const std::vector<std::string> marked = {
        "1 02:00:00:00:01:01 198.51.100.11 " + seenMs + " 0 0 1",  // as it was: seen, and "tell me"
        "1 02:00:00:00:01:0a - 0 0 1 0",
        "2 02:00:00:00:01:01 - 0 0 1 0",
        "2 02:00:00:00:01:0a - 0 0 1 0",
        "2 02:00:00:00:02:01 203.0.113.11 " + seenMs + " 0 0 1",
    };
    EXPECT_EQ(networkDevices(path()), marked);

    // Opened again long after, and marked again: known devices stay with their networks.
    History later(path(), kStart + std::chrono::hours(24 * 399));
    // Reopened at day 399, after the first History was closed by its scope: no row is dropped or
    // changed.
    EXPECT_EQ(networkDevices(path()), marked);
    // Marking a mac that every network already has adds no duplicate row and changes none.
    ASSERT_TRUE(later.markKnown({"02:00:00:00:01:0a"}));
    EXPECT_EQ(networkDevices(path()), marked);
}

TEST_F(MarkKnown, KnownDevicesGoWithTheirNetworkAfter400Days) {
    {
        History history(path(), kStart);
        ASSERT_TRUE(
            history.record(scanOnItsOwnNetwork("198.51.100.", "02:00:00:00:01:fe", "02:00:00:00:01:01", 0)));
        // Network 1 already has 01:01, so this adds only 01:0a to it, making two rows.
        ASSERT_TRUE(history.markKnown({"02:00:00:00:01:0a"}));
        // 60 × 24 × 30 = 43200 minutes, which is thirty days after the first scan.
        const int later = 60 * 24 * 30;
        ASSERT_TRUE(history.record(
            scanOnItsOwnNetwork("203.0.113.", "02:00:00:00:02:fe", "02:00:00:00:02:01", later)));
        // Only network 2 lacks 01:0a at this point, so this call adds one row for it. The count
        // goes 2 + 1 (network 2's seen device) + 1 = 4.
        ASSERT_TRUE(history.markKnown({"02:00:00:00:01:0a"}));
        ASSERT_EQ(networkDevices(path()).size(), 4u);
    }
    { History pruned(path(), kStart + std::chrono::hours(24 * 401)); }
    // The reopening at day 401 happens inside its own scope, so it is closed before the read.
    // Network 1 was last scanned 401 days before that opening and network 2 371 days before it.
    // Only network 1's rows go, its known device with them.
    const std::string seenMs = std::to_string(millisecondsOf(kStart + std::chrono::minutes(60 * 24 * 30)));
    EXPECT_EQ(networkDevices(path()),
              (std::vector<std::string>{"2 02:00:00:00:01:0a - 0 0 1 0",
                                        "2 02:00:00:00:02:01 203.0.113.11 " + seenMs + " 0 0 1"}));
}

// A separate connection takes the write lock, and markKnown must then return false, log the
// failure, and leave the file with only the recorded device's row.
TEST_F(MarkKnown, ALockedHistoryMarksNothingAndSaysSo) {
    History history(path(), kStart);
    ASSERT_TRUE(
        history.record(scanOnItsOwnNetwork("198.51.100.", "02:00:00:00:01:fe", "02:00:00:00:01:01", 0)));
    sqlite3* holder = nullptr;  // another program's write, held past the history's busy time
    ASSERT_EQ(sqlite3_open(path().c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so any writer on another connection is refused
    // until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(history.markKnown({"02:00:00:00:01:0a"}));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_NE(testing::readFile(m_dir.file("lumo.log")).find("msg=\"history not changed\""),
              std::string::npos);
    // The one row is the device from the scan, so none of the attempted mark was written.
    EXPECT_EQ(networkDevices(path()).size(), 1u) << "nothing of it was kept";
    // The same History object works again once the lock is gone, and adds 01:0a to network 1 as
    // its second row.
    EXPECT_TRUE(history.markKnown({"02:00:00:00:01:0a"})) << "once the lock is let go";
    EXPECT_EQ(networkDevices(path()).size(), 2u);
}

}  // namespace
}  // namespace lumo
