// The device history: what a sequence of scans leaves in the database, and what it does with files
// that are not what they should be.
#include "history/history.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "files/filelock.h"
#include "history/historytime.h"
#include "logging/logger.h"
#include "tests/support/namerecords.h"
#include "tests/support/nobody.h"
#include "tests/support/sqlitefile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::sqlite;

// Every scan time is kStart plus whole minutes (kStart itself is 20000 days past the clock's
// epoch), so expected times can be written as exact offsets such as kStart + 2 minutes.
const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));

// The third field stays empty. Devices are online unless the caller passes false, as the silent
// ones in the tests do.
Device device(const std::string& ip, const std::string& mac, bool online = true) {
    return {ip, mac, "", online};
}

// Builds a scan of the prefix "198.51.100." that started minute minutes after kStart. The count
// field takes devices.size() before the vector is moved into the last field, and a braced list
// evaluates its items left to right, so the count is the real number of devices.
ScanRecord scanOf(std::vector<Device> devices, int minute) {
    return {"eth0 (198.51.100.1)", "198.51.100.",     kStart + std::chrono::minutes(minute), true,
            devices.size(),        std::move(devices)};
}

// A network of the test's prefix, not kept yet, that one scan at atMs knew.
KnownNetwork networkOf(const std::string& gatewayMac, std::int64_t atMs,
                       std::map<std::string, NetworkDevice> devices) {
    // The id is left at its default. The caller pushes the result into the step's vector and
    // returns its index to choose it.
    KnownNetwork network;
    network.prefix = "198.51.100.";
    network.gatewayMac = gatewayMac;
    network.scans = 1;
    network.lastMs = atMs;
    network.devices = std::move(devices);
    return network;
}

// Opens its own read-only connection, so it only sees committed rows. If the table does not exist,
// prepare fails, the step yields no row and the result is -1. The migration test reads that -1 as
// "table absent".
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

// Each test gets a fresh directory for the history file and another for the log, so log searches
// only see what that test wrote.
class HistoryTest : public ::testing::Test {
protected:
    // openLogFile returns an empty string on success and a reason otherwise.
    void SetUp() override { ASSERT_EQ(openLogFile(m_log.file("lumo.log")), ""); }
    std::string log() const { return readFile(m_log.file("lumo.log")); }
    std::string path() const { return m_dir.file(kHistoryFileName); }

    testing::TempDir m_dir;
    testing::TempDir m_log;
};

