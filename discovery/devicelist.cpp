/*
 * Finishes a scan: reads the ARP table, attaches remarks by MAC and online state by address, sorts
 * the list by address and sends the outcome as the final progress message. Sorting parses each
 * address into octets once, through AddressKey. Two addresses are compared by their octets, and
 * any other pair by text.
 */
#include "discovery/devicelist.h"

#include <algorithm>
#include <optional>

#include "discovery/address.h"
#include "discovery/arptable.h"
#include "logging/logger.h"

namespace lumo {
namespace {

// What ipLess looks at: the four octets of an IPv4 (or IPv4-mapped) address, else the text alone.
struct AddressKey {
    std::optional<Ipv4Octets> octets;
    // Points into the string that keyOf was given; a key is valid only while that string stays in
    // place.
    const std::string* text;
};

AddressKey keyOf(const std::string& text) {
    return {parseIpv4OrMapped(text), &text};
}

bool keyLess(const AddressKey& a, const AddressKey& b) {
    if (a.octets && b.octets) {
        return *a.octets < *b.octets;
    }
    return *a.text < *b.text;
}

}  // namespace

bool ipLess(const std::string& a, const std::string& b) {
    return keyLess(keyOf(a), keyOf(b));
}

void sortByIp(std::vector<Device>& devices) {
    // Parse each address once rather than at every comparison.
    std::vector<std::pair<AddressKey, std::size_t>> keyed;
    keyed.reserve(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Each key points at devices[i].IP, which is not moved until the sort is over.
        keyed.emplace_back(keyOf(devices[i].IP), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return keyLess(x.first, y.first); });
    std::vector<Device> sorted;
    sorted.reserve(devices.size());
    for (const auto& [key, index] : keyed) {
        // Moves the devices in sorted order; the keys' pointers are not read again after this
        // point.
        sorted.push_back(std::move(devices[index]));
    }
    devices = std::move(sorted);
}

ScanStatus onScanDone(const IpSet& onlineIps, bool probesSent, const std::string& selectedIfaceName,
                      ProgressChannel& progressChan, const RemarkMap& remarks, std::vector<Device>& devices) {
    logInfo("start arp");
    ArpTable arp = getArpTable(selectedIfaceName);
    logInfo("end arp");

    // Current and Total are both kSweepTotal, marking the sweep as complete. Unprobed is set when
    // no probe was sent, so a device's Online false then means nothing.
    scanProgress status{kStatusScanDone, kSweepTotal, kSweepTotal, ScanStatus::Listed, !probesSent};
    // On failure, devices is left as it was and no sort runs.
    if (!arp.error.empty()) {
        logInfo(kStatusArpFailed, {{"err", arp.error}});
        status.IP = kStatusArpFailed;
        status.Status = ScanStatus::ArpFailed;
    } else {
        for (Device& entry : arp.devices) {
            const auto remark = remarks.find(entry.MAC);
            entry.Remark = remark != remarks.end() ? remark->second : std::string();
            // Matched by exact text, so an address printed differently from how it was probed
            // counts as offline.
            entry.Online = onlineIps.count(entry.IP) != 0;
            devices.push_back(std::move(entry));
        }
        sortByIp(devices);
        logInfo("扫描完成，共找到 " + std::to_string(devices.size()) + " 个设备\n");
    }
    // Read before status is moved into send.
    const ScanStatus outcome = status.Status;
    // The channel is unbuffered, so this waits until a reader takes the status or the channel is
    // closed.
    progressChan.send(std::move(status));
    progressChan.close();
    return outcome;
}

DevicesByAddress devicesByAddress(const std::vector<Device>& devices) {
    DevicesByAddress byAddress;
    for (const Device& device : devices) {
        // First appearance decides the order of ips; macsAt keeps every MAC, repeats included.
        if (byAddress.macsAt.count(device.IP) == 0) {
            byAddress.ips.push_back(device.IP);
        }
        byAddress.macsAt.emplace(device.IP, device.MAC);
    }
    return byAddress;
}

}  // namespace lumo
