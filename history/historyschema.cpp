#include "history/historyschema.h"

#include <sqlite3.h>
#include <set>
#include <utility>

namespace lumo {
namespace {

// Version 1. Presence is kept as runs: consecutive scans of a prefix in which one MAC had one
// address and answered, or did not, throughout.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE scans (
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL,
    interface TEXT NOT NULL,
    started_ms INTEGER NOT NULL,
    probes_sent INTEGER NOT NULL,
    answers INTEGER NOT NULL,
    devices INTEGER NOT NULL
);
CREATE INDEX scans_of_prefix ON scans (prefix, id);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL,
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    answered INTEGER NOT NULL,
    first_scan INTEGER NOT NULL,
    last_scan INTEGER NOT NULL,
    first_ms INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
);
CREATE INDEX runs_of_mac ON runs (prefix, mac);
CREATE TABLE names (
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    dns TEXT NOT NULL,
    mdns TEXT NOT NULL,
    netbios TEXT NOT NULL,
    found_ms INTEGER NOT NULL,
    PRIMARY KEY (mac, ip)
);
PRAGMA user_version = 1;
)sql";

// Version 2: every query of a scan, and the pruning of all three tables, go through an index, so
// that neither recording nor opening costs in proportion to the file. The runs of a MAC by their
// last scan hold every column the scan's and the window's reads ask for, so that neither leaves it.
constexpr const char* kVersion2 = R"sql(
DROP INDEX runs_of_mac;
CREATE INDEX runs_of_mac_by_last
    ON runs (prefix, mac, last_scan, ip, answered, first_scan, first_ms, last_ms);
CREATE INDEX runs_of_mac_by_first ON runs (prefix, mac, first_scan, first_ms);
CREATE INDEX runs_by_last ON runs (prefix, last_scan);
CREATE INDEX runs_by_last_ms ON runs (last_ms);
CREATE INDEX scans_by_started ON scans (started_ms);
CREATE INDEX names_by_found ON names (found_ms);
PRAGMA user_version = 2;
)sql";

// Version 3: the networks a prefix has stood for, told apart by their gateway's MAC, and the state
// of each one's devices that the watch's events come from. A history of version 2 becomes one
// network per prefix whose gateway is not known yet, each MAC at its last address; a MAC absent
// from the last two scans counts as told gone, so that the first watch does not report them all.
constexpr const char* kVersion3 = R"sql(
CREATE TABLE networks (
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL,
    gateway_mac TEXT NOT NULL,
    scans INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
);
CREATE INDEX networks_of_prefix ON networks (prefix, last_ms);
CREATE TABLE network_devices (
    network INTEGER NOT NULL,
    mac TEXT NOT NULL,
    last_ip TEXT NOT NULL,
    last_seen_ms INTEGER NOT NULL,
    missed INTEGER NOT NULL,
    gone INTEGER NOT NULL,
    tell_me INTEGER NOT NULL,
    PRIMARY KEY (network, mac)
) WITHOUT ROWID;
CREATE INDEX network_devices_by_seen ON network_devices (last_seen_ms);
INSERT INTO networks (prefix, gateway_mac, scans, last_ms)
    SELECT prefix, '', count(*), max(started_ms) FROM scans GROUP BY prefix;
INSERT INTO network_devices (network, mac, last_ip, last_seen_ms, missed, gone, tell_me)
    WITH last AS (
        SELECT prefix, mac, ip, max(last_scan) AS last_scan, last_ms FROM runs GROUP BY prefix, mac),
    missing AS (
        SELECT last.*, (SELECT count(*) FROM scans
                        WHERE scans.prefix = last.prefix AND scans.id > last.last_scan) AS missed
        FROM last)
    SELECT networks.id, missing.mac, missing.ip, missing.last_ms, missing.missed, missing.missed >= 2, 0
    FROM missing JOIN networks ON networks.prefix = missing.prefix;
PRAGMA user_version = 3;
)sql";

// Version 4: what vouches that a scan is a network (its devices seen in more than one scan, its
// gateway's MACs, whether it was met while its prefix stood for another), and the events, kept so
// that every watcher tells every one of them and a restart picks up where it was. Tables and
// indexes only, which lumo of version 3 tolerates in a newer file it opens read-only. A device of
// version 3 counts as seen in two scans when its runs span two.
constexpr const char* kVersion4 = R"sql(
CREATE TABLE network_device_scans (
    network INTEGER NOT NULL,
    mac TEXT NOT NULL,
    scans INTEGER NOT NULL,
    learned_in_change INTEGER NOT NULL,
    PRIMARY KEY (network, mac)
) WITHOUT ROWID;
CREATE TABLE network_gateways (
    network INTEGER NOT NULL,
    mac TEXT NOT NULL,
    PRIMARY KEY (network, mac)
) WITHOUT ROWID;
CREATE TABLE networks_met_in_change (network INTEGER PRIMARY KEY);
CREATE TABLE events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    kind TEXT NOT NULL,
    ip TEXT NOT NULL,
    mac TEXT NOT NULL,
    earlier_ip TEXT NOT NULL,
    name TEXT NOT NULL,
    tell_me INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL
);
CREATE INDEX events_of_network ON events (network, id);
CREATE INDEX events_by_time ON events (time_ms);
CREATE TABLE watchers (
    network INTEGER NOT NULL,
    interface TEXT NOT NULL,
    watch_id TEXT NOT NULL,
    told INTEGER NOT NULL,
    told_ms INTEGER NOT NULL,
    PRIMARY KEY (network, interface, watch_id)
) WITHOUT ROWID;
CREATE INDEX watchers_by_told ON watchers (told_ms);
INSERT INTO network_gateways (network, mac) SELECT id, gateway_mac FROM networks WHERE gateway_mac <> '';
INSERT INTO network_device_scans (network, mac, scans, learned_in_change)
    SELECT device.network, device.mac,
           (SELECT CASE WHEN count(*) > 1 OR max(last_scan) > min(first_scan) THEN 2 ELSE 1 END
            FROM runs WHERE runs.prefix = networks.prefix AND runs.mac = device.mac), 0
    FROM network_devices AS device JOIN networks ON networks.id = device.network;
