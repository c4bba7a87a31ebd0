// What the sources said of devices, kept in the history: records read back as they were kept, pass
// after pass, forgotten with their device, and the names of a history of version 4 made records.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "history/history.h"
#include "history/historyschema.h"
#include "history/historytime.h"
#include "identity/names.h"
#include "logging/logger.h"
#include "tests/support/sqlitefile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using S = IdentitySource;
using K = IdentityKind;

const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));
const std::string kPrefix = "198.51.100.";
const std::string A = "02:00:00:00:01:01", B = "02:00:00:00:01:02";

HistoryClock::time_point minute(int n) {
    return kStart + std::chrono::minutes(n);
}

IdentityRecord record(const std::string& mac, const std::string& ip, S source, K kind,
                      const std::string& value, int at, int firstAt = -1) {
    return {mac, ip, source, kind, value, minute(firstAt < 0 ? at : firstAt), minute(at)};
}

// The rows of a table, each as its columns joined by spaces, in the order of the statement.
std::vector<std::string> rows(const std::string& path, const std::string& select) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::vector<std::string> found;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row += (column == 0 ? "" : " ") + std::string(text != nullptr ? text : "NULL");
        }
        found.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}

constexpr const char* kRecordRows =
    "SELECT mac, ip, source, kind, value, first_seen_ms, last_seen_ms FROM identity_records "
    "ORDER BY mac, ip, source, kind, value";

std::string ms(int at) {
    return std::to_string(millisecondsOf(minute(at)));
}

class IdentityStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openLogFile(m_dir.file("lumo.log")), ""); }
    std::string path() const { return m_dir.file(kHistoryFileName); }

    // A scan at minute `at` of devices (MAC, address), so that the history knows them.
    static void scan(History& history, int at, const std::vector<std::pair<std::string, std::string>>& seen) {
        std::vector<Device> devices;
        for (const auto& [mac, ip] : seen) {
            devices.push_back({ip, mac, "", true});
        }
        ASSERT_TRUE(
            history.record({"eth0 (198.51.100.1)", kPrefix, minute(at), true, devices.size(), devices}));
    }

    // What the history knows of mac at its last address.
    static std::vector<IdentityRecord> identityOf(History& history, const std::string& mac) {
        for (KnownDevice& device : history.knownDevices(kPrefix)) {
            if (device.mac == mac) {
                return device.identity;
            }
        }
        ADD_FAILURE() << mac << " is not known";
        return {};
    }

    testing::TempDir m_dir;
};

// Each record comes back as it was kept, the MAC in the history's form; what has no MAC the history
// keeps, or no value, is passed over.
TEST_F(IdentityStoreTest, RecordsComeBackAsTheyWereKept) {
    History history(path(), kStart);
    scan(history, 0, {{A, kPrefix + "11"}, {B, kPrefix + "12"}});
    ASSERT_TRUE(history.recordNames({
        record("2:0:0:0:1:1", kPrefix + "11", S::Dns, K::Name, "nas.example.test", 1),
        record(A, kPrefix + "11", S::Mdns, K::Service, "_smb._tcp", 1),
        record(A, kPrefix + "11", S::Mdns, K::Service, "_afpovertcp._tcp", 1),
        record(A, kPrefix + "11", S::Netbios, K::Model, "Box 9", 1),
        record(B, kPrefix + "12", S::Netbios, K::Name, "", 1),
        record("01:00:5e:00:00:01", kPrefix + "14", S::Mdns, K::Name, "group.local", 1),
    }));
    EXPECT_EQ(identityOf(history, A),
              (std::vector<IdentityRecord>{
                  record(A, kPrefix + "11", S::Dns, K::Name, "nas.example.test", 1),
                  record(A, kPrefix + "11", S::Mdns, K::Service, "_afpovertcp._tcp", 1),
                  record(A, kPrefix + "11", S::Mdns, K::Service, "_smb._tcp", 1),
                  record(A, kPrefix + "11", S::Netbios, K::Model, "Box 9", 1),
              }));
    EXPECT_TRUE(identityOf(history, B).empty()) << "an empty value is nothing said";
    EXPECT_EQ(rows(path(), kRecordRows).size(), 4u);
}