// Scan after scan of one network, each step with what the history must say after it.
TEST_F(HistoryTest, RecordsPresenceAsRunsAndKnowsWhatIsNewGoneAndMoved) {
    // The same MAC shows up in three forms: a, then aMoved at another address, while b uses the
    // short form.
    const Device a = device("198.51.100.11", "02:00:00:00:01:01");
    const Device b = device("198.51.100.12", "2:0:0:0:1:2", false);  // arp's short form
    const Device c = device("198.51.100.13", "02:00:00:00:01:03");
    const Device aMoved = device("198.51.100.21", "02:00:00:00:01:01");
    // The first octet 01 has the group bit set, so the history must leave this MAC out of its
    // devices and out of the run counts.
    const Device group = device("198.51.100.14", "01:00:5e:00:00:01");
    // Expected counts are cumulative across steps. runs goes 2, 3, 3, 3, 4, 5, 6: a and b open two
    // runs (the group MAC opens none), c adds one, an unchanged scan adds none, b's absence ends a
    // run without adding one, a's new address opens one, b's return opens one, and b switching
    // from silent to answering opens another.
    struct Step {
        const char* name;
        std::vector<Device> devices;
        std::size_t newMacs;
        std::size_t goneMacs;
        std::int64_t runs;  // in the file afterwards
        std::vector<std::string> newIps;
        std::map<std::string, std::string> earlierIps;  // ip → the MAC's address before
    };
    const Step steps[] = {
        {"first scan: nothing is new", {a, b, group}, 0, 0, 2, {}, {}},
        {"a new MAC", {a, b, c}, 1, 0, 3, {"198.51.100.13"}, {}},
        {"unchanged: no new run", {a, b, c}, 0, 0, 3, {}, {}},
        {"a MAC gone", {a, c}, 0, 1, 3, {}, {}},
        {"an address changed", {aMoved, c}, 0, 0, 4, {}, {{"198.51.100.21", "198.51.100.11"}}},
        {"b is back: a new run, not new", {aMoved, b, c}, 0, 0, 5, {}, {}},
        {"b answers now: a new run", {aMoved, device("198.51.100.12", "2:0:0:0:1:2"), c}, 0, 0, 6, {}, {}},
    };
    // Opening at kStart means nothing can be old enough to prune. The file starts empty in the
    // fixture's directory.
    History history(path(), kStart);
    ASSERT_TRUE(history.isOn());
    // The pre-increment puts the first scan at minute 1 and the seventh at minute 7.
    int minute = 0;
    for (const Step& step : steps) {
        // record returns no value when the scan was not written. The log is printed to explain
        // why.
        const std::optional<RecordedScan> recorded = history.record(scanOf(step.devices, ++minute));
        ASSERT_TRUE(recorded) << step.name << "\n" << log();
        EXPECT_EQ(recorded->newMacs, step.newMacs) << step.name;
        EXPECT_EQ(recorded->goneMacs, step.goneMacs) << step.name;
        EXPECT_EQ(count(path(), "runs"), step.runs) << step.name;
        for (const Device& seen : step.devices) {
            // The result's devices are looked up by the pair of MAC and address the scan reported.
            const auto found = recorded->devices.find({seen.MAC, seen.IP});
            if (seen.MAC == group.MAC) {
                EXPECT_EQ(found, recorded->devices.end()) << "a group address is no device";
                continue;
            }
            ASSERT_NE(found, recorded->devices.end()) << step.name << " " << seen.IP;
            // A device counts as new only where the step lists its address. On the first scan
            // nothing is new, even though every MAC is unseen.
            const bool isNew = std::count(step.newIps.begin(), step.newIps.end(), seen.IP) != 0;
            EXPECT_EQ(found->second.isNew, isNew) << step.name << " " << seen.IP;
            const auto earlier = step.earlierIps.find(seen.IP);
            // earlierIp stays empty except for a MAC whose address changed in this very scan.
            EXPECT_EQ(found->second.earlierIp, earlier == step.earlierIps.end() ? "" : earlier->second)
                << step.name << " " << seen.IP;
        }
    }
    // An eighth scan, at minute 8. c first appeared in the second step, at minute 2, and has been
    // in every scan since, so its firstSeen stays at minute 2.
    const auto firstOfC = history.record(scanOf({c}, ++minute))->devices.at({c.MAC, c.IP}).firstSeen;
    EXPECT_EQ(firstOfC, kStart + std::chrono::minutes(2));
    // One scans row per record call, so the count equals the last minute, 8.
    EXPECT_EQ(count(path(), "scans"), minute);
    // The second step's summary line in the log, with one new MAC and none gone.
    EXPECT_NE(log().find("msg=history new=1 gone=0"), std::string::npos) << log();
}

