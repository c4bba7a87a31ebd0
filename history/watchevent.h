// One event of a watch: what changed on a network between its recorded scans, or what a watcher
// decided of its own scan. The history keeps the first kind, so that every watcher tells them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumo {

using HistoryClock = std::chrono::system_clock;

enum class WatchEventKind {
    New,      // a MAC never seen on this network before; never on the network's first scan
    Gone,     // absent from two scans in a row and last seen at least the grace ago
    Back,     // present again after it had gone
    Moved,    // at another address than in its last scan
    Gateway,  // the network's gateway answers from another MAC than before
    // Of one watcher, not of the network: what it decided of its scan.
    Paused,   // the watched network is no longer behind the interface; reason says why
    Resumed,  // a scan found the watched network again
    Missed,   // count events recorded since `since` were never told: older than a restart catches up
};

// "new", "gone", "back", "moved", "gateway", "paused", "resumed", "missed".
const char* watchEventName(WatchEventKind kind);

// Why a watcher paused; None while it watches.
enum class PauseReason { None, AddressGone, RouteChanged, OtherNetwork };

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::New;
    std::int64_t id = 0;                // its place in the history's events; 0 when not kept there
    HistoryClock::time_point time;      // the start of the scan that found it
    std::string network;                // "198.51.100.0/24"
    std::string ip;                     // where it is; for gone, where it was last
    std::string mac;                    // in the history's form
    std::string earlierIp;              // moved only: the address of its last scan
    std::string vendor;                 // empty when unknown
    std::string name;                   // the first name found for it; empty when none
    bool tellMe = false;                // the user asked to be told when this device leaves or returns
    HistoryClock::time_point lastSeen;  // gone only: the last scan the device was present in
    // paused and resumed: ip and mac are the gateway's address and the MAC it answered from.
    PauseReason pauseReason = PauseReason::None;  // paused only
    std::string reason;                           // paused, resumed: why, as a text for people
    std::size_t known = 0;           // paused, resumed: how many of the network's known devices answered
    std::size_t count = 0;           // missed: how many events
    HistoryClock::time_point since;  // missed: the time of the oldest of them
};

}  // namespace lumo
