/*
 * Stores the watch's events in the events table, reads them back for a watcher, keeps where each
 * watcher got to, and prunes what is kept only for a week. keepEvents inserts rows inside the
 * caller's transaction and writes each new row id back into its event; nameEvents later uses those
 * ids to fill in names. readEvents fetches the newest rows after a given id, turns them oldest
 * first, then counts what the limit or the time bound skipped, so the caller can resume at lastId.
 * Pruning deletes old events, then devices and runs seen in one scan, then scan counts left
 * without a device.
 */
#include "history/eventstore.h"

#include <sqlite3.h>
#include <algorithm>

#include "discovery/address.h"
#include "history/historytime.h"
#include "history/identitystore.h"
#include "identity/names.h"

namespace lumo {
namespace {

// Parameters bind in column order; times are milliseconds and tell_me is stored as 0 or 1.
constexpr const char* kInsertEvent = R"sql(
INSERT INTO events (network, time_ms, kind, ip, mac, earlier_ip, name, tell_me, last_seen_ms)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
)sql";

constexpr const char* kNameEvent = R"sql(UPDATE events SET name = ?2 WHERE id = ?1)sql";

// The newest first, so that a limit keeps the latest.
constexpr const char* kEventsAfter = R"sql(
SELECT events.id, time_ms, kind, ip, mac, earlier_ip, name, tell_me, last_seen_ms, networks.prefix
FROM events JOIN networks ON networks.id = events.network
WHERE network = ?1 AND events.id > ?2 AND time_ms >= ?3
ORDER BY events.id DESC LIMIT ?4
)sql";

// Those after ?2 and before ?3: what a limit or the time left out.
constexpr const char* kEventsLeftOut = R"sql(
SELECT count(*), min(time_ms), max(id) FROM events
WHERE network = ?1 AND id > ?2 AND (id < ?3 OR time_ms < ?4)
)sql";

// Reads the AUTOINCREMENT counter of events, which keeps the largest id ever given even after
// pruning deleted that row; there is no row when events never had an insert.
constexpr const char* kLastEventId = R"sql(SELECT seq FROM sqlite_sequence WHERE name = 'events')sql";

constexpr const char* kWatcherPlace = R"sql(
SELECT told FROM watchers WHERE network = ?1 AND interface = ?2 AND watch_id = ?3
)sql";

// A second keep for the same network, interface and watch id overwrites told and told_ms instead
// of failing on the conflict.
constexpr const char* kKeepWatcherPlace = R"sql(
INSERT INTO watchers (network, interface, watch_id, told, told_ms) VALUES (?1, ?2, ?3, ?4, ?5)
ON CONFLICT (network, interface, watch_id) DO UPDATE SET told = excluded.told, told_ms = excluded.told_ms
)sql";

// Only events strictly older than ?1 go.
constexpr const char* kPruneEvents = R"sql(DELETE FROM events WHERE time_ms < ?1)sql";

// Seen in one scan only: a flood of fake MACs leaves no more behind than a week of it. An
// imported device (never seen, last_seen_ms 0) stays.
constexpr const char* kPruneSeenOnce[] = {
    R"sql(
DELETE FROM network_devices WHERE last_seen_ms < ?1 AND last_seen_ms > 0 AND EXISTS (
    SELECT 1 FROM network_device_scans AS counted
    WHERE counted.network = network_devices.network AND counted.mac = network_devices.mac AND counted.scans <= 1)
)sql",
    R"sql(
DELETE FROM runs WHERE last_ms < ?1 AND first_scan = last_scan AND NOT EXISTS (
    SELECT 1 FROM runs AS other WHERE other.prefix = runs.prefix AND other.mac = runs.mac AND other.id <> runs.id)
)sql",
};

