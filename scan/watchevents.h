// What changed on a network between its recorded scans: one definition for the window, lumo-scan
// and the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device.h"
#include "history/history.h"
#include "history/networks.h"

namespace lumo {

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

inline constexpr std::chrono::seconds kDefaultGrace = std::chrono::minutes(10);

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::New;
    HistoryClock::time_point time;      // the start of the scan that found it
    std::string network;                // "198.51.100.0/24"
    std::string ip;                     // where it is; for gone, where it was last
    std::string mac;                    // in the history's form
    std::string earlierIp;              // moved only: the address of its last scan
    std::string vendor;                 // empty when unknown
    std::string name;                   // the first name the scan's names pass found; empty when none
    bool tellMe = false;                // the user asked to be told when this device leaves or returns
    HistoryClock::time_point lastSeen;  // gone only: the last scan the device was present in
    // paused and resumed: ip and mac are the gateway's address and the MAC it answered from.
    std::string reason;              // paused, resumed: why, as a text for people
    std::size_t known = 0;           // paused, resumed: how many of the network's known devices answered
    std::size_t count = 0;           // missed: how many events
    HistoryClock::time_point since;  // missed: the time of the oldest of them
};

// One scan as the network state sees it: the devices on the scanned prefix (listed in the ARP
// table, answered or not) and the gateway, when the default route of the interface has one.
struct NetworkScan {
    HistoryClock::time_point started;
    std::string prefix;      // "198.51.100."
    std::string gatewayIp;   // empty: no known gateway
    std::string gatewayMac;  // in the history's form; empty when not in the ARP list
    std::vector<Device> devices;
};

// The index in ofPrefix of the network scan belongs to, nullopt for a new one: the one whose last
// gateway MAC it shares; else one where at least half of the scan's other MACs were seen (its
// gateway changed); a scan without a gateway MAC keeps to the prefix's last scanned network.
std::optional<std::size_t> chooseNetwork(const std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan);

// Brings network up to scan and returns what changed, in MAC order by kind. vendor and name are
// left empty for the caller.
std::vector<WatchEvent> advanceNetwork(KnownNetwork& network, const NetworkScan& scan,
                                       std::chrono::seconds grace);

// A scan's step of its prefix's networks, as History::record runs it: chooseNetwork, a network
// added when it is none of them, advanceNetwork with grace. Returns the network's index and
// leaves what changed in events.
std::size_t stepNetworks(std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan,
                         std::chrono::seconds grace, std::vector<WatchEvent>& events);

}  // namespace lumo
