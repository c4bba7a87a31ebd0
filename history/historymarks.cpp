// What the user says of devices in the history: forget one, be told when one leaves or returns,
// know the ones an import brought.
#include <sqlite3.h>

#include "history/history.h"
#include "history/identitystore.h"
#include "history/networkstore.h"
#include "identity/mac.h"
#include "logging/logger.h"

namespace lumo {
namespace {

constexpr const char* kForgetRuns = R"sql(DELETE FROM runs WHERE prefix = ?1 AND mac = ?2)sql";

}  // namespace

// followName runs before any statement is prepared, because it may close the connection and open
// another. A rejected MAC, or a history that is off or read-only, gives false.
bool History::forget(const std::string& prefix, const std::string& mac) {
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> key = canonicalMac(mac);
    if (!key || !m_file.followName() || m_file.isReadOnly()) {
        return false;
    }
    sql::Statement runs = db().prepare(kForgetRuns);
    sql::Statement identity = db().prepare(kForgetIdentity);
    sql::Statement networkDevice = db().prepare(kForgetNetworkDevice);
    sql::Statement events = db().prepare(kForgetNetworkEvents);
    // All four deletions run in one immediate transaction. The && chain stops at the first step
    // that is not SQLITE_DONE, and exec yields an error only on failure, so forgotten is true only
    // when everything ran and COMMIT succeeded. The identity statement is bound with the MAC
    // before the prefix.
    const bool forgotten = !db().exec("BEGIN IMMEDIATE") &&
                           runs.bind(1, prefix).bind(2, *key).step() == SQLITE_DONE &&
                           identity.bind(1, *key).bind(2, prefix).step() == SQLITE_DONE &&
                           networkDevice.bind(1, prefix).bind(2, *key).step() == SQLITE_DONE &&
                           events.bind(1, prefix).bind(2, *key).step() == SQLITE_DONE && !db().exec("COMMIT");
    if (!forgotten) {
        const sql::Error error = db().lastError();
        logInfo("history not changed", {{"err", error.text}});
        m_file.noteFailure(error);
        // Undoes whichever deletions ran; the ROLLBACK's own result is dropped.
        db().exec("ROLLBACK");
    }
    return forgotten;
}

bool History::markKnown(const std::vector<std::string>& macs) {
    std::lock_guard lock(m_mutex);
    if (!m_file.followName() || m_file.isReadOnly()) {
        logInfo("history not changed", {{"err", "history off or read-only"}});
        return false;
    }
    const auto failed = [&] {
        const sql::Error error = db().lastError();
        logInfo("history not changed", {{"err", error.text}});
        m_file.noteFailure(error);
        db().exec("ROLLBACK");
        return false;
    };
    if (db().exec("BEGIN IMMEDIATE")) {
        return failed();
    }
    sql::Statement mark = db().prepare(kMarkKnown);
    // A MAC that canonicalMac rejects is skipped rather than failing. An empty list commits an
    // empty transaction and returns true.
    for (const std::string& mac : macs) {
        if (const std::optional<std::string> key = canonicalMac(mac)) {
            // Reset before each bind so that the one prepared statement runs again.
            mark.reset();
            if (mark.bind(1, *key).step() != SQLITE_DONE) {
                return failed();
            }
        }
    }
    // True when COMMIT succeeds; otherwise failed() logs, marks the file, rolls back and returns
    // false.
    return !db().exec("COMMIT") || failed();
}

bool History::setTellMe(const std::string& prefix, const std::string& mac, bool on) {
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> key = canonicalMac(mac);
    if (!key || !m_file.followName() || m_file.isReadOnly()) {
        logInfo("history not changed", {{"err", !key ? "not a device's MAC" : "history off or read-only"}});
        return false;
    }
    bool changed = false;
    if (const sql::Error error = setTellMeOn(db(), prefix, *key, on, changed)) {
        logInfo("history not changed", {{"err", error.text}});
        m_file.noteFailure(error);
        return false;
    }
    // False also when nothing failed but setTellMeOn changed nothing; only a statement's error
    // reaches noteFailure.
    if (!changed) {
        logInfo("history not changed", {{"err", "not seen on the last network"}, {"mac", *key}});
    }
    return changed;
}

void History::notRecorded(const sql::Error& error) {
    logInfo("history not recorded", {{"err", error.text}});
    m_file.noteFailure(error);
}

}  // namespace lumo
