#include "scan/watchevents.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "discovery/address.h"
#include "history/historytime.h"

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

const char* watchEventName(WatchEventKind kind) {
    switch (kind) {
        case WatchEventKind::New: return "new";
        case WatchEventKind::Gone: return "gone";
        case WatchEventKind::Back: return "back";
        case WatchEventKind::Moved: return "moved";
        case WatchEventKind::Gateway: return "gateway";
        case WatchEventKind::Paused: return "paused";
        case WatchEventKind::Resumed: return "resumed";
        case WatchEventKind::Missed: return "missed";
    }
    return "";
}

std::optional<std::size_t> chooseNetwork(const std::vector<KnownNetwork>& ofPrefix, const NetworkScan& scan) {
    if (scan.gatewayMac.empty()) {
        return lastScanned(ofPrefix, [](const KnownNetwork&) { return true; });
    }
    if (const std::optional<std::size_t> same = lastScanned(
            ofPrefix, [&](const KnownNetwork& network) { return network.gatewayMac == scan.gatewayMac; })) {
        return same;
    }
    // Another gateway MAC: the same network only when most of what answers is known there, so that
    // another network on the same prefix (a café's) is not taken for this one.
    std::set<std::string> others;
    for (const auto& [mac, ips] : addressesByMac(scan)) {
        if (mac != scan.gatewayMac) {
            others.insert(mac);
        }
    }
    if (others.empty()) {
        // Nothing to judge by but the gateway: only a network that never knew its own.
        return lastScanned(ofPrefix, [](const KnownNetwork& network) { return network.gatewayMac.empty(); });
    }
    std::optional<std::size_t> best;
    std::size_t bestShared = 0;
    for (std::size_t index = 0; index < ofPrefix.size(); ++index) {
        const auto& devices = ofPrefix[index].devices;
        const auto shared = static_cast<std::size_t>(std::count_if(
            others.begin(), others.end(), [&](const std::string& mac) { return devices.count(mac) != 0; }));
        if (2 * shared >= others.size() &&
            (!best || shared > bestShared ||
             (shared == bestShared && ofPrefix[index].lastMs >= ofPrefix[*best].lastMs))) {
            best = index;
            bestShared = shared;
        }
    }
    return best;
}

std::vector<WatchEvent> advanceNetwork(KnownNetwork& network, const NetworkScan& scan,
                                       std::chrono::seconds grace) {
    std::vector<WatchEvent> events;
    const bool firstScan = network.scans == 0;
    const std::int64_t at = millisecondsOf(scan.started);
    if (!scan.gatewayMac.empty()) {
        if (!network.gatewayMac.empty() && network.gatewayMac != scan.gatewayMac) {
            events.push_back(
                eventOf(WatchEventKind::Gateway, scan, scan.gatewayMac, scan.gatewayIp, nullptr));
        }
        network.gatewayMac = scan.gatewayMac;
    }

    const std::map<std::string, std::vector<std::string>> present = addressesByMac(scan);
    for (const auto& [mac, ips] : present) {
        const auto known = network.devices.find(mac);
        if (known == network.devices.end()) {
            NetworkDevice& added = network.devices[mac];
            added.lastIp = ips.front();
            added.lastSeenMs = at;
            if (!firstScan) {
                events.push_back(eventOf(WatchEventKind::New, scan, mac, added.lastIp, &added));
            }
            continue;
        }
        NetworkDevice& device = known->second;
        // A MAC at two addresses (a proxy, a spoofer) has not moved while one of them is its last.
        const bool stayed = std::find(ips.begin(), ips.end(), device.lastIp) != ips.end();
        const std::string& ip = stayed ? device.lastIp : ips.front();
        if (device.gone) {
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
    }

    const std::int64_t graceMs = std::chrono::duration_cast<std::chrono::milliseconds>(grace).count();
    for (auto& [mac, device] : network.devices) {
        if (device.gone || present.count(mac) != 0) {
            continue;  // a device gone stays as it was told, so that it is not written again each scan
        }
        ++device.missedScans;
        if (device.missedScans >= 2 && at - device.lastSeenMs >= graceMs) {
            device.gone = true;
            events.push_back(eventOf(WatchEventKind::Gone, scan, mac, device.lastIp, &device));
        }
    }
    network.scans += 1;
    network.lastMs = at;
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
        ofPrefix.push_back(std::move(fresh));
        index = ofPrefix.size() - 1;
    }
    events = advanceNetwork(ofPrefix[*index], scan, grace);
    return *index;
}

}  // namespace lumo
