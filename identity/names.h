// The names a device goes by on the network, one from each source that knows it: the view of its
// records that every output shows.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "identity/identityrecord.h"

namespace lumo {

struct DeviceNames {
    std::string dns;      // reverse DNS (PTR) through the system's resolvers and hosts file
    std::string mdns;     // the device's own answer to a multicast DNS reverse query
    std::string netbios;  // the unique workstation or server name of a NetBIOS node status

    std::string& of(IdentitySource source);
    const std::string& of(IdentitySource source) const;
    // The first name in the order DNS, mDNS, NetBIOS; empty when there is none.
    const std::string& first() const;
    bool empty() const { return dns.empty() && mdns.empty() && netbios.empty(); }
    bool operator==(const DeviceNames&) const = default;
};

// The names among one device's records: of each source, the value of its name record seen last (of
// two seen at once, the later one in records).
DeviceNames deviceNames(std::span<const IdentityRecord> records);

// The names found for each device, by MAC and address.
using NamesByDevice = std::map<MacAtIp, DeviceNames>;

// The names of each device that has one.
NamesByDevice namesByDevice(const IdentityByDevice& devices);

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
