#include "scan/watchevents.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "discovery/address.h"
#include "history/historytime.h"
#include "logging/logger.h"

namespace lumo {
namespace {

// The addresses each MAC the history keeps was listed at in one scan, in the scan's order.
std::map<std::string, std::vector<std::string>> addressesByMac(const NetworkScan& scan) {
    std::map<std::string, std::vector<std::string>> addresses;
    for (const Device& device : scan.devices) {
        if (const std::optional<std::string> key = historyMacKey(device.MAC)) {
            std::vector<std::string>& ips = addresses[*key];
            if (std::find(ips.begin(), ips.end(), device.IP) == ips.end()) {
                ips.push_back(device.IP);
            }
        }
    }
    return addresses;
}

// Of the networks that pass, the one scanned last (the later one of a tie).
template <typename Passes>
std::optional<std::size_t> lastScanned(const std::vector<KnownNetwork>& networks, Passes passes) {
    std::optional<std::size_t> last;
    for (std::size_t index = 0; index < networks.size(); ++index) {
        if (passes(networks[index]) && (!last || networks[index].lastMs >= networks[*last].lastMs)) {
            last = index;
        }
    }
    return last;
}

bool answersFor(const KnownNetwork& network, const std::string& gatewayMac) {
    return !gatewayMac.empty() &&
           (network.gatewayMac == gatewayMac || network.gateways.count(gatewayMac) != 0);
}

WatchEvent eventOf(WatchEventKind kind, const NetworkScan& scan, const std::string& mac,
                   const std::string& ip, const NetworkDevice* device) {
    WatchEvent event;
    event.kind = kind;
    event.time = scan.started;
    event.network = prefixNetwork(scan.prefix);
    event.ip = ip;
    event.mac = mac;
    event.tellMe = device != nullptr && device->tellMe;
    return event;
}

}  // namespace

void logWatchEvent(const WatchEvent& event) {
    LogAttrs attrs = {{"event", watchEventName(event.kind)},
                      {"ip", event.ip},
                      {"mac", event.mac},
                      {"vendor", event.vendor},
                      {"name", event.name},
                      {"network", event.network}};
    if (event.kind == WatchEventKind::Moved) {
        attrs.push_back({"earlier_ip", event.earlierIp});
    }
    if (event.kind == WatchEventKind::Paused || event.kind == WatchEventKind::Resumed) {
        attrs.push_back({"reason", event.reason});
        attrs.push_back({"known", std::to_string(event.known)});
    }
    if (event.kind == WatchEventKind::Missed) {
        attrs.push_back({"count", std::to_string(event.count)});
    }
    logInfo("event", attrs);
}

NetworkVouch vouchOf(const KnownNetwork& network, const NetworkScan& scan) {
    const std::map<std::string, std::vector<std::string>> present = addressesByMac(scan);
    NetworkVouch vouch;
    for (const auto& [mac, device] : network.devices) {
        // A gateway's MAC says nothing the gateway does not; a device told gone is not awaited.
        if (device.scansSeen < 2 || device.learnedInChange || device.gone || answersFor(network, mac) ||
            mac == scan.gatewayMac) {
            continue;
        }
        ++vouch.known;
        vouch.present += present.count(mac);
    }
    return vouch;
}

std::optional<std::size_t> chooseNetwork(const std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan) {
    if (scan.gatewayMac.empty()) {
        return lastScanned(ofPrefix, [](const KnownNetwork&) { return true; });
    }
    if (const std::optional<std::size_t> same = lastScanned(ofPrefix, [&](const KnownNetwork& network) {
            return !network.metInChange && answersFor(network, scan.gatewayMac);
        })) {
        return same;
    }
    // Another gateway MAC: the network whose known devices answer again, at least half of them.
    // MACs it never knew do not count either way, so a flood of forged ones outvotes nobody.
    std::optional<std::size_t> best;
    std::size_t bestPresent = 0;
    for (std::size_t index = 0; index < ofPrefix.size(); ++index) {
        const NetworkVouch vouch = vouchOf(ofPrefix[index], scan);
        if (vouch.known > 0 && 2 * vouch.present >= vouch.known &&
            (!best || vouch.present > bestPresent ||
             (vouch.present == bestPresent && ofPrefix[index].lastMs >= ofPrefix[*best].lastMs))) {
            best = index;
            bestPresent = vouch.present;
        }
    }
    if (best) {
        return best;
    }
    // Nothing vouches: a network met in a change is its gateway's after all, and one that never
    // knew its gateway, nor devices to judge by, takes it.
    if (const std::optional<std::size_t> met = lastScanned(
            ofPrefix, [&](const KnownNetwork& network) { return answersFor(network, scan.gatewayMac); })) {
        return met;
    }
    return lastScanned(ofPrefix, [&](const KnownNetwork& network) {
        return network.gateways.empty() && network.gatewayMac.empty() && vouchOf(network, scan).known == 0;
    });
}

namespace {

using Present = std::map<std::string, std::vector<std::string>>;

// The devices the scan lists: new, back, moved, or only seen again.
void seePresent(KnownNetwork& network, const NetworkScan& scan, const Present& present, bool learnedInChange,
                std::vector<WatchEvent>& events) {
    const bool firstScan = network.scans == 0;
    const std::int64_t at = millisecondsOf(scan.started);
    for (const auto& [mac, ips] : present) {
        const auto known = network.devices.find(mac);
        if (known == network.devices.end()) {
            NetworkDevice& added = network.devices[mac];
            added.lastIp = ips.front();
            added.lastSeenMs = at;
            added.scansSeen = 1;
            added.learnedInChange = learnedInChange;
            if (!firstScan) {
                events.push_back(eventOf(WatchEventKind::New, scan, mac, added.lastIp, &added));
            }
            continue;
        }
        NetworkDevice& device = known->second;
        // Known from an import and never seen: neither new nor back, only here now.
        const bool imported = device.scansSeen == 0;
        // A MAC at two addresses (a proxy, a spoofer) has not moved while one of them is its last.
        const bool stayed = imported || std::find(ips.begin(), ips.end(), device.lastIp) != ips.end();
        const std::string& ip = stayed && !imported ? device.lastIp : ips.front();
        if (device.gone && !imported) {
            events.push_back(eventOf(WatchEventKind::Back, scan, mac, ip, &device));
        }
        if (!stayed) {
            WatchEvent moved = eventOf(WatchEventKind::Moved, scan, mac, ip, &device);
            moved.earlierIp = device.lastIp;
            events.push_back(std::move(moved));
        }
        device.lastIp = ip;
        device.lastSeenMs = at;
        device.missedScans = 0;
        device.gone = false;
        device.scansSeen += 1;
    }
}

// The devices it does not list: gone once absent from two scans and unseen for the grace.
void seeAbsent(KnownNetwork& network, const NetworkScan& scan, const Present& present,
               std::chrono::seconds grace, std::vector<WatchEvent>& events) {
    const std::int64_t at = millisecondsOf(scan.started);
    const std::int64_t graceMs = std::chrono::duration_cast<std::chrono::milliseconds>(grace).count();
    for (auto& [mac, device] : network.devices) {
        if (device.gone || present.count(mac) != 0) {
            continue;  // a device gone stays as it was told, so that it is not written again each scan
        }
        // A clock stepped back leaves a last sighting in the future: it counts from now.
        device.lastSeenMs = std::min(device.lastSeenMs, at);
        ++device.missedScans;
        if (device.missedScans >= 2 && at - device.lastSeenMs >= graceMs) {
            device.gone = true;
            WatchEvent gone = eventOf(WatchEventKind::Gone, scan, mac, device.lastIp, &device);
            gone.lastSeen = timeOf(device.lastSeenMs);
            events.push_back(std::move(gone));
        }
    }
}

}  // namespace

std::vector<WatchEvent> advanceNetwork(KnownNetwork& network, const NetworkScan& scan,
                                       std::chrono::seconds grace) {
    std::vector<WatchEvent> events;
    bool gatewayChanged = false;
    if (!scan.gatewayMac.empty()) {
        gatewayChanged = !network.gatewayMac.empty() && network.gatewayMac != scan.gatewayMac;
        if (gatewayChanged) {
            events.push_back(
                eventOf(WatchEventKind::Gateway, scan, scan.gatewayMac, scan.gatewayIp, nullptr));
        }
        network.gatewayMac = scan.gatewayMac;
        network.gateways.insert(scan.gatewayMac);
    }
    const Present present = addressesByMac(scan);
    // What comes with a changed gateway, or with a network first met in a change, never vouches.
    seePresent(network, scan, present, gatewayChanged || (network.scans == 0 && network.metInChange), events);
    seeAbsent(network, scan, present, grace, events);
    network.scans += 1;
    network.lastMs = millisecondsOf(scan.started);
    std::stable_sort(events.begin(), events.end(), [](const WatchEvent& a, const WatchEvent& b) {
        return std::tie(a.kind, a.mac) < std::tie(b.kind, b.mac);
    });
    return events;
}

std::size_t stepNetworks(std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan,
                         std::chrono::seconds grace, std::vector<WatchEvent>& events) {
    std::optional<std::size_t> index = chooseNetwork(ofPrefix, scan);
    if (!index) {
        KnownNetwork fresh;
        fresh.prefix = scan.prefix;
        // Met while the prefix stood for another network: the gateway changed MAC on it.
        fresh.metInChange = !ofPrefix.empty();
        ofPrefix.push_back(std::move(fresh));
        index = ofPrefix.size() - 1;
    }
    events = advanceNetwork(ofPrefix[*index], scan, grace);
    return *index;
}

}  // namespace lumo
