#include "discovery/devicelist.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <optional>

#include "discovery/arptable.h"
#include "logging/logger.h"

namespace lumo {
namespace {

// The four octets when text is an IPv4 address or an IPv4-mapped IPv6 address.
std::optional<std::array<unsigned char, 4>> ipv4Octets(const std::string& text, bool& isAddress) {
    std::array<unsigned char, 4> octets{};
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        isAddress = true;
        std::memcpy(octets.data(), &v4, 4);
        return octets;
    }
    in6_addr v6{};
    isAddress = ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
    static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (isAddress && std::memcmp(v6.s6_addr, kMappedPrefix, 12) == 0) {
        std::memcpy(octets.data(), v6.s6_addr + 12, 4);
        return octets;
    }
    return std::nullopt;
}

}  // namespace

bool ipLess(const std::string& a, const std::string& b) {
    bool aIsAddress = false;
    bool bIsAddress = false;
    const auto aOctets = ipv4Octets(a, aIsAddress);
    const auto bOctets = ipv4Octets(b, bIsAddress);
    if (aOctets && bOctets) {
        return *aOctets < *bOctets;
    }
    return a < b;
}

void sortByIp(std::vector<Device>& devices) {
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Device& x, const Device& y) { return ipLess(x.IP, y.IP); });
}

void onScanDone(const IpSet& onlineIps, const std::string& selectedIfaceName, ProgressChannel& progressChan,
                const RemarkMap& remarks, std::vector<Device>& devices) {
    logInfo("start arp");
    ArpTable arp = getArpTable(selectedIfaceName);
    logInfo("end arp");

    std::string status;
    if (!arp.error.empty()) {
        logInfo(kStatusArpFailed, {{"err", arp.error}});
        status = kStatusArpFailed;
    } else {
        for (Device& entry : arp.devices) {
            const auto remark = remarks.find(entry.MAC);
            entry.Remark = remark != remarks.end() ? remark->second : std::string();
            entry.Online = onlineIps.count(entry.IP) != 0;
            devices.push_back(std::move(entry));
        }
        sortByIp(devices);
        logInfo("扫描完成，共找到 " + std::to_string(devices.size()) + " 个设备\n");
        status = kStatusScanDone;
    }
    progressChan.send(scanProgress{status, kSweepTotal, kSweepTotal});
    progressChan.close();
}

}  // namespace lumo
