// The IPv4 interfaces a scan can start from, labelled "en0 (192.168.1.23)", with their /24 prefixes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumo {

// One entry of the operating system's address list. An entry without an address (a link-layer
// entry, say) still fixes where its interface stands in the order.
struct InterfaceAddress {
    std::string name;
    std::vector<std::uint8_t> address;  // 4 bytes (IPv4), 16 bytes (IPv6), empty otherwise
    bool hasMask = false;
    std::vector<std::uint8_t> broadcast;  // 4 bytes for an IPv4 address with one, empty otherwise
};

struct InterfaceAddresses {
    std::vector<InterfaceAddress> entries;  // in the system's order
    std::string error;                      // set only when the list cannot be read
};

// The system's list (getifaddrs).
InterfaceAddresses readInterfaceAddresses();

struct Interfaces {
    std::vector<std::string> names;                   // labels, in interface order
    std::map<std::string, std::string> nameToSubnet;  // label → "a.b.c."
    std::string error;                                // set only when the list cannot be read
    // Interfaces without a label whose IPv4 addresses are loopback ("lo"), in interface order:
    // never scanned, and so never among the labels.
    std::vector<std::string> loopback{};
};

// Groups the entries by interface in order of each interface's first entry, addresses in their own
// order, and labels every IPv4 (or IPv4-mapped) address that has a mask and is not loopback; an
// interface left with no label for its loopback addresses alone is named in loopback.
Interfaces labelInterfaces(const std::vector<InterfaceAddress>& entries);

// labelInterfaces over the system's list.
Interfaces getAllInterfaces();

// The address a label shows: "192.168.1.23" for "en0 (192.168.1.23)"; empty for anything else.
std::string addressOfLabel(const std::string& label);

// The interface a label names: "en0" for "en0 (192.168.1.23)"; empty for anything else.
std::string interfaceOfLabel(const std::string& label);

}  // namespace lumo
