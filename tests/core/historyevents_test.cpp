// The watch's side of the history: events kept with the scan that found them and named after its
// names pass, read in order by each watcher, the watchers' places, what is kept only for a week,
// and the migration of a history of version 3.
#include <sqlite3.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "history/history.h"
#include "history/historytime.h"
#include "logging/logger.h"
#include "scan/watchevents.h"
#include "tests/support/namerecords.h"
#include "tests/support/sqlitefile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

// Tests the events that a history keeps with each recorded scan, and the passes that read them.
// The scan helper builds a scan from a list of MACs and records it through History::record, with a
// network step that calls stepNetworks. The events that step returns come back with ids that
// History::untoldEvents later pages through per network. Each test uses its own temporary file:
// the second reopens it at later clock times to see what is pruned, and the third rewrites it to
// the version 3 schema and opens it again.
const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));
const std::string kPrefix = "198.51.100.";
const std::string R = "02:00:00:00:00:01", A = "02:00:00:00:00:0a", B = "02:00:00:00:00:0b";
const std::string F = "02:00:00:00:00:f1";  // seen once

// Row count of table, or -1 if the statement yields no row; table may carry a WHERE clause, as the
// flood test passes one.
std::int64_t count(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr);
    const std::int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return n;
}

class HistoryEventsTest : public ::testing::Test {
protected:
    // openLogFile returns an empty string on success, so a log that cannot open stops the test
    // before any history is made.
    void SetUp() override { ASSERT_EQ(openLogFile(m_dir.file("lumo.log")), ""); }
    std::string path() const { return m_dir.file(kHistoryFileName); }

    // A scan at minute, the gateway R at .1 and the devices at .10 and on, stepped as a session
    // steps it; the events it kept.
    static std::vector<WatchEvent> scan(History& history, std::chrono::minutes at,
                                        std::vector<std::string> present, std::int64_t* network = nullptr) {
        // The gateway comes first and is always present, so devices.size() is present.size() + 1;
        // the devices at .10 onward follow the order of present.
        std::vector<Device> devices = {{kPrefix + "1", R, "", true}};
        int host = 10;
        for (const std::string& mac : present) {
            devices.push_back({kPrefix + std::to_string(host++), mac, "", true});
        }
        const NetworkScan networkScan{kStart + at, kPrefix, kPrefix + "1", R, devices};
        ScanRecord record{"eth0 (198.51.100.1)", kPrefix, kStart + at, true, devices.size(), devices};
        // The lambda holds networkScan by reference, which is safe only because record calls it
        // before this function returns.
        record.networkStep = [&](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>& events) {
            return stepNetworks(networks, networkScan, std::chrono::seconds(0), events);
        };
        const std::optional<RecordedScan> recorded = history.record(record);
        EXPECT_TRUE(recorded);
        if (network != nullptr && recorded) {
            *network = recorded->networkId;
        }
        // A failed record has already failed the test through EXPECT_TRUE; an empty list keeps the
        // callers' size checks meaningful.
        return recorded ? recorded->events : std::vector<WatchEvent>();
    }

    testing::TempDir m_dir;
};

TEST_F(HistoryEventsTest, AreKeptInOrderNamedAfterThePassAndReadByEachWatcher) {
    History history(path(), kStart);
    std::int64_t network = 0;
    const std::int64_t before = history.lastEventId();
    // The first scan of a network only learns its devices and raises no event.
    EXPECT_TRUE(scan(history, std::chrono::minutes(0), {A}, &network).empty()) << "a network's first scan";
    ASSERT_TRUE(
        history.recordNames(testing::nameRecords({{{A, kPrefix + "10"}, {"", "phone.local", ""}}}, kStart)));
    // B is new at minute 1, so this is the one New event; A was already known.
    std::vector<WatchEvent> joined = scan(history, std::chrono::minutes(1), {A, B});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_GT(joined[0].id, before);
    // The name set here is stored by nameEvents, and the reads below return it instead of what the
    // history knew.
    joined[0].name = "laptop.local";
    ASSERT_TRUE(history.nameEvents(joined));
    const std::vector<WatchEvent> left = scan(history, std::chrono::minutes(2), {});
    // A and B are absent at minute 2 and again at minute 3, and only the second absence makes them
    // Gone.
    const std::vector<WatchEvent> gone = scan(history, std::chrono::minutes(3), {});
    ASSERT_EQ(gone.size(), 2u) << "absent from two scans";
    EXPECT_EQ(gone[0].name, "phone.local") << "a device gone is named as the history last knew it";
    EXPECT_EQ(gone[0].lastSeen, kStart + std::chrono::minutes(1));

    // From before, from kStart and with room for 100, the reads get New B, Gone A and Gone B,
    // oldest first.
    const UntoldEvents all = history.untoldEvents(network, before, kStart, 100);
    ASSERT_EQ(all.events.size(), 3u);
    EXPECT_EQ(all.events[0].kind, WatchEventKind::New);
    EXPECT_EQ(all.events[0].name, "laptop.local") << "as the pass named it";
    EXPECT_EQ(all.events[0].network, "198.51.100.0/24");
    EXPECT_EQ(all.events[1].mac, A);
    EXPECT_EQ(all.events[1].kind, WatchEventKind::Gone);
    EXPECT_EQ(all.events[1].lastSeen, kStart + std::chrono::minutes(1));
    EXPECT_EQ(all.missed, 0u);
    EXPECT_EQ(all.lastId, gone[1].id);

    // With a limit of 1, only Gone B is returned; New B and Gone A count as missed, and the oldest
    // of them, at minute 1, gives missedSince.
    const UntoldEvents newest = history.untoldEvents(network, before, kStart, 1);
    ASSERT_EQ(newest.events.size(), 1u) << "the newest within the limit";
    EXPECT_EQ(newest.events[0].id, gone[1].id);
    EXPECT_EQ(newest.missed, 2u);
    EXPECT_EQ(newest.missedSince, kStart + std::chrono::minutes(1));
    // From minute 2, both Gone events at minute 3 are returned, and New B at minute 1 counts as
    // missed.
    const UntoldEvents recent = history.untoldEvents(network, before, kStart + std::chrono::minutes(2), 100);
    EXPECT_EQ(recent.events.size(), 2u);
    EXPECT_EQ(recent.missed, 1u) << "older than asked for";
    EXPECT_TRUE(history.untoldEvents(network, all.lastId, kStart, 100).events.empty());
    EXPECT_TRUE(history.untoldEvents(network + 1, before, kStart, 100).events.empty()) << "another network's";

    EXPECT_EQ(history.watcherPlace(network, "eth0", ""), std::nullopt);
    // A watcher's place is kept per network, interface and the third key, so "" and "lab" hold
    // different ids.
    ASSERT_TRUE(history.keepWatcherPlace(network, "eth0", "", joined[0].id, kStart));
    ASSERT_TRUE(history.keepWatcherPlace(network, "eth0", "lab", all.lastId, kStart));
    EXPECT_EQ(history.watcherPlace(network, "eth0", ""), joined[0].id);
    EXPECT_EQ(history.watcherPlace(network, "eth0", "lab"), all.lastId);
    EXPECT_EQ(history.watcherPlace(network, "wlan0", ""), std::nullopt);

    // Forgetting B drops its New and Gone events, leaving only Gone A.
    ASSERT_TRUE(history.forget(kPrefix, B));
    EXPECT_EQ(history.untoldEvents(network, before, kStart, 100).events.size(), 1u) << "with the device";
}

