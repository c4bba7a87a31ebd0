// Wake-on-LAN: the magic packet, and the interface and broadcast address it leaves by.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "discovery/address.h"
#include "discovery/interfaces.h"

namespace lumo {

inline constexpr std::uint16_t kWakePort = 9;  // discard: nothing on the way answers it

using MagicPacket = std::array<std::uint8_t, 6 + 16 * 6>;

// Six 0xFF bytes, then the six octets of mac (its low 48 bits) sixteen times.
MagicPacket magicPacket(std::uint64_t mac);

struct WakeRoute {
    std::string interface;
    Ipv4Octets address{};  // the interface's own, which the packet leaves from
    Ipv4Octets broadcast{};
};

// A route, or why there is none: the interface list could not be read (error), an interface on the
// network has no broadcast address (withoutBroadcast names it), or no interface is on it now.
struct WakeRouteLookup {
    std::optional<WakeRoute> route;
    std::string error;
    std::string withoutBroadcast;
};

// The first address on prefix ("a.b.c.") of an interface that has a broadcast address. Only the
// interface knows its real mask: the /24 of a prefix says nothing of it.
WakeRouteLookup wakeRouteFor(const std::string& prefix, const InterfaceAddresses& system);

// wakeRouteFor over the system's list now.
WakeRouteLookup findWakeRoute(const std::string& prefix);

// Sends mac's magic packet by UDP to port 9 of route's broadcast address, from a socket bound to
// route's address, and logs one line either way. Returns the error text, empty once sent.
std::string wakeDevice(const WakeRoute& route, const std::string& mac);

}  // namespace lumo