// Two networks are recorded 30 days apart. Reopening at day 399 prunes nothing, and reopening at
// day 401 prunes only the older network's rows.
TEST_F(HistoryTest, ScansRunsAndNamesOlderThan400DaysGoAtStartUp) {
    {
        History history(path(), kStart);
        // Each pair of scans on a network of its own, which knows its one device from both: seen
        // more than once, so that only the 400 days prune it.
        const auto onANetworkOfItsOwn = [&](int minute, const std::string& mac, const std::string& ip) {
            for (const int at : {minute, minute + 1}) {
                ScanRecord scan = scanOf({device(ip, mac)}, at);
                // The step captures the scan's start in milliseconds, so the network's lastMs and
                // the device's time match the scan.
                const std::int64_t ms = millisecondsOf(scan.started);
                scan.networkStep = [=](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
                    if (at == minute) {
                        networks.push_back(networkOf(mac, ms, {{mac, {ip, ms, 0, false, false, 2, false}}}));
                    }
                    return networks.size() - 1;
                };
                if (!history.record(scan)) {
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(onANetworkOfItsOwn(0, "02:00:00:00:01:01", "198.51.100.11"));
        ASSERT_TRUE(history.recordNames(
            testing::nameRecords({{{"02:00:00:00:01:01", "198.51.100.11"}, {"old.local", "", ""}}}, kStart)));
        // 60 × 24 × 30 = 43200 minutes, that is 30 days after kStart.
        const int later = 60 * 24 * 30;
        ASSERT_TRUE(onANetworkOfItsOwn(later, "02:00:00:00:01:02", "198.51.100.12"));
        ASSERT_TRUE(history.recordNames(
            testing::nameRecords({{{"02:00:00:00:01:02", "198.51.100.12"}, {"new.local", "", ""}}},
                                 kStart + std::chrono::minutes(later))));
    }
    // Rows each network's pair of scans leaves in each table: two scans rows, and one row in each
    // of the others.
    const std::pair<const char*, int> tables[] = {{"scans", 2},
                                                  {"runs", 1},
                                                  {"identity_records", 1},
                                                  {"networks", 1},
                                                  {"network_devices", 1},
                                                  {"network_device_scans", 1}};
    { History soon(path(), kStart + std::chrono::hours(24 * 399)); }
    // At day 399 the older pair is 399 days old, still under 400, so every table holds twice its
    // per-network count.
    for (const auto& [table, perNetwork] : tables) {
        EXPECT_EQ(count(path(), table), 2 * perNetwork) << table;
    }
    { History later(path(), kStart + std::chrono::hours(24 * 401)); }
    // At day 401 the day-0 rows are 401 days old and go, while the day-30 rows are 371 days old
    // and stay.
    for (const auto& [table, perNetwork] : tables) {
        EXPECT_EQ(count(path(), table), perNetwork)
            << table << ": only what 30 days later left is younger than 400 days";
    }
}

// Only the owner may read or write the file: the permission bits must come out as 0600.
TEST_F(HistoryTest, IsMadeForItsUserAlone) {
    { History history(path(), kStart); }
    struct stat status {};
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The history renames a damaged file aside under a name containing ".damaged-". This lists such
// names in dir so a test can tell whether that happened.
std::vector<std::string> damagedCopies(const fs::path& dir) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos) {
            copies.push_back(name);
        }
    }
    return copies;
}

// Each fault costs one log line and the history alone; the rest of lumo never sees it.
TEST_F(HistoryTest, FaultsCostTheHistoryAtMost) {
    // A well-formed file with one scan, used as the source for the truncated and newer-schema
    // copies.
    const std::string good = m_dir.file("good.sqlite3");
    {
        History history(good, kStart);
        ASSERT_TRUE(history.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 0)));
    }
    // on and readOnly are the expected states. keptAside means a ".damaged-" copy must exist
    // afterwards. logged is a substring that the log must contain.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        bool on;
        bool readOnly;
        bool keptAside;
        const char* logged;
    };
    // Garbage and a truncated file are set aside and the history starts afresh, so it stays on and
    // records. A newer schema is opened read-only and left untouched. A FIFO or a directory turns
    // the history off.
    const Case cases[] = {
        {"garbage", [](const std::string& p) { testing::writeFile(p, std::string(4096, 'x')); }, true, false,
         true, "history damaged"},
        {"truncated database",
         [&](const std::string& p) {
             fs::copy_file(good, p);
             ::truncate(p.c_str(), 3000);
         },
         true, false, true, "history damaged"},
        {"schema from a newer lumo",
         [&](const std::string& p) {
             fs::copy_file(good, p);
             // A user_version above what this build knows marks the schema as coming from a newer
             // lumo.
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         true, true, false, "history read-only"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, false, false,
         "not a regular file"},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, false, false, false,
         "history off"},
    };
    // Each case gets its own directory and log, so a ".damaged-" copy or log line from one case
    // cannot satisfy another.
    for (const Case& c : cases) {
        testing::TempDir dir;
        testing::TempDir logDir;
        ASSERT_EQ(openLogFile(logDir.file("lumo.log")), "");
        const std::string p = dir.file(kHistoryFileName);
        c.prepare(p);
        // Content is taken only from a regular file: a FIFO would block an open for reading until
        // a writer appears, and a directory has no bytes to compare.
        const std::string before = fs::is_regular_file(p) ? readFile(p) : "";
        {
            History history(p, kStart);
            EXPECT_EQ(history.isOn(), c.on) << c.name;
            EXPECT_EQ(history.isReadOnly(), c.readOnly) << c.name;
            // The scan at minute 5 must be written only when the history is on and writable.
            const bool recorded =
                history.record(scanOf({device("198.51.100.12", "02:00:00:00:01:02")}, 5)).has_value();
            EXPECT_EQ(recorded, c.on && !c.readOnly) << c.name;
        }
        // A ".damaged-" copy exists exactly in the cases that expect the file to be set aside.
        EXPECT_EQ(damagedCopies(dir.path()).empty(), !c.keptAside) << c.name;
        if (c.readOnly) {
            // In the read-only case the file's bytes must match what was there before opening,
            // byte for byte.
            EXPECT_EQ(readFile(p), before) << c.name << ": nothing written";
        }
        const std::string said = readFile(logDir.file("lumo.log"));
        EXPECT_NE(said.find(c.logged), std::string::npos) << c.name << "\n" << said;
    }
}

