/*
 * Loads and saves the per-prefix network state in the tables networks, network_devices,
 * network_device_scans, network_gateways and networks_met_in_change, and writes the step's events
 * through keepEvents. stepNetworkOf is the path a scan takes. It loads every network of the prefix
 * and copies it. It lets the scan's networkStep pick and update one network, then writes back only
 * that network, skipping gateways, met-in-change marks and devices that still equal the copy.
 * tellMeMacs and setTellMeOn act on the prefix's most recently scanned network.
 */
#include "history/networkstore.h"

#include <sqlite3.h>
#include <map>
#include <utility>
#include <vector>

#include "history/eventstore.h"
#include "identity/mac.h"

namespace lumo {
namespace {

// Ordered by id so networks come out oldest first, as NetworkStep expects.
constexpr const char* kNetworksOfPrefix = R"sql(
SELECT id, gateway_mac, scans, last_ms FROM networks WHERE prefix = ?1 ORDER BY id
)sql";

constexpr const char* kDevicesOfPrefix = R"sql(
SELECT network, mac, last_ip, last_seen_ms, missed, gone, tell_me FROM network_devices
WHERE network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

constexpr const char* kDeviceScansOfPrefix = R"sql(
SELECT network, mac, scans, learned_in_change FROM network_device_scans
WHERE network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

constexpr const char* kGatewaysOfPrefix = R"sql(
SELECT network, mac FROM network_gateways WHERE network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

constexpr const char* kMetInChangeOfPrefix = R"sql(
SELECT network FROM networks_met_in_change WHERE network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

constexpr const char* kInsertNetwork = R"sql(
INSERT INTO networks (prefix, gateway_mac, scans, last_ms) VALUES (?1, ?2, ?3, ?4)
)sql";

constexpr const char* kUpdateNetwork = R"sql(
UPDATE networks SET gateway_mac = ?2, scans = ?3, last_ms = ?4 WHERE id = ?1
)sql";

// Upserts on (network, mac) and replaces every column. The device's scan count lives in
// network_device_scans and is written by kKeepDeviceScans.
constexpr const char* kKeepDevice = R"sql(
INSERT INTO network_devices (network, mac, last_ip, last_seen_ms, missed, gone, tell_me)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
ON CONFLICT (network, mac) DO UPDATE SET
    last_ip = excluded.last_ip, last_seen_ms = excluded.last_seen_ms, missed = excluded.missed,
    gone = excluded.gone, tell_me = excluded.tell_me
)sql";

constexpr const char* kKeepDeviceScans = R"sql(
INSERT INTO network_device_scans (network, mac, scans, learned_in_change) VALUES (?1, ?2, ?3, ?4)
ON CONFLICT (network, mac) DO UPDATE SET scans = excluded.scans, learned_in_change = excluded.learned_in_change
)sql";

// OR IGNORE leaves a gateway MAC the network already has untouched, so only new ones add rows.
constexpr const char* kKeepGateway =
    R"sql(INSERT OR IGNORE INTO network_gateways (network, mac) VALUES (?1, ?2))sql";

constexpr const char* kKeepMetInChange =
    R"sql(INSERT OR IGNORE INTO networks_met_in_change (network) VALUES (?1))sql";

// The largest last_ms wins; on a tie, the larger id, the network inserted later, is chosen.
constexpr const char* kLastNetwork = R"sql(
SELECT id FROM networks WHERE prefix = ?1 ORDER BY last_ms DESC, id DESC LIMIT 1
)sql";

constexpr const char* kTellMeMacs = R"sql(SELECT mac FROM network_devices WHERE network = ?1 AND tell_me)sql";

constexpr const char* kSetTellMe =
    R"sql(UPDATE network_devices SET tell_me = ?3 WHERE network = ?1 AND mac = ?2)sql";

// Must compare every field of NetworkDevice: saveNetwork writes a known device only when this
// reports a difference.
bool sameDevice(const NetworkDevice& a, const NetworkDevice& b) {
    return a.lastIp == b.lastIp && a.lastSeenMs == b.lastSeenMs && a.missedScans == b.missedScans &&
           a.gone == b.gone && a.tellMe == b.tellMe && a.scansSeen == b.scansSeen &&
           a.learnedInChange == b.learnedInChange;
}

// Runs query over the prefix's networks, handing each row to take with the network it belongs to.
template <typename Take>
int eachRowOfPrefix(sql::Database& db, const char* query, const std::string& prefix,
                    const std::map<std::int64_t, std::size_t>& byId, std::vector<KnownNetwork>& networks,
                    Take take) {
    // Rows of a network id that byId lacks are passed over. The last step code is returned so that
    // the caller can chain the next query.
    sql::Statement rows = db.prepare(query);
    int stepped = rows.bind(1, prefix).step();
    for (; stepped == SQLITE_ROW; stepped = rows.step()) {
        if (const auto network = byId.find(rows.integer(0)); network != byId.end()) {
            take(networks[network->second], rows);
        }
    }
    return stepped;
}

