/*
 * Implements History's opening, pruning, device listing, name recording and scan recording. Each
 * public method takes m_mutex and checks the HistoryFile's state; on a failure it logs, notes the
 * failure on the file and rolls back. record opens an immediate transaction, in which
 * recordInTransaction finds the prefix's previous scan, inserts the scan row, extends or begins
 * each device's run, describes each device from its runs, counts the MACs gone since the previous
 * scan, runs the network step when one is set, and prunes the week-long data at most hourly. The
 * runs must be written before describeDevices, whose queries read the rows just written.
 */
#include "history/history.h"

#include <sqlite3.h>
#include <algorithm>
#include <set>

#include "history/eventstore.h"
#include "history/historyread.h"
#include "history/historytime.h"
#include "history/identitystore.h"
#include "history/networkstore.h"
#include "identity/mac.h"
#include "logging/logger.h"

namespace lumo {
namespace {

// What was last seen before ?1, through the indexes on the times.
constexpr const char* kPrune[] = {
    R"sql(DELETE FROM runs WHERE last_ms < ?1)sql",
    R"sql(DELETE FROM scans WHERE started_ms < ?1)sql",
    kPruneIdentity,
    kPruneNetworkDevices,
    kPruneNetworks,
};

// A long watch prunes what is kept for a week while it records, at most this often.
constexpr auto kPruneEvery = std::chrono::hours(1);

// max returns one row even when the prefix has no scans, with NULL then; that NULL marks the
// prefix's first scan.
constexpr const char* kPreviousScan = R"sql(SELECT max(id) FROM scans WHERE prefix = ?1)sql";

// devices receives the count left after seenOnce has dropped duplicates and rejected MACs, not the
// raw list's size.
constexpr const char* kInsertScan = R"sql(
INSERT INTO scans (prefix, interface, started_ms, probes_sent, answers, devices)
VALUES (?1, ?2, ?3, ?4, ?5, ?6)
)sql";

// Extends a run only if it ended exactly at the previous scan with the same address and the same
// answered state. A change of either, or a scan missed in between, matches no row: a run that
// ended at scan 7 is not extended by scan 9 when the previous scan was 8, so a new run begins.
constexpr const char* kExtendRun = R"sql(
UPDATE runs SET last_scan = ?1, last_ms = ?2
WHERE prefix = ?3 AND mac = ?4 AND ip = ?5 AND answered = ?6 AND last_scan = ?7
)sql";

// ?5 and ?6 fill both the first and the last columns, so a new run spans this one scan.
constexpr const char* kBeginRun = R"sql(
INSERT INTO runs (prefix, mac, ip, answered, first_scan, last_scan, first_ms, last_ms)
VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?6)
)sql";

// The MAC's earliest run on the prefix gives the scan and the time it was first seen.
constexpr const char* kFirstSeen = R"sql(
SELECT first_scan, first_ms FROM runs WHERE prefix = ?1 AND mac = ?2 ORDER BY first_scan LIMIT 1
)sql";

// The address of the MAC's last earlier scan (this one is ?3, the one before ?4): one of a run in
// the previous scan, which this scan may have extended; else the one last seen before that. The
// unary + keeps SQLite from walking all the MAC's runs by first_scan: few runs end this late.
constexpr const char* kEarlierAddress = R"sql(
SELECT ip FROM (
    SELECT ip, 1 AS latest FROM runs
    WHERE prefix = ?1 AND mac = ?2 AND last_scan >= ?4 AND +first_scan < ?3
    UNION ALL
    SELECT ip, 0 FROM (
        SELECT ip FROM runs WHERE prefix = ?1 AND mac = ?2 AND last_scan < ?4 ORDER BY last_scan DESC LIMIT 1))
ORDER BY latest DESC
LIMIT 1
)sql";

