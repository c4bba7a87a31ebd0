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
#include "history/watchevent.h"

namespace lumo {

inline constexpr std::chrono::seconds kDefaultGrace = std::chrono::minutes(10);

// One scan as the network state sees it: the devices on the scanned prefix (listed in the ARP
// table, answered or not) and the gateway, when the default route of the interface has one.
struct NetworkScan {
    HistoryClock::time_point started;
    std::string prefix;      // "198.51.100."
    std::string gatewayIp;   // empty: no known gateway
    std::string gatewayMac;  // in the history's form; empty when not in the ARP list
    std::vector<Device> devices;
};

// What vouches that a scan is a network: its devices seen in two scans or more (not first seen
// while its gateway changed MAC, not told gone, not its gateway), and how many of them the scan
// lists.
struct NetworkVouch {
    std::size_t known = 0;
    std::size_t present = 0;
};
NetworkVouch vouchOf(const KnownNetwork& network, const NetworkScan& scan);

// The index in ofPrefix of the network scan belongs to, nullopt for a new one: the last scanned
// one whose gateway has answered from the scan's gateway MAC before, unless it was met in a change;
// else the one at least half of whose known devices (vouchOf) the scan lists, however many MACs
// it never saw answer; else one met in a change whose gateway it is; else one that knows neither a
// gateway nor a device to judge by. A scan without a gateway MAC keeps to the prefix's last
// scanned network.
std::optional<std::size_t> chooseNetwork(const std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan);

// Brings network up to scan and returns what changed, in MAC order by kind. vendor and name are
// left empty for the caller.
std::vector<WatchEvent> advanceNetwork(KnownNetwork& network, const NetworkScan& scan,
                                       std::chrono::seconds grace);

// One log record per event, the same whichever front end tells it.
void logWatchEvent(const WatchEvent& event);

// A scan's step of its prefix's networks, as History::record runs it: chooseNetwork, a network
// added when it is none of them (met in a change when the prefix had one), advanceNetwork with
// grace. Returns the network's index and leaves what changed in events.
std::size_t stepNetworks(std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan,
                         std::chrono::seconds grace, std::vector<WatchEvent>& events);

}  // namespace lumo
