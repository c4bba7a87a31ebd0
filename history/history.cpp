#include "history/history.h"

#include <sqlite3.h>
#include <algorithm>
#include <set>

#include "identity/mac.h"
#include "logging/logger.h"

namespace lumo {
namespace {

std::int64_t millisecondsOf(HistoryClock::time_point when) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

History::History(const std::string& path, HistoryClock::time_point now) : m_file(path) {
    if (isOn() && !isReadOnly()) {
        sql::Statement prune = db().prepare("DELETE FROM runs WHERE last_ms < ?1");
        prune.bind(1, millisecondsOf(now - kHistoryKeptFor)).step();
    }
}

std::vector<KnownDevice> History::knownDevices(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    std::vector<KnownDevice> known;
    if (!isOn()) {
        return known;
    }
    std::vector<std::int64_t> scans;  // the prefix's, in order
    sql::Statement scanIds = db().prepare("SELECT id FROM scans WHERE prefix = ?1 ORDER BY id");
    scanIds.bind(1, prefix);
    while (scanIds.step() == SQLITE_ROW) {
        scans.push_back(scanIds.integer(0));
    }
    if (scans.empty()) {
        return known;
    }
    const std::int64_t last = scans.back();
    const std::int64_t beforeLast = scans.size() > 1 ? scans[scans.size() - 2] : -1;
    const std::size_t shownFrom = scans.size() > kPresenceScans ? scans.size() - kPresenceScans : 0;
    const auto scansBetween = [&](std::int64_t first, std::int64_t end) {
        return std::upper_bound(scans.begin(), scans.end(), end) -
               std::lower_bound(scans.begin(), scans.end(), first);
    };

    sql::Statement runs = db().prepare(
        "SELECT runs.mac, runs.ip, runs.answered, runs.first_scan, runs.last_scan, runs.first_ms, "
        "runs.last_ms, "
        "names.dns, names.mdns, names.netbios FROM runs LEFT JOIN names ON names.mac = runs.mac AND names.ip "
        "= runs.ip "
        "WHERE runs.prefix = ?1 ORDER BY runs.mac, runs.last_scan");
    runs.bind(1, prefix);
    std::vector<std::int64_t> firstScans;  // each device's first scan, beside it
    std::vector<bool> inBeforeLast;
    while (runs.step() == SQLITE_ROW) {
        const std::string mac = runs.text(0);
        const std::int64_t first = runs.integer(3);
        const std::int64_t end = runs.integer(4);
        if (known.empty() || known.back().mac != mac) {
            KnownDevice device;
            device.mac = mac;
            device.firstSeen = HistoryClock::time_point(std::chrono::milliseconds(runs.integer(5)));
            device.presence.assign(scans.size() - shownFrom, Presence::Absent);
            known.push_back(std::move(device));
            firstScans.push_back(first);
            inBeforeLast.push_back(false);
        }
        KnownDevice& device = known.back();
        if (first < firstScans.back()) {
            firstScans.back() = first;
            device.firstSeen = HistoryClock::time_point(std::chrono::milliseconds(runs.integer(5)));
        }
        // In order of their last scan: the last run read has the device's last address and time.
        device.lastSeen = HistoryClock::time_point(std::chrono::milliseconds(runs.integer(6)));
        device.lastIp = runs.text(1);
        device.names = {runs.text(7), runs.text(8), runs.text(9)};
        device.scansSeen += scansBetween(first, end);
        inBeforeLast.back() = inBeforeLast.back() || (first <= beforeLast && end >= beforeLast);
        for (std::size_t i = shownFrom; i < scans.size(); ++i) {
            if (scans[i] >= first && scans[i] <= end) {
                device.presence[i - shownFrom] = runs.integer(2) != 0 ? Presence::Answered : Presence::Silent;
            }
        }
    }
    for (std::size_t i = 0; i < known.size(); ++i) {
        known[i].isNew = firstScans[i] == last && beforeLast != -1;
        known[i].isGone = inBeforeLast[i] && known[i].presence.back() == Presence::Absent;
    }
    return known;
}

bool History::forget(const std::string& prefix, const std::string& mac) {
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> key = canonicalMac(mac);
    if (!isOn() || isReadOnly() || !key) {
        return false;
    }
    sql::Statement runs = db().prepare("DELETE FROM runs WHERE prefix = ?1 AND mac = ?2");
    sql::Statement names =
        db().prepare("DELETE FROM names WHERE mac = ?1 AND substr(ip, 1, length(?2)) = ?2");  // on prefix
    const bool forgotten = !db().exec("BEGIN IMMEDIATE") &&
                           runs.bind(1, prefix).bind(2, *key).step() == SQLITE_DONE &&
                           names.bind(1, *key).bind(2, prefix).step() == SQLITE_DONE && !db().exec("COMMIT");
    if (!forgotten) {
        logInfo("history not changed", {{"err", db().lastError().text}});
        db().exec("ROLLBACK");
    }
    return forgotten;
}

bool History::recordNames(const NamesByDevice& devices, HistoryClock::time_point found) {
    std::lock_guard lock(m_mutex);
    if (!isOn() || isReadOnly() || devices.empty()) {
        return false;
    }
    const auto failed = [&] {
        logInfo("history names not recorded", {{"err", db().lastError().text}});
        db().exec("ROLLBACK");
        return false;
    };
    if (db().exec("BEGIN IMMEDIATE")) {
        return failed();
    }
    sql::Statement keep = db().prepare(
        "INSERT INTO names (mac, ip, dns, mdns, netbios, found_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT (mac, ip) DO UPDATE SET "
        "dns = CASE WHEN excluded.dns = '' THEN dns ELSE excluded.dns END, "
        "mdns = CASE WHEN excluded.mdns = '' THEN mdns ELSE excluded.mdns END, "
        "netbios = CASE WHEN excluded.netbios = '' THEN netbios ELSE excluded.netbios END, "
        "found_ms = excluded.found_ms");
    for (const auto& [device, names] : devices) {
        const std::optional<std::string> key = canonicalMac(device.first);
        if (!key || names.empty()) {
            continue;
        }
        keep.reset();
        if (keep.bind(1, *key)
                .bind(2, device.second)
                .bind(3, names.dns)
                .bind(4, names.mdns)
                .bind(5, names.netbios)
                .bind(6, millisecondsOf(found))
                .step() != SQLITE_DONE) {
            return failed();
        }
    }
    return !db().exec("COMMIT") || failed();
}

std::optional<RecordedScan> History::record(const ScanRecord& scan) {
    std::lock_guard lock(m_mutex);
    if (!isOn() || isReadOnly()) {
        return std::nullopt;  // said once, when it was opened
    }
    if (const sql::Error error = db().exec("BEGIN IMMEDIATE")) {
        logInfo("history not recorded", {{"err", error.text}});
        return std::nullopt;
    }
    std::optional<RecordedScan> recorded = recordInTransaction(scan);
    if (recorded) {
        if (const sql::Error error = db().exec("COMMIT")) {
            logInfo("history not recorded", {{"err", error.text}});
            recorded.reset();
        }
    }
    if (!recorded) {
        db().exec("ROLLBACK");
        return std::nullopt;
    }
    logInfo("history",
            {{"new", std::to_string(recorded->newMacs)}, {"gone", std::to_string(recorded->goneMacs)}});
    return recorded;
}

std::optional<RecordedScan> History::recordInTransaction(const ScanRecord& scan) {
    const auto failed = [&] {
        logInfo("history not recorded", {{"err", db().lastError().text}});
        return std::nullopt;
    };
    const std::int64_t at = millisecondsOf(scan.started);
    sql::Statement previousScan = db().prepare("SELECT max(id) FROM scans WHERE prefix = ?1");
    if (previousScan.bind(1, scan.prefix).step() != SQLITE_ROW) {
        return failed();
    }
    const bool firstOfPrefix = previousScan.isNull(0);
    const std::int64_t previous = firstOfPrefix ? -1 : previousScan.integer(0);

    struct Seen {
        std::string key;
        const Device* device;
    };
    std::vector<Seen> seen;
    std::set<std::pair<std::string, std::string>> once;
    for (const Device& device : scan.devices) {
        if (const std::optional<std::string> key = canonicalMac(device.MAC);
            key && once.insert({*key, device.IP}).second) {
            seen.push_back({*key, &device});
        }
    }
    sql::Statement insertScan = db().prepare(
        "INSERT INTO scans (prefix, interface, started_ms, probes_sent, answers, devices) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6)");
    if (insertScan.bind(1, scan.prefix)
            .bind(2, scan.interfaceLabel)
            .bind(3, at)
            .bind(4, std::int64_t{scan.probesSent})
            .bind(5, static_cast<std::int64_t>(scan.answers))
            .bind(6, static_cast<std::int64_t>(seen.size()))
            .step() != SQLITE_DONE) {
        return failed();
    }
    const std::int64_t id = db().lastInsertId();

    sql::Statement extend = db().prepare(
        "UPDATE runs SET last_scan = ?1, last_ms = ?2 WHERE prefix = ?3 AND mac = ?4 AND ip = ?5 AND "
        "answered = ?6 "
        "AND last_scan = ?7");
    sql::Statement begin = db().prepare(
        "INSERT INTO runs (prefix, mac, ip, answered, first_scan, last_scan, first_ms, last_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?6)");
    for (const Seen& entry : seen) {
        const std::int64_t answered = entry.device->Online ? 1 : 0;
        extend.reset();
        if (extend.bind(1, id)
                .bind(2, at)
                .bind(3, scan.prefix)
                .bind(4, entry.key)
                .bind(5, entry.device->IP)
                .bind(6, answered)
                .bind(7, previous)
                .step() != SQLITE_DONE) {
            return failed();
        }
        if (db().changes() == 0) {
            begin.reset();
            if (begin.bind(1, scan.prefix)
                    .bind(2, entry.key)
                    .bind(3, entry.device->IP)
                    .bind(4, answered)
                    .bind(5, id)
                    .bind(6, at)
                    .step() != SQLITE_DONE) {
                return failed();
            }
        }
    }

    RecordedScan recorded;
    sql::Statement firstSeen =
        db().prepare("SELECT min(first_scan), min(first_ms) FROM runs WHERE prefix = ?1 AND mac = ?2");
    // The address of the MAC's last earlier scan: a run this scan extended was last seen before in
    // the previous scan.
    sql::Statement earlier = db().prepare(
        "SELECT ip FROM runs WHERE prefix = ?1 AND mac = ?2 AND first_scan < ?3 "
        "ORDER BY CASE WHEN last_scan = ?3 THEN ?4 ELSE last_scan END DESC LIMIT 1");
    std::set<std::string> newMacs;
    for (const Seen& entry : seen) {
        firstSeen.reset();
        earlier.reset();
        if (firstSeen.bind(1, scan.prefix).bind(2, entry.key).step() != SQLITE_ROW) {
            return failed();
        }
        DeviceHistory& device = recorded.devices[{entry.device->MAC, entry.device->IP}];
        device.isNew = !firstOfPrefix && firstSeen.integer(0) == id;
        device.firstSeen = HistoryClock::time_point(std::chrono::milliseconds(firstSeen.integer(1)));
        if (earlier.bind(1, scan.prefix).bind(2, entry.key).bind(3, id).bind(4, previous).step() ==
                SQLITE_ROW &&
            earlier.text(0) != entry.device->IP) {
            device.earlierIp = earlier.text(0);
        }
        if (device.isNew) {
            newMacs.insert(entry.key);
        }
    }
    recorded.newMacs = newMacs.size();
    sql::Statement gone = db().prepare(
        "SELECT count(DISTINCT mac) FROM runs AS before WHERE prefix = ?1 AND first_scan <= ?2 AND last_scan "
        ">= ?2 "
        "AND NOT EXISTS (SELECT 1 FROM runs WHERE prefix = ?1 AND mac = before.mac AND last_scan = ?3)");
    if (gone.bind(1, scan.prefix).bind(2, previous).bind(3, id).step() != SQLITE_ROW) {
        return failed();
    }
    recorded.goneMacs = static_cast<std::size_t>(gone.integer(0));
    return recorded;
}

}  // namespace lumo