// Counts distinct MACs with a run covering the previous scan and no run ending at this one. On a
// prefix's first scan the previous id is -1, which no run's scan ids reach, so the count is 0.
constexpr const char* kGoneMacs = R"sql(
SELECT count(DISTINCT mac) FROM runs AS before
WHERE prefix = ?1 AND first_scan <= ?2 AND last_scan >= ?2
  AND NOT EXISTS (SELECT 1 FROM runs WHERE prefix = ?1 AND mac = before.mac AND last_scan = ?3)
)sql";

// A device of a scan being recorded, under the MAC the history keeps it by.
struct Seen {
    std::string key;
    // Points into scan.devices, so it is valid only while the ScanRecord lives.
    const Device* device;
    bool continued = false;  // at the address and answering as in the previous scan: its run went on
};

// The devices whose MAC the history keeps, each MAC and address once.
std::vector<Seen> seenOnce(const std::vector<Device>& devices) {
    std::vector<Seen> seen;
    std::set<std::pair<std::string, std::string>> once;
    for (const Device& device : devices) {
        // A MAC that canonicalMac rejects is dropped. The same MAC at two addresses gives two
        // entries, while the same pair listed twice gives one.
        if (const std::optional<std::string> key = canonicalMac(device.MAC);
            key && once.insert({*key, device.IP}).second) {
            seen.push_back({*key, &device});
        }
    }
    return seen;
}

struct ScanIds {
    std::int64_t id = 0;
    std::int64_t previous = -1;  // the prefix's scan before this one; -1 for its first
    bool firstOfPrefix = true;
};

// Extends each device's run of the previous scan, or begins a new one. The error, if any.
sql::Error recordRuns(sql::Database& db, const ScanRecord& scan, std::vector<Seen>& seen,
                      const ScanIds& ids) {
    // The scan's start serves as both the first and the last time of any run this scan touches.
    const std::int64_t at = millisecondsOf(scan.started);
    sql::Statement extend = db.prepare(kExtendRun);
    sql::Statement begin = db.prepare(kBeginRun);
    for (Seen& entry : seen) {
        // Answering or not is part of a run: a device that stops answering at the same address
        // begins a new run.
        const std::int64_t answered = entry.device->Online ? 1 : 0;
        extend.reset();
        if (extend.bind(1, ids.id)
                .bind(2, at)
                .bind(3, scan.prefix)
                .bind(4, entry.key)
                .bind(5, entry.device->IP)
                .bind(6, answered)
                .bind(7, ids.previous)
                .step() != SQLITE_DONE) {
            return db.lastError();
        }
        // changes() counts the rows the UPDATE touched and must be read before another statement
        // runs; zero means there was no run to extend.
        entry.continued = db.changes() != 0;
        if (!entry.continued) {
            begin.reset();
            if (begin.bind(1, scan.prefix)
                    .bind(2, entry.key)
                    .bind(3, entry.device->IP)
                    .bind(4, answered)
                    .bind(5, ids.id)
                    .bind(6, at)
                    .step() != SQLITE_DONE) {
                return db.lastError();
            }
        }
    }
    return {};
}

// What the history knows of each device just recorded, and how many MACs are new.
sql::Error describeDevices(sql::Database& db, const std::string& prefix, const std::vector<Seen>& seen,
                           const ScanIds& ids, RecordedScan& recorded) {
    sql::Statement firstSeen = db.prepare(kFirstSeen);
    sql::Statement earlier = db.prepare(kEarlierAddress);
    std::set<std::string> newMacs;
    for (const Seen& entry : seen) {
        firstSeen.reset();
        earlier.reset();
        // recordRuns has just written a run for this MAC, so any result but SQLITE_ROW returns the
        // error.
        if (firstSeen.bind(1, prefix).bind(2, entry.key).step() != SQLITE_ROW) {
            return db.lastError();
        }
        // Keyed by the MAC as the scan listed it, not the canonical key, together with its
        // address.
        DeviceHistory& device = recorded.devices[{entry.device->MAC, entry.device->IP}];
        // On a prefix's first scan no device counts as new. Later, a device is new only when its
        // earliest run began at this scan's id.
        device.isNew = !ids.firstOfPrefix && firstSeen.integer(0) == ids.id;
        device.firstSeen = timeOf(firstSeen.integer(1));
        // A run that went on was at this address in the previous scan: no earlier one to name.
        if (!entry.continued &&
            earlier.bind(1, prefix).bind(2, entry.key).bind(3, ids.id).bind(4, ids.previous).step() ==
                SQLITE_ROW &&
            earlier.text(0) != entry.device->IP) {
            device.earlierIp = earlier.text(0);
        }
        if (device.isNew) {
            // The set counts a MAC seen at two addresses once.
            newMacs.insert(entry.key);
        }
    }
    recorded.newMacs = newMacs.size();
    return {};
}

}  // namespace

