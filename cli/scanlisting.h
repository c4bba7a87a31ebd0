// A finished scan as lumo-scan prints it: an aligned table for people, CSV or JSON for programs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device.h"
#include "history/history.h"
#include "identity/names.h"

namespace lumo {

struct ScanListing {
    std::string interfaceName;  // "eth0"
    std::string address;        // the interface's, "198.51.100.1"
    std::string prefix;         // "198.51.100."
    std::chrono::system_clock::time_point started;
    std::chrono::milliseconds duration{0};
    std::vector<Device> devices;  // in the window's order
    std::function<std::string(const Device&)> vendorOf;
    // By MAC and address; none when names were not looked up, or history not kept.
    std::optional<NamesByDevice> names;
    std::optional<ScanHistory> history;
};

// Columns IP, MAC, Online, Vendor, Name, Remark and, with a history, New; aligned by display
// width, every cell as terminalText writes it.
std::string listingTable(const ScanListing& listing);

// The window's CSV export without its byte-order mark, which would stick to the first field for
// cut and awk.
std::string listingCsv(const ScanListing& listing);

// The CSV's header and fields, tab-separated for cut and awk (devicesTsv).
std::string listingTsv(const ScanListing& listing);

// One UTF-8 JSON document: the interface, its address, the network in CIDR form, the start, the
// duration, how many devices answered, and the devices; bytes that are not UTF-8 come out as U+FFFD.
std::string listingJson(const ScanListing& listing);

// RFC 3339 in local time with its offset: "2026-12-16T20:31:05+01:00".
std::string rfc3339(std::chrono::system_clock::time_point when);

}  // namespace lumo
