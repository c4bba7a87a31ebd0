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

// Where an address has no broadcast address of its own: the link's, which no router passes on.
inline constexpr Ipv4Octets kLimitedBroadcast = {255, 255, 255, 255};

struct WakeRoute {
    std::string interface;
    Ipv4Octets address{};    // the interface's own, which the packet leaves from
    Ipv4Octets broadcast{};  // the address's broadcast address, or kLimitedBroadcast
};

// A route, or why there is none: the interface list could not be read (error), the interfaces on
// the network cannot broadcast at all (cannotBroadcast names one: a point-to-point link), or no
// interface is on it now.
struct WakeRouteLookup {
    std::optional<WakeRoute> route;
    std::string error;
    std::string cannotBroadcast;
};

// The first address on prefix ("a.b.c.") that has a broadcast address; else the first address on
// prefix of an interface that can broadcast, with kLimitedBroadcast (an address added without one).
// Only the interface knows its real mask: the /24 of a prefix says nothing of it.
WakeRouteLookup wakeRouteFor(const std::string& prefix, const InterfaceAddresses& system);

// wakeRouteFor over the system's list now.
WakeRouteLookup findWakeRoute(const std::string& prefix);

// Sends mac's magic packet by UDP to port 9 of route's broadcast address, from a socket bound to
// route's address (which also takes kLimitedBroadcast out by that address's interface), and logs
// one line either way. Returns the error text, empty once sent.
std::string wakeDevice(const WakeRoute& route, const std::string& mac);

}  // namespace lumo