TEST_F(HistoryTest, AReadOnlyDirectoryTurnsTheHistoryOffForTheRun) {
    // Only root can switch the child to another user, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // The log directory and file are opened to everyone, so the child can append to the same log
    // after it drops its rights.
    ASSERT_EQ(::chmod(m_log.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(m_log.file("lumo.log").c_str(), 0666), 0);
    // The child reports through its exit code: 3 if it could not become nobody or open the log, 4
    // if the history came on or recorded a scan, and 0 otherwise.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!testing::becomeNobody() || !openLogFile(m_log.file("lumo.log")).empty()) {
            ::_exit(3);
        }
        History history(m_dir.file(kHistoryFileName), kStart);  // root's directory: nobody may add files
        ::_exit(!history.isOn() && !history.record(scanOf({}, 0)) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent only checks the child's exit code. The log is printed on failure because the
    // child wrote its reason there.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    // The child's "history off" line must have reached the shared log.
    EXPECT_NE(log().find("msg=\"history off\""), std::string::npos) << log();
}

// A lock held past two seconds costs that scan; the next one is recorded.
TEST_F(HistoryTest, ALockHeldTooLongCostsOneScan) {
    History history(path(), kStart);
    // A second connection that holds the database's exclusive lock, so the history's write cannot
    // start.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    // The history gives up on the write instead of waiting without end. That scan is lost.
    EXPECT_FALSE(history.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 0)));
    // The 1900 ms lower bound shows it waited about the two seconds before giving up, with a
    // margin for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    // Committing releases the lock, so the next scan must be written.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(history.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 1)));
    EXPECT_NE(log().find("history not recorded"), std::string::npos) << log();
}

// What the history's records hold of mac: "ip source=value" of each, by address and source.
std::string namesOf(const std::string& path, const std::string& mac) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ip || ' ' || source || '=' || value FROM identity_records "
                       "WHERE mac = ?1 AND kind = 'name' ORDER BY ip, source",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, mac.c_str(), -1, SQLITE_TRANSIENT);
    std::string found;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        found += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        found += ';';
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}

// Names are kept by card and address; a source that found nothing the next time keeps its name.
TEST_F(HistoryTest, KeepsTheNamesOfEachPass) {
    // The nameRecords triples map, in order, to dns, mdns and netbios, as the expected strings
    // below show.
    History history(path(), kStart);
    // The first pass gives the MAC in its short form. The second device's record has no names at
    // all.
    ASSERT_TRUE(history.recordNames(
        testing::nameRecords({{{"2:0:0:0:1:1", "198.51.100.11"}, {"nas.example.test", "nas.local", ""}},
                              {{"02:00:00:00:01:02", "198.51.100.12"}, {}}},
                             kStart)));
    // The second pass finds only a netbios name at .11. The dns and mdns names from the first pass
    // must survive, and the same MAC at .21 gets a row of its own.
    ASSERT_TRUE(history.recordNames(
        testing::nameRecords({{{"02:00:00:00:01:01", "198.51.100.11"}, {"", "", "NAS"}},
                              {{"02:00:00:00:01:01", "198.51.100.21"}, {"", "moved.local", ""}}},
                             kStart + std::chrono::minutes(1))));
    // Asking with the long form finds the names given under the short form, so the history stores
    // the MAC in its long form. That gives three sources at .11 and one at .21.
    EXPECT_EQ(namesOf(path(), "02:00:00:00:01:01"),
              "198.51.100.11 dns=nas.example.test;198.51.100.11 mdns=nas.local;198.51.100.11 netbios=NAS;"
              "198.51.100.21 mdns=moved.local;");
    EXPECT_EQ(namesOf(path(), "02:00:00:00:01:02"), "") << "a device without a name has no row";
}