std::vector<KnownNetwork> loadNetworks(sql::Database& db, const std::string& prefix, sql::Error& error) {
    std::vector<KnownNetwork> networks;
    std::map<std::int64_t, std::size_t> byId;
    sql::Statement rows = db.prepare(kNetworksOfPrefix);
    int stepped = rows.bind(1, prefix).step();
    for (; stepped == SQLITE_ROW; stepped = rows.step()) {
        // Maps each row id to the index its network gets, for the per-table reads that follow.
        byId[rows.integer(0)] = networks.size();
        KnownNetwork& network = networks.emplace_back();
        network.id = rows.integer(0);
        network.prefix = prefix;
        network.gatewayMac = rows.text(1);
        network.scans = rows.integer(2);
        network.lastMs = rows.integer(3);
        // The current gateway joins gateways here; rows of network_gateways add the others.
        if (!network.gatewayMac.empty()) {
            network.gateways.insert(network.gatewayMac);
        }
    }
    // Each later query runs only while every earlier one ended in SQLITE_DONE. After the first
    // fault the rest are skipped, and stepped keeps the fault code for the check below.
    const auto next = [&](const char* query, auto take) {
        if (stepped == SQLITE_DONE) {
            stepped = eachRowOfPrefix(db, query, prefix, byId, networks, take);
        }
    };
    // A device row creates the map entry, and its scansSeen stays 0 unless a scans row follows.
    next(kDevicesOfPrefix, [](KnownNetwork& network, sql::Statement& row) {
        NetworkDevice& device = network.devices[row.text(1)];
        device.lastIp = row.text(2);
        device.lastSeenMs = row.integer(3);
        device.missedScans = static_cast<int>(row.integer(4));
        device.gone = row.integer(5) != 0;
        device.tellMe = row.integer(6) != 0;
    });
    // A device without a count was put there by an import: known, never seen.
    next(kDeviceScansOfPrefix, [](KnownNetwork& network, sql::Statement& row) {
        // Only devices that already have an entry get a count; a scans row with no device row is
        // dropped.
        if (const auto device = network.devices.find(row.text(1)); device != network.devices.end()) {
            device->second.scansSeen = row.integer(2);
            device->second.learnedInChange = row.integer(3) != 0;
        }
    });
    next(kGatewaysOfPrefix,
         [](KnownNetwork& network, sql::Statement& row) { network.gateways.insert(row.text(1)); });
    // The presence of a row is the flag; there is no column to read.
    next(kMetInChangeOfPrefix, [](KnownNetwork& network, sql::Statement&) { network.metInChange = true; });
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return networks;
}

// Writes what a network knows of its gateway and whether it was met in a change.
sql::Error saveGateways(sql::Database& db, const KnownNetwork& network, const KnownNetwork* before) {
    // With before, only MACs that before lacks are inserted. With before null, all of them are
    // inserted, which INSERT OR IGNORE tolerates.
    sql::Statement keep = db.prepare(kKeepGateway);
    for (const std::string& mac : network.gateways) {
        if (before != nullptr && before->gateways.count(mac) != 0) {
            continue;
        }
        keep.reset();
        if (keep.bind(1, network.id).bind(2, mac).step() != SQLITE_DONE) {
            return db.lastError();
        }
    }
    // Only a change from false to true is written; this function never deletes a mark.
    if (network.metInChange && (before == nullptr || !before->metInChange)) {
        sql::Statement met = db.prepare(kKeepMetInChange);
        if (met.bind(1, network.id).step() != SQLITE_DONE) {
            return db.lastError();
        }
    }
    return {};
}

// Writes one device to both tables through statements the caller prepared once. Both are reset
// first so they can be reused across devices. If the first step fails, || skips the second.
sql::Error saveDevice(sql::Database& db, sql::Statement& keep, sql::Statement& counts, std::int64_t network,
                      const std::string& mac, const NetworkDevice& device) {
    keep.reset();
    counts.reset();
    if (keep.bind(1, network)
                .bind(2, mac)
                .bind(3, device.lastIp)
                .bind(4, device.lastSeenMs)
                .bind(5, std::int64_t{device.missedScans})
                .bind(6, std::int64_t{device.gone})
                .bind(7, std::int64_t{device.tellMe})
                .step() != SQLITE_DONE ||
        counts.bind(1, network)
                .bind(2, mac)
                .bind(3, device.scansSeen)
                .bind(4, std::int64_t{device.learnedInChange})
                .step() != SQLITE_DONE) {
        return db.lastError();
    }
    return {};
}