// Events go after a week, and a device seen in one scan only with them (a flood of fake MACs);
// one seen twice, or known from an import and never seen, stays.
TEST_F(HistoryEventsTest, AWeekIsAllAFloodLeavesBehind) {
    {
        History history(path(), kStart);
        // A is in all three scans, F only in the one at minute 1. F is absent once, so it stays
        // New and the file keeps a single event.
        scan(history, std::chrono::minutes(0), {A});
        scan(history, std::chrono::minutes(1), {A, F});
        scan(history, std::chrono::minutes(2), {A});
        // A device row that no scan has seen, like an import.
        testing::sqlite(
            path(),
            "INSERT INTO network_devices VALUES ((SELECT id FROM networks), '02:00:00:00:00:99', '', 0, 0, "
            "1, 0);");
    }
    EXPECT_EQ(count(path(), "events"), 1);
    const std::int64_t devices = count(path(), "network_devices");
    { History sixDays(path(), kStart + std::chrono::hours(24 * 6)); }
    EXPECT_EQ(count(path(), "events"), 1);
    EXPECT_EQ(count(path(), "network_devices"), devices);
    { History eightDays(path(), kStart + std::chrono::hours(24 * 8)); }
    EXPECT_EQ(count(path(), "events"), 0);
    EXPECT_EQ(count(path(), "network_devices"), devices - 1);
    // The scan counts lack both F, which was pruned, and the imported row, which has none.
    EXPECT_EQ(count(path(), "network_device_scans"), devices - 2) << "the import has no count";
    EXPECT_EQ(count(path(), "runs WHERE mac = '" + F + "'"), 0);
    EXPECT_EQ(count(path(), "runs WHERE mac = '" + A + "'"), 1);
}

// A history of version 3 takes the new tables in place: a device whose runs span two scans counts
// as seen in two, the networks' gateways are known, and nothing was told yet.
TEST_F(HistoryEventsTest, AVersionThreeFileIsMigratedInPlace) {
    {
        History history(path(), kStart);
        scan(history, std::chrono::minutes(0), {A});
        scan(history, std::chrono::minutes(1), {A, F});
    }
    // kBackToVersion3 rewrites the file to the version 3 schema, and the History below migrates it
    // on open.
    testing::sqlite(path(), testing::kBackToVersion3);
    History history(path(), kStart);
    ASSERT_TRUE(history.isOn()) << history.offReason();
    std::vector<KnownNetwork> migrated;
    ScanRecord next{"eth0 (198.51.100.1)",         kPrefix, kStart + std::chrono::minutes(2), true, 1,
                    {{kPrefix + "1", R, "", true}}};
    // The step only copies the networks that record passes in and adds no event, so the counts
    // checked below are the ones the migration set.
    next.networkStep = [&](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
        migrated = networks;
        return std::size_t{0};
    };
    ASSERT_TRUE(history.record(next));
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_EQ(migrated[0].gateways, std::set<std::string>{R});
    EXPECT_FALSE(migrated[0].metInChange);
    // A and R appear in the scans at minutes 0 and 1, so the span of their runs gives 2, and F in
    // only one gives 1.
    EXPECT_EQ(migrated[0].devices.at(A).scansSeen, 2);
    EXPECT_EQ(migrated[0].devices.at(F).scansSeen, 1);
    EXPECT_EQ(migrated[0].devices.at(R).scansSeen, 2);
    EXPECT_EQ(history.lastEventId(), 0) << "version 3 kept no event";
}

}  // namespace
}  // namespace lumo