// Matches a stored kind name against watchEventName of each of the five kinds; an unknown name
// yields nullopt so readEvents skips that row.
std::optional<WatchEventKind> kindOf(const std::string& name) {
    for (const WatchEventKind kind : {WatchEventKind::New, WatchEventKind::Gone, WatchEventKind::Back,
                                      WatchEventKind::Moved, WatchEventKind::Gateway}) {
        if (name == watchEventName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// The counts of devices no longer kept: pruned, forgotten, or of a network pruned.
constexpr const char* kPruneOrphanCounts = R"sql(
DELETE FROM network_device_scans WHERE NOT EXISTS (
    SELECT 1 FROM network_devices AS device
    WHERE device.network = network_device_scans.network AND device.mac = network_device_scans.mac)
)sql";

// Binds only ?1, steps once, and maps SQLITE_DONE to an empty Error and anything else to the
// database's last error.
sql::Error byTime(sql::Database& db, const char* statement, std::int64_t beforeMs) {
    sql::Statement prune = db.prepare(statement);
    return prune.bind(1, beforeMs).step() == SQLITE_DONE ? sql::Error() : db.lastError();
}

}  // namespace

// One prepared insert serves every event. The first failing insert stops the loop: events before
// it have their new ids, and later ones keep whatever id they had.
sql::Error keepEvents(sql::Database& db, std::int64_t network, std::vector<WatchEvent>& events) {
    sql::Statement insert = db.prepare(kInsertEvent);
    IdentityReader identity(db);
    for (WatchEvent& event : events) {
        // Only a gone event still unnamed is filled here; other events may stay unnamed until
        // nameEvents.
        if (event.kind == WatchEventKind::Gone && event.name.empty()) {
            // Absent: no pass asks it. The first of the names the history last found.
            event.name = deviceNames(identity.at(event.mac, event.ip)).first();
        }
        // The reset lets the same statement step again; each bind below overwrites the previous
        // value.
        insert.reset();
        if (insert.bind(1, network)
                .bind(2, millisecondsOf(event.time))
                .bind(3, watchEventName(event.kind))
                .bind(4, event.ip)
                .bind(5, event.mac)
                .bind(6, event.earlierIp)
                .bind(7, event.name)
                .bind(8, std::int64_t{event.tellMe})
                .bind(9, millisecondsOf(event.lastSeen))
                .step() != SQLITE_DONE) {
            return db.lastError();
        }
        // Right after a successful insert this is the new row's id, which nameEvents matches on.
        event.id = db.lastInsertId();
    }
    return {};
}

// Skips events never kept (id 0) and events without a name, so an empty name never overwrites a
// stored one. An update that matches no row, such as one pruned meanwhile, still ends with
// SQLITE_DONE and is no error.
sql::Error nameEvents(sql::Database& db, const std::vector<WatchEvent>& events) {
    sql::Statement name = db.prepare(kNameEvent);
    for (const WatchEvent& event : events) {
        if (event.id == 0 || event.name.empty()) {
            continue;
        }
        name.reset();
        if (name.bind(1, event.id).bind(2, event.name).step() != SQLITE_DONE) {
            return db.lastError();
        }
    }
    return {};
}

KeptEvents readEvents(sql::Database& db, std::int64_t network, std::int64_t afterId,
                      HistoryClock::time_point notBefore, std::size_t most, sql::Error& error) {
    KeptEvents kept;
    sql::Statement rows = db.prepare(kEventsAfter);
    // stepped keeps the last step's result, so that after the loop SQLITE_DONE can be told from a
    // failed step.
    int stepped = rows.bind(1, network)
                      .bind(2, afterId)
                      .bind(3, millisecondsOf(notBefore))
                      .bind(4, static_cast<std::int64_t>(most))
                      .step();
    for (; stepped == SQLITE_ROW; stepped = rows.step()) {
        const std::optional<WatchEventKind> kind = kindOf(rows.text(2));
        if (!kind) {
            continue;  // a kind of a newer lumo's
        }
        WatchEvent& event = kept.events.emplace_back();
        event.kind = *kind;
        event.id = rows.integer(0);
        event.time = timeOf(rows.integer(1));
        event.ip = rows.text(3);
        event.mac = rows.text(4);
        event.earlierIp = rows.text(5);
        event.name = rows.text(6);
        event.tellMe = rows.integer(7) != 0;
        event.lastSeen = timeOf(rows.integer(8));
        // The prefix comes from the join on networks.
        event.network = prefixNetwork(rows.text(9));
    }
    // The query ran newest first so that the limit kept the latest. With ids 5 to 9 and most 3,
    // the rows come as 9, 8, 7 and end up 7, 8, 9.
    std::reverse(kept.events.begin(), kept.events.end());
    sql::Statement leftOut = db.prepare(kEventsLeftOut);
    // The lowest id read marks where the limit cut. When nothing was read, INT64_MAX makes every
    // row after afterId count as left out.
    const std::int64_t firstRead = kept.events.empty() ? INT64_MAX : kept.events.front().id;
    // A failed read or a failed count both set error; leftOut and lastId then stay 0.
    if (stepped != SQLITE_DONE || leftOut.bind(1, network)
                                          .bind(2, afterId)
                                          .bind(3, firstRead)
                                          .bind(4, millisecondsOf(notBefore))
                                          .step() != SQLITE_ROW) {
        error = db.lastError();
        return kept;
    }
    kept.leftOut = static_cast<std::size_t>(leftOut.integer(0));
    // With afterId 4, ids 5 to 9 recent and most 3, firstRead is 7: rows 5 and 6 are left out, and
    // lastId is max(9, 6) = 9. The max also covers nothing read, and older rows with higher ids
    // that the time bound dropped.
    kept.lastId = kept.events.empty() ? 0 : kept.events.back().id;
    if (kept.leftOut > 0) {
        // min and max are NULL when nothing matched, hence the guard on the count.
        kept.leftOutSince = timeOf(leftOut.integer(1));
        kept.lastId = std::max(kept.lastId, leftOut.integer(2));
    }
    return kept;
}

// No row gives 0 without error; a failed step also gives 0 but sets error.
std::int64_t lastEventId(sql::Database& db, sql::Error& error) {
    sql::Statement last = db.prepare(kLastEventId);
    const int stepped = last.step();
    if (stepped == SQLITE_ROW) {
        return last.integer(0);
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return 0;
}

// nullopt both when no watcher row exists and when the read failed; only error tells the two
// apart.
std::optional<std::int64_t> watcherPlace(sql::Database& db, std::int64_t network,
                                         const std::string& interface, const std::string& watchId,
                                         sql::Error& error) {
    sql::Statement place = db.prepare(kWatcherPlace);
    const int stepped = place.bind(1, network).bind(2, interface).bind(3, watchId).step();
    if (stepped == SQLITE_ROW) {
        return place.integer(0);
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return std::nullopt;
}

sql::Error keepWatcherPlace(sql::Database& db, std::int64_t network, const std::string& interface,
                            const std::string& watchId, std::int64_t told, std::int64_t nowMs) {
    sql::Statement keep = db.prepare(kKeepWatcherPlace);
    return keep.bind(1, network).bind(2, interface).bind(3, watchId).bind(4, told).bind(5, nowMs).step() ==
                   SQLITE_DONE
               ? sql::Error()
               : db.lastError();
}

sql::Error pruneEvents(sql::Database& db, std::int64_t beforeMs) {
    return byTime(db, kPruneEvents, beforeMs);
}

// The order matters: deleting devices first leaves their scan counts without a device, which the
// last statement then removes. The first error stops the rest. The last delete has no time bound,
// so it also removes counts orphaned in any other way.
sql::Error pruneDevicesSeenOnce(sql::Database& db, std::int64_t beforeMs) {
    for (const char* statement : kPruneSeenOnce) {
        if (sql::Error error = byTime(db, statement, beforeMs)) {
            return error;
        }
    }
    return db.exec(kPruneOrphanCounts);
}

}  // namespace lumo
