#include "history/networkstore.h"

#include <sqlite3.h>
#include <map>
#include <utility>
#include <vector>

#include "identity/mac.h"

namespace lumo {
namespace {

constexpr const char* kNetworksOfPrefix = R"sql(
SELECT id, gateway_mac, scans, last_ms FROM networks WHERE prefix = ?1 ORDER BY id
)sql";

constexpr const char* kDevicesOfPrefix = R"sql(
SELECT network, mac, last_ip, last_seen_ms, missed, gone, tell_me FROM network_devices
WHERE network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

constexpr const char* kInsertNetwork = R"sql(
INSERT INTO networks (prefix, gateway_mac, scans, last_ms) VALUES (?1, ?2, ?3, ?4)
)sql";

constexpr const char* kUpdateNetwork = R"sql(
UPDATE networks SET gateway_mac = ?2, scans = ?3, last_ms = ?4 WHERE id = ?1
)sql";

constexpr const char* kKeepDevice = R"sql(
INSERT INTO network_devices (network, mac, last_ip, last_seen_ms, missed, gone, tell_me)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
ON CONFLICT (network, mac) DO UPDATE SET
    last_ip = excluded.last_ip, last_seen_ms = excluded.last_seen_ms, missed = excluded.missed,
    gone = excluded.gone, tell_me = excluded.tell_me
)sql";

constexpr const char* kLastNetwork = R"sql(
SELECT id FROM networks WHERE prefix = ?1 ORDER BY last_ms DESC, id DESC LIMIT 1
)sql";

constexpr const char* kTellMeMacs = R"sql(SELECT mac FROM network_devices WHERE network = ?1 AND tell_me)sql";

constexpr const char* kSetTellMe =
    R"sql(UPDATE network_devices SET tell_me = ?3 WHERE network = ?1 AND mac = ?2)sql";

bool sameDevice(const NetworkDevice& a, const NetworkDevice& b) {
    return a.lastIp == b.lastIp && a.lastSeenMs == b.lastSeenMs && a.missedScans == b.missedScans &&
           a.gone == b.gone && a.tellMe == b.tellMe;
}

std::vector<KnownNetwork> loadNetworks(sql::Database& db, const std::string& prefix, sql::Error& error) {
    std::vector<KnownNetwork> networks;
    std::map<std::int64_t, std::size_t> byId;
    sql::Statement rows = db.prepare(kNetworksOfPrefix);
    int stepped = rows.bind(1, prefix).step();
    for (; stepped == SQLITE_ROW; stepped = rows.step()) {
        byId[rows.integer(0)] = networks.size();
        networks.push_back({rows.integer(0), prefix, rows.text(1), rows.integer(2), rows.integer(3), {}});
    }
    sql::Statement devices = db.prepare(kDevicesOfPrefix);
    if (stepped == SQLITE_DONE) {
        stepped = devices.bind(1, prefix).step();
    }
    for (; stepped == SQLITE_ROW; stepped = devices.step()) {
        const auto network = byId.find(devices.integer(0));
        if (network != byId.end()) {
            networks[network->second].devices[devices.text(1)] = {
                devices.text(2), devices.integer(3), static_cast<int>(devices.integer(4)),
                devices.integer(5) != 0, devices.integer(6) != 0};
        }
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return networks;
}

// Writes network, inserting it when it has no id yet; of its devices only those unlike before.
sql::Error saveNetwork(sql::Database& db, KnownNetwork& network, const KnownNetwork* before) {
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
        network.id = db.lastInsertId();
    }
    sql::Statement keep = db.prepare(kKeepDevice);
    for (const auto& [mac, device] : network.devices) {
        if (before != nullptr) {
            const auto old = before->devices.find(mac);
            if (old != before->devices.end() && sameDevice(old->second, device)) {
                continue;
            }
        }
        keep.reset();
        if (keep.bind(1, network.id)
                .bind(2, mac)
                .bind(3, device.lastIp)
                .bind(4, device.lastSeenMs)
                .bind(5, std::int64_t{device.missedScans})
                .bind(6, std::int64_t{device.gone})
                .bind(7, std::int64_t{device.tellMe})
                .step() != SQLITE_DONE) {
            return db.lastError();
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
    const std::vector<KnownNetwork> before = networks;
    const std::size_t index = scan.networkStep(networks);
    if (index >= networks.size()) {
        return {SQLITE_MISUSE, "the network step chose no network"};
    }
    KnownNetwork& network = networks[index];
    network.prefix = scan.prefix;
    const KnownNetwork* old =
        index < before.size() && before[index].id == network.id ? &before[index] : nullptr;
    if (sql::Error saved = saveNetwork(db, network, old)) {
        return saved;
    }
    recorded.networkId = network.id;
    for (auto& [device, history] : recorded.devices) {
        const std::optional<std::string> key = canonicalMac(device.first);
        const auto known = key ? network.devices.find(*key) : network.devices.end();
        history.tellMe = known != network.devices.end() && known->second.tellMe;
    }
    return {};
}

std::set<std::string> tellMeMacs(sql::Database& db, const std::string& prefix, sql::Error& error) {
    std::set<std::string> macs;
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
    const std::optional<std::int64_t> network = lastNetwork(db, prefix, error);
    if (!network) {
        return error;
    }
    sql::Statement set = db.prepare(kSetTellMe);
    if (set.bind(1, *network).bind(2, key).bind(3, std::int64_t{on}).step() != SQLITE_DONE) {
        return db.lastError();
    }
    changed = db.changes() != 0;
    return {};
}

}  // namespace lumo
