// The names a device goes by on the network, one from each source that knows it.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

enum class NameSource { Dns, Mdns, Netbios };

struct DeviceNames {
    std::string dns;      // reverse DNS (PTR) through the system's resolvers and hosts file
    std::string mdns;     // the device's own answer to a multicast DNS reverse query
    std::string netbios;  // the unique workstation or server name of a NetBIOS node status

    std::string& of(NameSource source);
    const std::string& of(NameSource source) const;
    // The first name in the order DNS, mDNS, NetBIOS; empty when there is none.
    const std::string& first() const;
    bool empty() const { return dns.empty() && mdns.empty() && netbios.empty(); }
    bool operator==(const DeviceNames&) const = default;
};

// "DNS", "mDNS" or "NetBIOS".
const char* nameSourceLabel(NameSource source);

// A name from the network as lumo keeps it: control characters dropped, then any final dot; valid
// UTF-8 of at most 253 bytes. Empty when name is none of that.
std::string cleanNetworkName(std::string_view name);

}  // namespace lumo