PRAGMA user_version = 4;
)sql";

// Version 5, a block of SQL for each change, each saying why.
constexpr const char* kVersion5 = R"sql(
-- What the sources say of a device: a row per MAC, address, source, kind and value, with when it
-- was first and last heard, so that a new source or kind adds rows, not columns. Each name of the
-- table names becomes a row of kind name of its column's source, heard first and last when it was
-- found, and names goes: kept, it would be a stale copy of every name or a second one to write.
-- The lumo of version 4, which opens this file read-only, shows no names from it then (a table
-- it cannot read is no damage to it).
CREATE TABLE identity_records (
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    source TEXT NOT NULL,
    kind TEXT NOT NULL,
    value TEXT NOT NULL,
    first_seen_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL,
    PRIMARY KEY (mac, ip, source, kind, value)
) WITHOUT ROWID;
CREATE INDEX identity_records_by_last_seen ON identity_records (last_seen_ms);
INSERT INTO identity_records (mac, ip, source, kind, value, first_seen_ms, last_seen_ms)
    SELECT mac, ip, 'dns', 'name', dns, found_ms, found_ms FROM names WHERE dns <> ''
    UNION ALL
    SELECT mac, ip, 'mdns', 'name', mdns, found_ms, found_ms FROM names WHERE mdns <> ''
    UNION ALL
    SELECT mac, ip, 'netbios', 'name', netbios, found_ms, found_ms FROM names WHERE netbios <> '';
DROP TABLE names;

PRAGMA user_version = 5;
)sql";

// Each version's step, in order: kSteps[n] brings version n to n + 1.
constexpr const char* kSteps[] = {kVersion1, kVersion2, kVersion3, kVersion4, kVersion5};
static_assert(std::size(kSteps) == kHistorySchemaVersion);

// Every object any version up to ours makes, by type and name.
const std::set<std::pair<std::string, std::string>> kOurObjects = {
    {"table", "scans"},
    {"table", "runs"},
    {"table", "names"},
    {"index", "sqlite_autoindex_names_1"},
    {"index", "scans_of_prefix"},
    {"index", "runs_of_mac"},
    {"index", "runs_of_mac_by_last"},
    {"index", "runs_of_mac_by_first"},
    {"index", "runs_by_last"},
    {"index", "runs_by_last_ms"},
    {"index", "scans_by_started"},
    {"index", "names_by_found"},
    {"table", "networks"},
    {"table", "network_devices"},
    {"index", "networks_of_prefix"},
    {"index", "network_devices_by_seen"},
    {"table", "network_device_scans"},
    {"table", "network_gateways"},
    {"table", "networks_met_in_change"},
    {"table", "events"},
    {"index", "events_of_network"},
    {"index", "events_by_time"},
    {"table", "watchers"},
    {"index", "watchers_by_told"},
    {"table", "identity_records"},
    {"index", "identity_records_by_last_seen"},
};

constexpr const char* kSchemaObjects = R"sql(SELECT type, name FROM sqlite_schema)sql";

}  // namespace

sql::Error migrateSchema(sql::Database& db, std::int64_t version) {
    for (std::int64_t step = version; step < kHistorySchemaVersion; ++step) {
        std::string transaction = "BEGIN IMMEDIATE;";
        transaction += kSteps[static_cast<std::size_t>(step)];
        transaction += "COMMIT;";
        if (sql::Error error = db.exec(transaction)) {
            db.exec("ROLLBACK");
            return error;
        }
    }
    return {};
}

std::string foreignSchemaObject(sql::Database& db, std::int64_t version, sql::Error& error) {
    sql::Statement objects = db.prepare(kSchemaObjects);
    int stepped = 0;
    while ((stepped = objects.step()) == SQLITE_ROW) {
        std::string type = objects.text(0);
        const std::string name = objects.text(1);
        // SQLite's own tables and indexes (statistics, sequences) are made by SQLite itself.
        const bool ours = kOurObjects.count({type, name}) != 0 ||
                          ((type == "table" || type == "index") && name.rfind("sqlite_", 0) == 0);
        // A newer lumo may add tables and indexes, never what runs code of its own.
        const bool tolerated = version > kHistorySchemaVersion && (type == "table" || type == "index") &&
                               kOurObjects.count({"table", name}) == 0;
        if (!ours && !tolerated) {
            return type.append(" ").append(name);
        }
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return {};
}

}  // namespace lumo
