// The events of each network as the history keeps them, so that every watcher tells every one of
// them, and where each watcher of lumo-scan is to pick up at its next start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/sqlite.h"
#include "history/watchevent.h"

namespace lumo {

// Events are kept this long, and a device seen in one scan only and never again.
inline constexpr auto kEventsKeptFor = std::chrono::hours(24 * 7);

// Inside a scan's transaction: keeps the events of network, in their order, giving each its id.
// A gone device is named as the history last knew it at its last address. The error, if any.
sql::Error keepEvents(sql::Database& db, std::int64_t network, std::vector<WatchEvent>& events);

// Gives the kept events the names their scan's names pass found. The error, if any.
sql::Error nameEvents(sql::Database& db, const std::vector<WatchEvent>& events);

// The events of network after the event afterId, oldest first: at most `most`, the newest ones and
// none from before notBefore; what is left out is counted (with the time of its oldest).
struct KeptEvents {
    std::vector<WatchEvent> events;
    std::size_t leftOut = 0;
    HistoryClock::time_point leftOutSince;
    std::int64_t lastId = 0;  // the last of them, read or left out; 0 when none
};
KeptEvents readEvents(sql::Database& db, std::int64_t network, std::int64_t afterId,
                      HistoryClock::time_point notBefore, std::size_t most, sql::Error& error);

// The id of the last event kept of any network; 0 when none ever was.
std::int64_t lastEventId(sql::Database& db, sql::Error& error);

// Where a watcher of network on interface, named watchId, told up to; nullopt when none did.
std::optional<std::int64_t> watcherPlace(sql::Database& db, std::int64_t network,
                                         const std::string& interface, const std::string& watchId,
                                         sql::Error& error);
sql::Error keepWatcherPlace(sql::Database& db, std::int64_t network, const std::string& interface,
                            const std::string& watchId, std::int64_t told, std::int64_t nowMs);

// Drops what was kept only for a while: the events recorded before beforeMs, and the devices seen
// in one scan only and last before it (their network state and runs). The error, if any.
sql::Error pruneEvents(sql::Database& db, std::int64_t beforeMs);
sql::Error pruneDevicesSeenOnce(sql::Database& db, std::int64_t beforeMs);

}  // namespace lumo
