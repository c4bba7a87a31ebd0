/*
 * Keeps what sources said of devices in identity_records and reads it back. Source and kind are
 * stored as their key strings and times as milliseconds. keepIdentity groups the incoming records
 * under each device's canonical MAC and address. For each (MAC, address, source, kind) it heard,
 * it deletes stored values that this batch no longer says, and then upserts every record. Reads
 * pass each row through recordOfRow, which skips rows whose source or kind key is unknown here.
 */
#include "history/identitystore.h"

#include <sqlite3.h>
#include <optional>
#include <set>
#include <tuple>

#include "history/historytime.h"
#include "identity/mac.h"

namespace lumo {
namespace {

// The conflict columns name the whole row's identity, so a value heard again only moves
// last_seen_ms, and first_seen_ms keeps the time of the first insert.
constexpr const char* kKeepRecord = R"sql(
INSERT INTO identity_records (mac, ip, source, kind, value, first_seen_ms, last_seen_ms)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
ON CONFLICT (mac, ip, source, kind, value) DO UPDATE SET last_seen_ms = excluded.last_seen_ms
)sql";

// What one source said of one kind of a device before.
constexpr const char* kValuesSaid = R"sql(
SELECT value FROM identity_records WHERE mac = ?1 AND ip = ?2 AND source = ?3 AND kind = ?4
)sql";

// Deletes a single stored value. dropUnsaid runs it once per value it finds missing from the
// batch.
constexpr const char* kDropValue = R"sql(
DELETE FROM identity_records WHERE mac = ?1 AND ip = ?2 AND source = ?3 AND kind = ?4 AND value = ?5
)sql";

// Kept by address: those of addresses on the prefix.
constexpr const char* kIdentityOfPrefix = R"sql(
SELECT mac, ip, source, kind, value, first_seen_ms, last_seen_ms FROM identity_records
WHERE substr(ip, 1, length(?1)) = ?1
ORDER BY mac, ip, source, kind, value
)sql";

// Matches exact MAC and address, so the caller must pass the MAC already in the history's form.
constexpr const char* kIdentityAt = R"sql(
SELECT mac, ip, source, kind, value, first_seen_ms, last_seen_ms FROM identity_records
WHERE mac = ?1 AND ip = ?2
ORDER BY source, kind, value
)sql";

// A row as kIdentityOfPrefix and kIdentityAt read it; nullopt for a source or kind of a newer lumo.
std::optional<IdentityRecord> recordOfRow(const sql::Statement& row) {
    // A key that does not parse on either column drops the whole row rather than misreading it.
    const std::optional<IdentitySource> source = identitySourceOfKey(row.text(2));
    const std::optional<IdentityKind> kind = identityKindOfKey(row.text(3));
    if (!source || !kind) {
        return std::nullopt;
    }
    const HistoryClock::time_point firstSeen = timeOf(row.integer(5));
    const HistoryClock::time_point lastSeen = timeOf(row.integer(6));
    return IdentityRecord{row.text(0), row.text(1), *source, *kind, row.text(4), firstSeen, lastSeen};
}

// One source's word of one kind on one device, in the history's form of its MAC.
using Said = std::tuple<std::string, std::string, IdentitySource, IdentityKind>;

// The statements that drop what a source said before and does not say now, prepared once.
struct Unsaying {
    // kValuesSaid, rebound for each (MAC, address, source, kind).
    sql::Statement before;
    // kDropValue, rebound for each value to delete.
    sql::Statement drop;
};

