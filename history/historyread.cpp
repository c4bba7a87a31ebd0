/*
 * Builds the list of devices that one prefix's runs record. The prefix's scan ids are read in
 * order, then its runs, sorted by MAC and last scan, are folded one at a time into a
 * KnownOfPrefix, which gathers each device's sightings, scan count and presence strip.
 * readKnownDevices then marks devices new or gone against the last two scans and attaches what the
 * sources said at each device's last address. A failing statement leaves its fault in error, and
 * what was read before it is still returned.
 */
#include "history/historyread.h"

#include <sqlite3.h>
#include <algorithm>

#include "history/historytime.h"
#include "history/identitystore.h"

namespace lumo {
namespace {

constexpr const char* kScansOfPrefix = R"sql(SELECT id FROM scans WHERE prefix = ?1 ORDER BY id)sql";

constexpr const char* kRunsOfPrefix = R"sql(
SELECT mac, ip, answered, first_scan, last_scan, first_ms, last_ms FROM runs
WHERE prefix = ?1
ORDER BY mac, last_scan
)sql";

// The devices of a prefix as its runs build them up, in the order kRunsOfPrefix reads them.
struct KnownOfPrefix {
    // Refers to readKnownDevices' own vector, which outlives this struct.
    const std::vector<std::int64_t>& scans;  // the prefix's, in order
    // With 12 scans and a kPresenceScans of 10 it is 2; with fewer scans than that it is 0.
    std::size_t shownFrom;                   // the first of the scans the presence strip shows
    std::int64_t beforeLast;                 // -1 when the prefix has one scan
    std::vector<KnownDevice> known;
    // firstScans and inBeforeLast stay index-aligned with known.
    std::vector<std::int64_t> firstScans;  // each device's first scan, beside it
    std::vector<bool> inBeforeLast;
};

void addRun(KnownOfPrefix& prefix, const sql::Statement& run) {
    const std::vector<std::int64_t>& scans = prefix.scans;
    const std::string mac = run.text(0);
    const std::int64_t first = run.integer(3);
    const std::int64_t end = run.integer(4);
    // Runs come grouped by MAC, so a MAC unlike the last device's begins a new device.
    if (prefix.known.empty() || prefix.known.back().mac != mac) {
        KnownDevice device;
        device.mac = mac;
        device.firstSeen = timeOf(run.integer(5));
        device.presence.assign(scans.size() - prefix.shownFrom, Presence::Absent);
        prefix.known.push_back(std::move(device));
        prefix.firstScans.push_back(first);
        prefix.inBeforeLast.push_back(false);
    }
    KnownDevice& device = prefix.known.back();
    // Runs are sorted by last scan, so a run read later can start earlier; the earliest first scan
    // wins, with its time.
    if (first < prefix.firstScans.back()) {
        prefix.firstScans.back() = first;
        device.firstSeen = timeOf(run.integer(5));
    }
    // In order of their last scan: the last run read has the device's last address and time.
    device.lastSeen = timeOf(run.integer(6));
    device.lastIp = run.text(1);
    // Counts the scan ids within the run by binary search: for scans 3, 5, 8, 11 and a run from 5
    // to 8, upper_bound gives index 3 and lower_bound index 1, adding 2.
    device.scansSeen += std::upper_bound(scans.begin(), scans.end(), end) -
                        std::lower_bound(scans.begin(), scans.end(), first);
    prefix.inBeforeLast.back() =
        prefix.inBeforeLast.back() || (first <= prefix.beforeLast && end >= prefix.beforeLast);
    // Only the shown scans are marked, and a later run over the same scan overwrites an earlier
    // one.
    for (std::size_t i = prefix.shownFrom; i < scans.size(); ++i) {
        if (scans[i] >= first && scans[i] <= end) {
            device.presence[i - prefix.shownFrom] =
                run.integer(2) != 0 ? Presence::Answered : Presence::Silent;
        }
    }
}

}  // namespace

std::vector<KnownDevice> readKnownDevices(sql::Database& db, const std::string& prefix, sql::Error& error) {
    std::vector<std::int64_t> scans;
    sql::Statement scanIds = db.prepare(kScansOfPrefix);
    scanIds.bind(1, prefix);
    int stepped = 0;
    while ((stepped = scanIds.step()) == SQLITE_ROW) {
        scans.push_back(scanIds.integer(0));
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    // With no scans, no runs are read, and error keeps any fault of the scan query.
    if (scans.empty()) {
        return {};
    }
    KnownOfPrefix known{scans,
                        scans.size() > kPresenceScans ? scans.size() - kPresenceScans : 0,
                        scans.size() > 1 ? scans[scans.size() - 2] : -1,
                        {},
                        {},
                        {}};
    sql::Statement runs = db.prepare(kRunsOfPrefix);
    runs.bind(1, prefix);
    while ((stepped = runs.step()) == SQLITE_ROW) {
        addRun(known, runs);
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    IdentityByDevice identity = identityOfPrefix(db, prefix, error);
    for (std::size_t i = 0; i < known.known.size(); ++i) {
        KnownDevice& device = known.known[i];
        // Nothing counts as new on a prefix's first scan. Gone means the device was present in the
        // second-last scan but absent from the last.
        device.isNew = known.firstScans[i] == scans.back() && known.beforeLast != -1;
        device.isGone = known.inBeforeLast[i] && device.presence.back() == Presence::Absent;
        // Identity is matched on the MAC and the last address only, so names heard at earlier
        // addresses are not attached.
        if (const auto found = identity.find({device.mac, device.lastIp}); found != identity.end()) {
            device.identity = std::move(found->second);
        }
    }
    return std::move(known.known);
}

}  // namespace lumo