// What the history window and the command line read: each device with its last address, times,
// count, the strip of the last scans, new and gone; and a device forgotten is gone from it.
TEST_F(HistoryTest, KnowsEveryDeviceOfANetworkAndForgetsOneOnRequest) {
    using P = Presence;
    const Device a = device("198.51.100.11", "02:00:00:00:01:01");
    const Device b = device("198.51.100.12", "02:00:00:00:01:02", false);
    const Device c = device("198.51.100.13", "02:00:00:00:01:03");
    const Device aMoved = device("198.51.100.21", "02:00:00:00:01:01");
    const Device d = device("198.51.100.14", "02:00:00:00:01:04");
    // b is silent in both scans it appears in. c first appears in the second scan. a moves to .21
    // in the third.
    History history(path(), kStart);
    // A history with no scans knows no devices.
    EXPECT_TRUE(history.knownDevices("198.51.100.").empty());
    ASSERT_TRUE(history.record(scanOf({a, b}, 1)));
    ASSERT_TRUE(history.record(scanOf({a, b, c}, 2)));
    ASSERT_TRUE(history.record(scanOf({aMoved, c}, 3)));
    ASSERT_TRUE(history.recordNames(
        testing::nameRecords({{{aMoved.MAC, aMoved.IP}, {"nas.example.test", "", ""}}}, kStart)));

    // a's entry has its last address (.21), the first scan at minute 1 as firstSeen, the third
    // scan at minute 3 as lastSeen, and three scans seen. Its dns name is attached even though it
    // was recorded at kStart, before those scans.
    std::vector<KnownDevice> known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 3u);
    EXPECT_EQ(known[0].mac, "02:00:00:00:01:01");
    EXPECT_EQ(known[0].lastIp, "198.51.100.21");
    EXPECT_EQ(known[0].firstSeen, kStart + std::chrono::minutes(1));
    EXPECT_EQ(known[0].lastSeen, kStart + std::chrono::minutes(3));
    EXPECT_EQ(known[0].scansSeen, 3);
    EXPECT_EQ(known[0].presence, (std::vector<P>{P::Answered, P::Answered, P::Answered}));
    EXPECT_EQ(deviceNames(known[0].identity).dns, "nas.example.test");
    // b was silent in scans 1 and 2 and absent in scan 3. Silent scans still count toward
    // scansSeen (2), and its absence in the last scan makes it gone.
    EXPECT_EQ(known[1].presence, (std::vector<P>{P::Silent, P::Silent, P::Absent}));
    EXPECT_TRUE(known[1].isGone);
    EXPECT_EQ(known[1].scansSeen, 2);
    // c was new in scan 2. isNew looks only at the last scan, which is scan 3 here.
    EXPECT_FALSE(known[2].isNew) << "new in the scan before, not in the last";
    EXPECT_FALSE(known[2].isGone);

    // A fourth scan adds d, which is new now. b's absence is now older than the last scan, so b is
    // no longer marked gone.
    ASSERT_TRUE(history.record(scanOf({aMoved, c, d}, 4)));
    known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 4u);
    EXPECT_TRUE(known[3].isNew);
    EXPECT_FALSE(known[1].isGone) << "gone before the scan before the last";
    EXPECT_TRUE(history.knownDevices("203.0.113.").empty()) << "another network";

    // forget accepts c's MAC in its short form, and c leaves the list, so d moves up to index 2.
    ASSERT_TRUE(history.forget("198.51.100.", "2:0:0:0:1:3"));
    known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 3u);
    EXPECT_EQ(known[2].mac, "02:00:00:00:01:04");

    // Scans 5 through 39 hold only a: 35 more, so a has 4 + 35 = 39 scans seen.
    for (int scan = 5; scan < 40; ++scan) {
        ASSERT_TRUE(history.record(scanOf({aMoved}, scan)));
    }
    known = history.knownDevices("198.51.100.");
    // The presence strip keeps at most the last kPresenceScans scans, however many were recorded.
    EXPECT_EQ(known[0].presence.size(), kPresenceScans);
    EXPECT_EQ(known[0].scansSeen, 39);
    // d was last present in scan 4 and is absent from the 35 scans after it, so every slot in its
    // strip is Absent.
    EXPECT_EQ(known[2].presence, std::vector<P>(kPresenceScans, P::Absent));
}

// Two windows, or a window and a command-line scan, on one history: each scan is recorded.
TEST_F(HistoryTest, TwoAtOnceAreBothRecorded) {
    // Two History objects share one file, as two lumo processes would.
    History window(path(), kStart);
    History other(path(), kStart);
    ASSERT_TRUE(window.isOn() && other.isOn());
    // The writers alternate. Each sees the other's scan, so the one device keeps a single open
    // run.
    EXPECT_TRUE(window.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 0)));
    EXPECT_TRUE(other.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 1)));
    EXPECT_TRUE(window.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 2)));
    EXPECT_EQ(count(path(), "scans"), 3);
    EXPECT_EQ(count(path(), "runs"), 1) << "one run, extended by both";
}

