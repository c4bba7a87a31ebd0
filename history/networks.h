// The networks a prefix has stood for, told apart by their gateway's MAC, and what each knows of
// its devices: the state the watch's events are computed from, kept with the history.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "history/watchevent.h"

namespace lumo {

// One MAC as its network last saw it.
struct NetworkDevice {
    std::string lastIp;
    std::int64_t lastSeenMs = 0;  // the last scan it was present in (answered or only listed)
    int missedScans = 0;          // scans in a row it was absent from, since then
    bool gone = false;            // reported gone, and not back since
    bool tellMe = false;          // the user asked to be told when it leaves or returns
    std::int64_t scansSeen = 0;   // scans of the network it was present in; 0: imported, never seen
    // First seen in a scan in which the gateway answered from another MAC: never vouches that a
    // scan is this network, however often it comes back (a spoofer's flood).
    bool learnedInChange = false;
};

struct KnownNetwork {
    std::int64_t id = 0;      // 0: not yet kept
    std::string prefix;       // "198.51.100."
    std::string gatewayMac;   // in the history's form; empty while no scan knew the gateway
    std::int64_t scans = 0;   // scans recorded for it
    std::int64_t lastMs = 0;  // the start of its last scan
    std::map<std::string, NetworkDevice> devices;  // by MAC in the history's form
    std::set<std::string> gateways;  // every MAC its gateway answered from, gatewayMac among them
    // First met while its prefix stood for another network already: its gateway's MAC alone never
    // says that a scan is this network (a spoofer's may).
    bool metInChange = false;
};

// Given every network kept for a scan's prefix (oldest first), picks the scan's network, adding
// one for a network never seen, brings it up to the scan, leaves what changed in events and
// returns its index. Called inside the scan's transaction, so that two lumos recording at once
// never step one network twice.
using NetworkStep =
    std::function<std::size_t(std::vector<KnownNetwork>& networksOfPrefix, std::vector<WatchEvent>& events)>;

}  // namespace lumo