// Pass after pass on one device: what each source said last of each kind, heard first and last.
TEST_F(IdentityStoreTest, ASourceThatSaysNothingKeepsWhatItSaidBefore) {
    const std::string ip = kPrefix + "11";
    struct Pass {
        const char* name;
        std::vector<IdentityRecord> heard;
        std::vector<IdentityRecord> kept;  // in the order of source, kind and value
    };
    const Pass passes[] = {
        {"the first names",
         {record(A, ip, S::Dns, K::Name, "a.example.test", 1), record(A, ip, S::Mdns, K::Name, "a.local", 1)},
         {record(A, ip, S::Dns, K::Name, "a.example.test", 1),
          record(A, ip, S::Mdns, K::Name, "a.local", 1)}},
        {"the DNS name again, no mDNS answer: heard last now, first as before",
         {record(A, ip, S::Dns, K::Name, "a.example.test", 2)},
         {record(A, ip, S::Dns, K::Name, "a.example.test", 2, 1),
          record(A, ip, S::Mdns, K::Name, "a.local", 1)}},
        {"another DNS name takes the place of the last",
         {record(A, ip, S::Dns, K::Name, "b.example.test", 3)},
         {record(A, ip, S::Dns, K::Name, "b.example.test", 3),
          record(A, ip, S::Mdns, K::Name, "a.local", 1)}},
        {"two services beside the mDNS name",
         {record(A, ip, S::Mdns, K::Service, "_ipp._tcp", 4),
          record(A, ip, S::Mdns, K::Service, "_http._tcp", 4)},
         {record(A, ip, S::Dns, K::Name, "b.example.test", 3), record(A, ip, S::Mdns, K::Name, "a.local", 1),
          record(A, ip, S::Mdns, K::Service, "_http._tcp", 4),
          record(A, ip, S::Mdns, K::Service, "_ipp._tcp", 4)}},
        {"the services it offers now are those it said last",
         {record(A, ip, S::Mdns, K::Service, "_ipp._tcp", 5)},
         {record(A, ip, S::Dns, K::Name, "b.example.test", 3), record(A, ip, S::Mdns, K::Name, "a.local", 1),
          record(A, ip, S::Mdns, K::Service, "_ipp._tcp", 5, 4)}},
        {"of two names of one source heard in one pass, the later",
         {record(A, ip, S::Netbios, K::Name, "FIRST", 6), record(A, ip, S::Netbios, K::Name, "SECOND", 6)},
         {record(A, ip, S::Dns, K::Name, "b.example.test", 3), record(A, ip, S::Mdns, K::Name, "a.local", 1),
          record(A, ip, S::Mdns, K::Service, "_ipp._tcp", 5, 4),
          record(A, ip, S::Netbios, K::Name, "SECOND", 6)}},
    };
    History history(path(), kStart);
    scan(history, 0, {{A, ip}});
    for (const Pass& pass : passes) {
        ASSERT_TRUE(history.recordNames(pass.heard)) << pass.name;
        EXPECT_EQ(identityOf(history, A), pass.kept) << pass.name;
    }
    EXPECT_EQ(deviceNames(identityOf(history, A)), (DeviceNames{"b.example.test", "a.local", "SECOND"}));
}

// A device forgotten on a network loses what was said of it at its addresses there, not elsewhere;
// what was last heard 400 days ago goes at the next start.
TEST_F(IdentityStoreTest, GoWithTheirDeviceAndAfter400Days) {
    {
        History history(path(), kStart);
        scan(history, 0, {{A, kPrefix + "11"}});
        ASSERT_TRUE(
            history.recordNames({record(A, kPrefix + "11", S::Dns, K::Name, "nas.example.test", 0),
                                 record(A, "203.0.113.5", S::Dns, K::Name, "nas.elsewhere.test", 0),
                                 record(B, kPrefix + "12", S::Mdns, K::Name, "later.local", 60 * 24 * 30)}));
        ASSERT_TRUE(history.forget(kPrefix, A));
        EXPECT_EQ(rows(path(), "SELECT mac, ip FROM identity_records ORDER BY mac"),
                  (std::vector<std::string>{A + " 203.0.113.5", B + " 198.51.100.12"}));
    }
    { History later(path(), kStart + std::chrono::hours(24 * 401)); }
    EXPECT_EQ(rows(path(), "SELECT value FROM identity_records"), (std::vector<std::string>{"later.local"}));
}

// A history of version 4 kept each card's names at each address in three columns: each name
// becomes a record of kind name of its source, heard first and last when it was found, and the
// table names goes. The records then live on as any other.
TEST_F(IdentityStoreTest, TheNamesOfAVersionFourFileBecomeRecords) {
    {
        History history(path(), kStart);
        scan(history, 0, {{A, kPrefix + "21"}});
        scan(history, 1, {{A, kPrefix + "11"}, {B, kPrefix + "12"}});
    }
    testing::sqlite(path(), std::string(testing::kBackToVersion4) +
                                "INSERT INTO names (mac, ip, dns, mdns, netbios, found_ms) VALUES "
                                "('" +
                                A + "', '198.51.100.11', 'nas.example.test', 'nas.local', '', " + ms(1) +
                                "), ('" + A + "', '198.51.100.21', '', 'old.local', '', " + ms(0) + "), ('" +
                                B + "', '198.51.100.12', '', '', 'PRINTER', " + ms(1) + ");");
    ASSERT_EQ(rows(path(), "SELECT user_version FROM pragma_user_version"), std::vector<std::string>{"4"});

    History history(path(), kStart);
    ASSERT_TRUE(history.isOn()) << history.offReason();
    EXPECT_EQ(rows(path(), "SELECT user_version FROM pragma_user_version"),
              std::vector<std::string>{std::to_string(kHistorySchemaVersion)});
    EXPECT_TRUE(rows(path(), "SELECT name FROM sqlite_schema WHERE name LIKE 'names%'").empty());
    EXPECT_EQ(rows(path(), kRecordRows),
              (std::vector<std::string>{
                  A + " 198.51.100.11 dns name nas.example.test " + ms(1) + " " + ms(1),
                  A + " 198.51.100.11 mdns name nas.local " + ms(1) + " " + ms(1),
                  A + " 198.51.100.21 mdns name old.local " + ms(0) + " " + ms(0),
                  B + " 198.51.100.12 netbios name PRINTER " + ms(1) + " " + ms(1),
              }));
    EXPECT_EQ(deviceNames(identityOf(history, A)), (DeviceNames{"nas.example.test", "nas.local", ""}));
    EXPECT_EQ(deviceNames(identityOf(history, B)).first(), "PRINTER");

    ASSERT_TRUE(history.recordNames({record(A, kPrefix + "11", S::Dns, K::Name, "nas.example.test", 5)}));
    EXPECT_EQ(identityOf(history, A).front(),
              record(A, kPrefix + "11", S::Dns, K::Name, "nas.example.test", 5, 1))
        << "heard again: first heard when version 4 found it";
}

}  // namespace
}  // namespace lumo