// A lumo killed in the middle of writing leaves the file as the last whole scan left it.
TEST_F(HistoryTest, AKillDuringAWriteLosesNothingButThatScan) {
    // The child writes one byte to this pipe once its first scan is committed. The parent's read
    // waits on it.
    int recorded[2];
    ASSERT_EQ(::pipe(recorded), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child records scans in an endless loop. Only the SIGKILL below ends it.
    if (child == 0) {
        ::close(recorded[0]);
        History history(path(), kStart);
        std::vector<Device> devices;
        // 254 devices, with last MAC octets from host % 90 + 10, that is 10 to 99. Hosts 1 and 91
        // both get "11", so some MACs repeat at two addresses.
        for (int host = 1; host <= 254; ++host) {
            devices.push_back(device("198.51.100." + std::to_string(host),
                                     "02:00:00:00:03:" + std::to_string(host % 90 + 10)));
        }
        for (int scan = 0;; ++scan) {
            // Flipping one device's online state each scan means every scan has something to
            // write.
            devices[static_cast<std::size_t>(scan) % devices.size()].Online ^= true;  // a change each time
            if (history.record(scanOf(devices, scan)) && scan == 0) {
                (void)!::write(recorded[1], "1", 1);  // one whole scan is in: the kill may come
            }
        }
    }
    ::close(recorded[1]);
    char first = 0;
    // The parent closed its write end, so if the child dies before writing, read returns 0 instead
    // of blocking and firstRecorded is false.
    const bool firstRecorded = ::read(recorded[0], &first, 1) == 1;  // however loaded the machine is
    ::close(recorded[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the middle of later writes
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(firstRecorded) << "the child never recorded a scan";

    // SQLite's own integrity check must report "ok" on the file the kill left.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    // At least the first, signalled scan survived.
    const std::int64_t scans = count(path(), "scans");
    EXPECT_GT(scans, 0);
    {
        // A fresh History must open the killed file as valid, with no ".damaged-" copy, and add
        // exactly one scan to it.
        History again(path(), kStart);
        EXPECT_TRUE(again.isOn());
        EXPECT_TRUE(again.record(scanOf({device("198.51.100.11", "02:00:00:00:01:01")}, 100000)));
    }
    EXPECT_EQ(count(path(), "scans"), scans + 1);
    EXPECT_TRUE(damagedCopies(m_dir.path()).empty());
}

// Another lumo with the file open: a damaged file stays where it is, and this one goes without.
TEST_F(HistoryTest, ADamagedFileInUseIsLeftAlone) {
    // The same garbage that the FaultsCostTheHistoryAtMost test sets aside, but here a read lock
    // on the history's lock byte is held, as a running lumo would hold it.
    testing::writeFile(path(), std::string(4096, 'x'));
    const int held = ::open(path().c_str(), O_RDONLY);
    ASSERT_EQ(lockByte(held, kHistoryLockByte, F_RDLCK), 0);  // as another lumo using it holds it
    {
        // With the lock held, the history turns off instead of renaming the file.
        History history(path(), kStart);
        EXPECT_FALSE(history.isOn());
    }
    ::close(held);
    // Neither copied aside nor rewritten: the file's bytes are still the 4096 'x' characters.
    EXPECT_TRUE(damagedCopies(m_dir.path()).empty());
    EXPECT_EQ(readFile(path()), std::string(4096, 'x'));
}

// The state of a network's devices is what the step left: loaded with the prefix's networks at the
// next scan, only the chosen network kept, and the user's "tell me" on the last one.
TEST_F(HistoryTest, KeepsTheNetworkTheStepChoseWithItsDevices) {
    const Device a = device("198.51.100.11", "02:00:00:00:01:01");
    const Device b = device("198.51.100.12", "02:00:00:00:01:02");
    const std::string gateway = "02:00:00:00:01:fe";
    History history(path(), kStart);
    // setTellMe needs a network of the prefix that knows the MAC. With no scan recorded yet there
    // is none.
    ASSERT_FALSE(history.setTellMe("198.51.100.", a.MAC, true)) << "no network yet";

    std::vector<KnownNetwork> seen;  // what the last step was given
    // Wraps change as the scan's networkStep. Before change runs, it copies the networks the
    // history loaded for the prefix into seen, so the test can see what the previous scan left.
    // change's return value is the index of the network to keep.
    const auto stepping = [&](ScanRecord scan,
                              std::function<std::size_t(std::vector<KnownNetwork>&)> change) {
        // seen is captured by reference so the test reads it afterwards. change is captured by
        // value because the lambda outlives this call's arguments.
        scan.networkStep = [&seen, change](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
            seen = networks;
            return change(networks);
        };
        return history.record(scan);
    };
    // The first scan finds no networks. The step adds one, whose device a was seen at 60000 ms,
    // and chooses index 0.
    const std::optional<RecordedScan> first = stepping(scanOf({a}, 1), [&](std::vector<KnownNetwork>&
                                                                               networks) {
        networks.push_back(networkOf(gateway, 60000, {{a.MAC, {a.IP, 60000, 0, false, false, 1, false}}}));
        return std::size_t{0};
    });
    ASSERT_TRUE(first) << log();
    EXPECT_TRUE(seen.empty());
    // Once kept, the network has an id of its own.
    EXPECT_NE(first->networkId, 0);

    // The step changes a's missedScans, adds b, and appends a second network that it does not
    // choose.
    const std::optional<RecordedScan> second =
        stepping(scanOf({a, b}, 2), [&](std::vector<KnownNetwork>& networks) {
            networks[0].devices[a.MAC].missedScans = 3;
            networks[0].devices[b.MAC] = {b.IP, 120000, 0, false, false, 1, false};
            networks.push_back(networkOf("02:00:00:00:0c:fe", 120000, {}));  // not chosen
            return std::size_t{0};
        });
    ASSERT_TRUE(second);
    // Only the first scan's network comes back, with its id, its gateway MAC and the one device as
    // that step left it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, first->networkId);
    EXPECT_EQ(seen[0].gatewayMac, gateway);
    EXPECT_EQ(seen[0].devices.size(), 1u);
    EXPECT_EQ(seen[0].devices[a.MAC].lastIp, a.IP);
    EXPECT_EQ(seen[0].devices[a.MAC].lastSeenMs, 60000);

    // b is known to the kept network, so the short form of its MAC is accepted.
    EXPECT_TRUE(history.setTellMe("198.51.100.", "2:0:0:0:1:2", true));
    // A MAC the network never saw is refused and logged as "history not changed".
    EXPECT_FALSE(history.setTellMe("198.51.100.", "02:00:00:00:01:09", true)) << "never seen there";
    EXPECT_NE(log().find("msg=\"history not changed\""), std::string::npos) << log();
    const std::vector<KnownDevice> known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 2u);
    EXPECT_FALSE(known[0].tellMe);
    EXPECT_TRUE(known[1].tellMe);

    // Chooses the loaded network without changing it.
    const auto keep = [](std::vector<KnownNetwork>&) { return std::size_t{0}; };
    const std::optional<RecordedScan> third = stepping(scanOf({a, b}, 3), keep);
    ASSERT_TRUE(third);
    // The network appended and not chosen in the second scan was not kept.
    ASSERT_EQ(seen.size(), 1u) << "the network the step did not choose was not kept";
    // missedScans is stored as the step left it, and the tellMe set between scans is on b's loaded
    // entry.
    EXPECT_EQ(seen[0].devices[a.MAC].missedScans, 3);
    EXPECT_TRUE(seen[0].devices[b.MAC].tellMe);
    // The recorded scan reports tellMe per device as well.
    EXPECT_FALSE(third->devices.at({a.MAC, a.IP}).tellMe);
    EXPECT_TRUE(third->devices.at({b.MAC, b.IP}).tellMe);

    const std::int64_t scans = count(path(), "scans");
    // Returning networks.size() is an index past the last network, which chooses none. record
    // fails and the scan leaves no row.
    EXPECT_FALSE(stepping(scanOf({a}, 4), [](std::vector<KnownNetwork>& networks) {
        return networks.size();
    })) << "a step that chose no network";
    EXPECT_EQ(count(path(), "scans"), scans) << "nothing of that scan is kept";

    // Forgetting b removes its network device, leaving only a's.
    ASSERT_TRUE(history.forget("198.51.100.", b.MAC));
    EXPECT_EQ(count(path(), "network_devices"), 1);
}

// A history of version 2 becomes one network per prefix that does not know its gateway yet, each
// MAC at its last address; what was absent from the last two scans counts as gone already.
TEST_F(HistoryTest, AVersionTwoFileIsMigratedInPlaceIntoOneNetworkPerPrefix) {
    const Device a = device("198.51.100.11", "02:00:00:00:01:01");
    const Device aMoved = device("198.51.100.21", "02:00:00:00:01:01");
    const Device b = device("198.51.100.12", "02:00:00:00:01:02");
    const Device c = device("198.51.100.13", "02:00:00:00:01:03", false);
    {
        // Four scans of 198.51.100. at minutes 1 to 4, then one of another prefix at minute 5.
        History history(path(), kStart);
        ASSERT_TRUE(history.record(scanOf({a, b, c}, 1)));
        ASSERT_TRUE(history.record(scanOf({a, c}, 2)));
        ASSERT_TRUE(history.record(scanOf({aMoved}, 3)));
        ASSERT_TRUE(history.record(scanOf({aMoved}, 4)));
        ScanRecord elsewhere = scanOf({device("203.0.113.5", "02:00:00:00:02:05")}, 5);
        elsewhere.prefix = "203.0.113.";
        ASSERT_TRUE(history.record(elsewhere));
    }
    // Rolls the file back through kBackToVersion3, then drops the network tables and marks the
    // file as version 2.
    const std::string version2 = std::string(testing::kBackToVersion3) +
                                 "DROP TABLE networks; DROP TABLE network_devices; PRAGMA user_version = 2;";
    // The copy is taken before the rollback, and then gets the same rollback plus a trigger on
    // scans.
    const std::string copy = m_dir.file("planted.sqlite3");
    std::filesystem::copy_file(path(), copy);
    sqlite(path(), version2);
    sqlite(copy, version2 + "CREATE TRIGGER planted AFTER INSERT ON scans BEGIN SELECT 1; END;");

    // Opening migrates the file in place: one network per prefix, two in all.
    History history(path(), kStart);
    ASSERT_TRUE(history.isOn()) << history.offReason();
    EXPECT_EQ(count(path(), "networks"), 2);
    std::vector<KnownNetwork> migrated;
    ScanRecord next = scanOf({aMoved}, 6);
    next.networkStep = [&](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
        migrated = networks;
        return std::size_t{0};
    };
    ASSERT_TRUE(history.record(next));
    // Only the network of the scan's prefix is loaded for its step.
    ASSERT_EQ(migrated.size(), 1u) << "one network of the prefix";
    const KnownNetwork& network = migrated[0];
    EXPECT_EQ(network.gatewayMac, "");
    // Four scans of this prefix. The fifth scan belonged to the other prefix.
    EXPECT_EQ(network.scans, 4);
    EXPECT_EQ(network.lastMs, millisecondsOf(kStart + std::chrono::minutes(4)));
    ASSERT_EQ(network.devices.size(), 3u);
    const NetworkDevice& moved = network.devices.at(a.MAC);
    // a is kept at its last address, .21, seen in scan 4 and missed in none.
    EXPECT_EQ(moved.lastIp, aMoved.IP);
    EXPECT_EQ(moved.lastSeenMs, millisecondsOf(kStart + std::chrono::minutes(4)));
    EXPECT_EQ(moved.missedScans, 0);
    EXPECT_FALSE(moved.gone);
    const NetworkDevice& absentTwice = network.devices.at(c.MAC);
    EXPECT_EQ(absentTwice.lastIp, c.IP);
    EXPECT_EQ(absentTwice.lastSeenMs, millisecondsOf(kStart + std::chrono::minutes(2)));
    // c was last seen at minute 2 and absent at minutes 3 and 4: two missed scans, and absent from
    // the last two means gone.
    EXPECT_EQ(absentTwice.missedScans, 2);
    EXPECT_TRUE(absentTwice.gone);
    // b was only in the first scan, so it missed three.
    EXPECT_EQ(network.devices.at(b.MAC).missedScans, 3);

    // The copy carrying the planted trigger is refused. The reason names the trigger and no
    // networks table is created.
    History planted(copy, kStart);
    EXPECT_FALSE(planted.isOn());
    EXPECT_NE(planted.offReason().find("trigger planted"), std::string::npos) << planted.offReason();
    EXPECT_EQ(count(copy, "networks"), -1) << "not migrated";
}

}  // namespace
}  // namespace lumo