// Nothing is pruned when the file is not open or is read-only. The 400-day deletes run in kPrune
// order, then networks gone, then the week-long data; the first error stops the rest and is only
// logged and noted, never thrown.
History::History(const std::string& path, HistoryClock::time_point now) : m_file(path) {
    if (!m_file.isOpen() || m_file.isReadOnly()) {
        return;
    }
    sql::Error error;
    for (const char* prune : kPrune) {
        sql::Statement statement = db().prepare(prune);
        if (statement.bind(1, millisecondsOf(now - kHistoryKeptFor)).step() != SQLITE_DONE) {
            error = db().lastError();
            break;
        }
    }
    if (!error) {
        error = db().exec(kPruneOfNetworksGone);
    }
    if (!error) {
        error = pruneKeptForAWhile(now);
    }
    if (error) {
        logInfo("history not pruned", {{"err", error.text}});
        m_file.noteFailure(error);
    }
}

// The cutoff is now minus a week. m_pruned moves only on success, so a failed prune is tried again
// at the next recorded scan.
sql::Error History::pruneKeptForAWhile(HistoryClock::time_point now) {
    const std::int64_t before = millisecondsOf(now - kEventsKeptFor);
    sql::Error error = pruneEvents(db(), before);
    if (!error) {
        error = pruneDevicesSeenOnce(db(), before);
    }
    if (!error) {
        m_pruned = now;
    }
    return error;
}

bool History::isOn() const {
    std::lock_guard lock(m_mutex);
    return m_file.isOpen();
}

bool History::isReadOnly() const {
    std::lock_guard lock(m_mutex);
    return m_file.isReadOnly();
}

std::string History::offReason() const {
    std::lock_guard lock(m_mutex);
    return m_file.error();
}

// Tell-me MACs are read only after the devices were read without error. If either read fails, the
// failure is noted and whatever was read is still returned.
std::vector<KnownDevice> History::knownDevices(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    if (!m_file.isOpen()) {
        return {};
    }
    sql::Error error;
    std::vector<KnownDevice> known = readKnownDevices(db(), prefix, error);
    const std::set<std::string> tellMe = error ? std::set<std::string>() : tellMeMacs(db(), prefix, error);
    for (KnownDevice& device : known) {
        device.tellMe = tellMe.count(device.mac) != 0;
    }
    if (error) {
        m_file.noteFailure(error);
    }
    return known;
}

// An empty list returns false without touching the file. BEGIN IMMEDIATE takes the write lock
// before any write, and failed logs, notes and rolls back.
bool History::recordNames(const std::vector<IdentityRecord>& records) {
    std::lock_guard lock(m_mutex);
    if (records.empty() || !m_file.followName() || m_file.isReadOnly()) {
        return false;
    }
    const auto failed = [&](const sql::Error& error) {
        logInfo("history names not recorded", {{"err", error.text}});
        m_file.noteFailure(error);
        db().exec("ROLLBACK");
        return false;
    };
    if (const sql::Error error = db().exec("BEGIN IMMEDIATE")) {
        return failed(error);
    }
    if (const sql::Error error = keepIdentity(db(), records)) {
        return failed(error);
    }
    const sql::Error error = db().exec("COMMIT");
    // True when the commit succeeds; otherwise failed rolls back and gives false.
    return !error || failed(error);
}

