// The names a device goes by on the network, one from each source that knows it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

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

// A device as one scan lists it: its MAC as printed, and its address. A name belongs to a card at
// an address, so that what was found for one address is not shown for another.
using MacAtIp = std::pair<std::string, std::string>;

// The names found for each device, by MAC and address.
using NamesByDevice = std::map<MacAtIp, DeviceNames>;

// "DNS", "mDNS" or "NetBIOS".
const char* nameSourceLabel(NameSource source);

// The longest name lumo keeps, in bytes: a DNS name's.
inline constexpr std::size_t kMaxNameBytes = 253;

// A name from the network as lumo keeps it: line and paragraph separators as spaces, control
// characters and bidirectional controls dropped (they would rewrite the text shown around the name),
// then any final dot; valid UTF-8 of at most 253 bytes. Empty when name is none of that.
std::string cleanNetworkName(std::string_view name);

// A name from a file as lumo keeps it: cleaned as cleanNetworkName cleans it, but for the final
// dot, which only a DNS name ends in.
std::string cleanNameFromFile(std::string_view name);

}  // namespace lumo
