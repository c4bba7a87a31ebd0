// The history's side of the watch: its events, and where each watcher of lumo-scan told up to.
#include <sqlite3.h>

#include "history/eventstore.h"
#include "history/history.h"
#include "history/historytime.h"
#include "logging/logger.h"

namespace lumo {

// Writes only when the file follows its name and is writable, in its own immediate transaction, so
// either all names land or none.
bool History::nameEvents(const std::vector<WatchEvent>& events) {
    std::lock_guard lock(m_mutex);
    if (!m_file.followName() || m_file.isReadOnly()) {
        return false;
    }
    sql::Error error = db().exec("BEGIN IMMEDIATE");
    if (!error) {
        error = lumo::nameEvents(db(), events);
    }
    if (!error) {
        error = db().exec("COMMIT");
    }
    if (error) {
        logInfo("history events not named", {{"err", error.text}});
        m_file.noteFailure(error);
        // Runs after any failed step, including a failed BEGIN; its result is ignored.
        db().exec("ROLLBACK");
        return false;
    }
    return true;
}

// A read error returns an empty UntoldEvents with lastId 0, dropping any events read so far.
UntoldEvents History::untoldEvents(std::int64_t network, std::int64_t afterId,
                                   HistoryClock::time_point notBefore, std::size_t most) {
    std::lock_guard lock(m_mutex);
    UntoldEvents untold;
    if (!m_file.isOpen()) {
        return untold;
    }
    sql::Error error;
    KeptEvents kept = readEvents(db(), network, afterId, notBefore, most, error);
    if (error) {
        logInfo("history events not read", {{"err", error.text}});
        m_file.noteFailure(error);
        return untold;
    }
    untold.events = std::move(kept.events);
    untold.missed = kept.leftOut;
    untold.missedSince = kept.leftOutSince;
    untold.lastId = kept.lastId;
    return untold;
}

// Gives 0 both when the history is off and on a read error, the same as an empty history.
std::int64_t History::lastEventId() {
    std::lock_guard lock(m_mutex);
    if (!m_file.isOpen()) {
        return 0;
    }
    sql::Error error;
    const std::int64_t last = lumo::lastEventId(db(), error);
    if (error) {
        logInfo("history events not read", {{"err", error.text}});
        m_file.noteFailure(error);
    }
    return last;
}

// Reading needs only an open file, not a followed name or write access.
std::optional<std::int64_t> History::watcherPlace(std::int64_t network, const std::string& interface,
                                                  const std::string& watchId) {
    std::lock_guard lock(m_mutex);
    if (!m_file.isOpen()) {
        return std::nullopt;
    }
    sql::Error error;
    std::optional<std::int64_t> place = lumo::watcherPlace(db(), network, interface, watchId, error);
    if (error) {
        logInfo("history watcher not read", {{"err", error.text}});
        m_file.noteFailure(error);
    }
    return place;
}

// One upsert with no explicit transaction; a repeat for the same watcher overwrites its place.
bool History::keepWatcherPlace(std::int64_t network, const std::string& interface, const std::string& watchId,
                               std::int64_t told, HistoryClock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (!m_file.followName() || m_file.isReadOnly()) {
        return false;
    }
    if (const sql::Error error =
            lumo::keepWatcherPlace(db(), network, interface, watchId, told, millisecondsOf(now))) {
        logInfo("history watcher not kept", {{"err", error.text}});
        m_file.noteFailure(error);
        return false;
    }
    return true;
}

}  // namespace lumo