// Drops what the source said of that before and does not say now. The error, if any.
sql::Error dropUnsaid(sql::Database& db, Unsaying& unsaying, const Said& said,
                      const std::set<std::string>& values) {
    const auto& [mac, ip, source, kind] = said;
    const std::string_view sourceKey = identitySourceKey(source);
    const std::string_view kindKey = identityKindKey(kind);
    // Values are gathered first and deleted only after the SELECT has finished, so the table is
    // not changed under the open read.
    std::vector<std::string> unsaid;
    // The statement is shared across calls; reset clears the previous run before rebinding.
    unsaying.before.reset();
    unsaying.before.bind(1, mac).bind(2, ip).bind(3, sourceKey).bind(4, kindKey);
    int stepped = 0;
    // Example: stored {a, b} and this batch saying {b, c}: a is collected for deletion, b is kept,
    // and c is added later by the upsert.
    while ((stepped = unsaying.before.step()) == SQLITE_ROW) {
        if (values.count(unsaying.before.text(0)) == 0) {
            unsaid.push_back(unsaying.before.text(0));
        }
    }
    // Any code other than SQLITE_DONE means the read stopped on a fault.
    if (stepped != SQLITE_DONE) {
        return db.lastError();
    }
    for (const std::string& value : unsaid) {
        unsaying.drop.reset();
        if (unsaying.drop.bind(1, mac)
                .bind(2, ip)
                .bind(3, sourceKey)
                .bind(4, kindKey)
                .bind(5, value)
                .step() != SQLITE_DONE) {
            return db.lastError();
        }
    }
    return {};
}

}  // namespace

sql::Error keepIdentity(sql::Database& db, const std::vector<IdentityRecord>& records) {
    IdentityByDevice byKey;  // by the history's form of the MAC, kept as a device's records are
    for (const IdentityRecord& record : records) {
        // Records whose MAC canonicalMac rejects, or whose value is empty, are skipped completely:
        // they neither add rows nor cause deletions.
        if (const std::optional<std::string> key = canonicalMac(record.mac); key && !record.value.empty()) {
            IdentityRecord kept = record;
            kept.mac = *key;
            keepRecord(byKey[{*key, record.ip}], std::move(kept));
        }
    }
    // Every value the batch says per tuple. A tuple missing from this map is never passed to
    // dropUnsaid, so a source that was silent this time keeps its old rows.
    std::map<Said, std::set<std::string>> said;
    for (const auto& [device, kept] : byKey) {
        for (const IdentityRecord& record : kept) {
            said[{record.mac, record.ip, record.source, record.kind}].insert(record.value);
        }
    }
    // Both statements are prepared once and reused for every tuple.
    Unsaying unsaying{db.prepare(kValuesSaid), db.prepare(kDropValue)};
    // The first failure returns at once; drops already done stay within the caller's transaction.
    for (const auto& [what, values] : said) {
        if (sql::Error error = dropUnsaid(db, unsaying, what, values)) {
            return error;
        }
    }
    sql::Statement keep = db.prepare(kKeepRecord);
    // Each record is written with source and kind as keys and both times converted to
    // milliseconds.
    for (const IdentityRecord& record : allRecords(byKey)) {
        keep.reset();
        if (keep.bind(1, record.mac)
                .bind(2, record.ip)
                .bind(3, identitySourceKey(record.source))
                .bind(4, identityKindKey(record.kind))
                .bind(5, record.value)
                .bind(6, millisecondsOf(record.firstSeen))
                .bind(7, millisecondsOf(record.lastSeen))
                .step() != SQLITE_DONE) {
            return db.lastError();
        }
    }
    return {};
}

// Rows with an unknown source or kind are left out. A failed step ends the loop, sets error and
// still returns what was read so far.
IdentityByDevice identityOfPrefix(sql::Database& db, const std::string& prefix, sql::Error& error) {
    IdentityByDevice identity;
    sql::Statement rows = db.prepare(kIdentityOfPrefix);
    rows.bind(1, prefix);
    int stepped = 0;
    while ((stepped = rows.step()) == SQLITE_ROW) {
        if (std::optional<IdentityRecord> record = recordOfRow(rows)) {
            identity[{record->mac, record->ip}].push_back(std::move(*record));
        }
    }
    if (stepped != SQLITE_DONE) {
        error = db.lastError();
    }
    return identity;
}

// Prepared once; each call to at resets and rebinds the same statement.
IdentityReader::IdentityReader(sql::Database& db) : m_statement(db.prepare(kIdentityAt)) {}

std::vector<IdentityRecord> IdentityReader::at(const std::string& mac, const std::string& ip) {
    std::vector<IdentityRecord> records;
    m_statement.reset();
    m_statement.bind(1, mac).bind(2, ip);
    // Any step other than SQLITE_ROW ends the read; no error is reported from here.
    while (m_statement.step() == SQLITE_ROW) {
        if (std::optional<IdentityRecord> record = recordOfRow(m_statement)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

}  // namespace lumo