std::optional<RecordedScan> History::record(const ScanRecord& scan) {
    std::lock_guard lock(m_mutex);
    if (!m_file.followName() || m_file.isReadOnly()) {
        return std::nullopt;  // said once, when it was opened
    }
    if (const sql::Error error = db().exec("BEGIN IMMEDIATE")) {
        notRecorded(error);
        return std::nullopt;
    }
    std::optional<RecordedScan> recorded = recordInTransaction(scan);
    if (recorded) {
        if (const sql::Error error = db().exec("COMMIT")) {
            notRecorded(error);
            recorded.reset();
        }
    }
    // Covers both a failure inside recordInTransaction and a failed commit; notRecorded has
    // already logged it, and the result of ROLLBACK is ignored.
    if (!recorded) {
        db().exec("ROLLBACK");
        return std::nullopt;
    }
    logInfo("history",
            {{"new", std::to_string(recorded->newMacs)}, {"gone", std::to_string(recorded->goneMacs)}});
    return recorded;
}

// Each failure goes through notRecorded and yields nullopt; the caller rolls back, so nothing is
// kept from a partial scan.
std::optional<RecordedScan> History::recordInTransaction(const ScanRecord& scan) {
    const auto failed = [&](const sql::Error& error) -> std::optional<RecordedScan> {
        notRecorded(error);
        return std::nullopt;
    };
    sql::Statement previousScan = db().prepare(kPreviousScan);
    if (previousScan.bind(1, scan.prefix).step() != SQLITE_ROW) {
        return failed(db().lastError());
    }
    ScanIds ids;
    ids.firstOfPrefix = previousScan.isNull(0);
    ids.previous = ids.firstOfPrefix ? -1 : previousScan.integer(0);

    std::vector<Seen> seen = seenOnce(scan.devices);
    sql::Statement insertScan = db().prepare(kInsertScan);
    if (insertScan.bind(1, scan.prefix)
            .bind(2, scan.interfaceLabel)
            .bind(3, millisecondsOf(scan.started))
            .bind(4, std::int64_t{scan.probesSent})
            .bind(5, static_cast<std::int64_t>(scan.answers))
            .bind(6, static_cast<std::int64_t>(seen.size()))
            .step() != SQLITE_DONE) {
        return failed(db().lastError());
    }
    // ids.id must be set before the runs are written, since they refer to it.
    ids.id = db().lastInsertId();

    RecordedScan recorded;
    if (const sql::Error error = recordRuns(db(), scan, seen, ids)) {
        return failed(error);
    }
    if (const sql::Error error = describeDevices(db(), scan.prefix, seen, ids, recorded)) {
        return failed(error);
    }
    sql::Statement gone = db().prepare(kGoneMacs);
    if (gone.bind(1, scan.prefix).bind(2, ids.previous).bind(3, ids.id).step() != SQLITE_ROW) {
        return failed(db().lastError());
    }
    recorded.goneMacs = static_cast<std::size_t>(gone.integer(0));
    // An empty NetworkStep skips the network state and counts as success.
    if (const sql::Error error = scan.networkStep ? stepNetworkOf(db(), scan, recorded) : sql::Error()) {
        return failed(error);
    }
    // m_pruned starts at the clock's epoch, so a scan after a failed constructor prune prunes at
    // once. Pruned at 09:00, a scan at 09:59 skips, and one at 10:00 prunes. A prune failure fails
    // the whole scan.
    if (scan.started - m_pruned >= kPruneEvery) {
        if (const sql::Error error = pruneKeptForAWhile(scan.started)) {
            return failed(error);
        }
    }
    return recorded;
}

}  // namespace lumo
