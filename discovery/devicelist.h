// The completion step of a scan: the ARP table joined with remarks and answers, in address order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "discovery/device.h"
#include "discovery/sweep.h"
#include "store/remarkmap.h"

namespace lumo {

inline constexpr const char* kStatusScanDone = "扫描完成";
inline constexpr const char* kStatusArpFailed = "读取 ARP 表失败";
// Reads the ARP table, fills devices (emptied when the scan began) with each entry's remark and
// answer, sorts it, logs the outcome, sends the status record on progressChan and closes it. The
// status record carries the outcome beside its text, and is marked Unprobed when the sweep could
// send no probe. Returns the outcome: Listed or ArpFailed.
ScanStatus onScanDone(const IpSet& onlineIps, bool probesSent, const std::string& selectedIfaceName,
                      ProgressChannel& progressChan, const RemarkMap& remarks, std::vector<Device>& devices);

// IPv4 addresses (IPv4-mapped IPv6 included) by their octets, anything else as text. A text with
// a leading zero in an octet is not an address.
bool ipLess(const std::string& a, const std::string& b);

// The addresses of a device list, each once and in the list's order, with the MACs seen at each:
// what is found for an address belongs to every device there.
struct DevicesByAddress {
    std::vector<std::string> ips;
    std::multimap<std::string, std::string> macsAt;  // ip → MAC
};
DevicesByAddress devicesByAddress(const std::vector<Device>& devices);

// Sorts by ipLess. ipLess is no strict weak order once addresses and other texts mix, so a merge
// sort keeps any answers of it within the list's bounds.
void sortByIp(std::vector<Device>& devices);

}  // namespace lumo