// Writes network, inserting it when it has no id yet; of its devices only those unlike before.
sql::Error saveNetwork(sql::Database& db, KnownNetwork& network, const KnownNetwork* before) {
    // One statement serves both cases: ?1 is the prefix on insert and the id on update, while ?2
    // to ?4 are shared.
    sql::Statement row = db.prepare(network.id == 0 ? kInsertNetwork : kUpdateNetwork);
    if (network.id == 0) {
        row.bind(1, network.prefix);
    } else {
        row.bind(1, network.id);
    }
    if (row.bind(2, network.gatewayMac).bind(3, network.scans).bind(4, network.lastMs).step() !=
        SQLITE_DONE) {
        return db.lastError();
    }
    if (network.id == 0) {
        // The new id must be set before the gateway and device writes, which key their rows on it.
        network.id = db.lastInsertId();
    }
    if (sql::Error error = saveGateways(db, network, before)) {
        return error;
    }
    sql::Statement keep = db.prepare(kKeepDevice);
    sql::Statement counts = db.prepare(kKeepDeviceScans);
    for (const auto& [mac, device] : network.devices) {
        // With before null, every device is written.
        if (before != nullptr) {
            const auto old = before->devices.find(mac);
            if (old != before->devices.end() && sameDevice(old->second, device)) {
                continue;
            }
        }
        if (sql::Error error = saveDevice(db, keep, counts, network.id, mac, device)) {
            return error;
        }
    }
    return {};
}

std::optional<std::int64_t> lastNetwork(sql::Database& db, const std::string& prefix, sql::Error& error) {
    sql::Statement last = db.prepare(kLastNetwork);
    const int stepped = last.bind(1, prefix).step();
    if (stepped == SQLITE_ROW) {
        return last.integer(0);
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return std::nullopt;
}

}  // namespace

sql::Error stepNetworkOf(sql::Database& db, const ScanRecord& scan, RecordedScan& recorded) {
    sql::Error error;
    std::vector<KnownNetwork> networks = loadNetworks(db, scan.prefix, error);
    if (error) {
        return error;
    }
    // The state before the step, kept so that saveNetwork writes only what differs.
    const std::vector<KnownNetwork> before = networks;
    std::vector<WatchEvent> events;
    const std::size_t index = scan.networkStep(networks, events);
    // An index past the end is refused with SQLITE_MISUSE rather than used.
    if (index >= networks.size()) {
        return {SQLITE_MISUSE, "the network step chose no network"};
    }
    KnownNetwork& network = networks[index];
    // A network the step added has id 0 and is inserted under this prefix.
    network.prefix = scan.prefix;
    // before[index] is used only if it is the same network by id. Example: loaded ids [3, 7] and
    // the step appends a third network: index 2 is not below 2, so old is null and every part of
    // the network is written.
    const KnownNetwork* old =
        index < before.size() && before[index].id == network.id ? &before[index] : nullptr;
    if (sql::Error saved = saveNetwork(db, network, old)) {
        return saved;
    }
    recorded.networkId = network.id;
    // Events are kept under the network's id, which saveNetwork has just set for a new network.
    if (sql::Error kept = keepEvents(db, network.id, events)) {
        return kept;
    }
    recorded.events = std::move(events);
    sql::Error last;
    recorded.lastEventId = lastEventId(db, last);
    if (last) {
        return last;
    }
    // The device key's first member is the MAC as scanned; its canonical form finds the network's
    // entry. A MAC that canonicalMac rejects, or one the network lacks, gets tellMe false.
    for (auto& [device, history] : recorded.devices) {
        const std::optional<std::string> key = canonicalMac(device.first);
        const auto known = key ? network.devices.find(*key) : network.devices.end();
        history.tellMe = known != network.devices.end() && known->second.tellMe;
    }
    return {};
}

std::set<std::string> tellMeMacs(sql::Database& db, const std::string& prefix, sql::Error& error) {
    std::set<std::string> macs;
    // With no network for the prefix the set comes back empty; error is set only if the lookup
    // itself failed.
    const std::optional<std::int64_t> network = lastNetwork(db, prefix, error);
    if (!network) {
        return macs;
    }
    sql::Statement rows = db.prepare(kTellMeMacs);
    int stepped = rows.bind(1, *network).step();
    for (; stepped == SQLITE_ROW; stepped = rows.step()) {
        macs.insert(rows.text(0));
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return macs;
}

sql::Error setTellMeOn(sql::Database& db, const std::string& prefix, const std::string& key, bool on,
                       bool& changed) {
    sql::Error error;
    changed = false;
    // With no network, changed stays false and the returned error is empty unless the lookup
    // failed.
    const std::optional<std::int64_t> network = lastNetwork(db, prefix, error);
    if (!network) {
        return error;
    }
    sql::Statement set = db.prepare(kSetTellMe);
    if (set.bind(1, *network).bind(2, key).bind(3, std::int64_t{on}).step() != SQLITE_DONE) {
        return db.lastError();
    }
    // A key the network has no row for matches nothing, so changed stays false.
    changed = db.changes() != 0;
    return {};
}

}  // namespace lumo
