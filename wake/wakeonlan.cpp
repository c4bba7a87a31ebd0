/*
 * Sends Wake-on-LAN magic packets. wakeRouteFor picks an interface address and a broadcast address
 * on a given prefix from an interface list, and findWakeRoute runs it over the system's list as
 * read at call time. wakeDevice builds the packet from a MAC text and sends it from the chosen
 * address over UDP. Every failure comes back as text, and wakeDevice logs each attempt.
 */
#include "wake/wakeonlan.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/uniquefd.h"
#include "identity/mac.h"
#include "logging/logger.h"

namespace lumo {
namespace {

sockaddr_in socketAddress(const Ipv4Octets& octets, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only the port needs a byte-order conversion; the octets are already in network order and are
    // copied as they are.
    address.sin_port = htons(port);
    std::memcpy(&address.sin_addr, octets.data(), octets.size());
    return address;
}

std::string sendPacket(const WakeRoute& route, const MagicPacket& packet) {
    const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) {
        return std::string("socket: ") + std::strerror(errno);
    }
    const int on = 1;
    // Without SO_BROADCAST the system refuses a send to a broadcast address.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return std::string("SO_BROADCAST: ") + std::strerror(errno);
    }
    // Bound to the interface's address, the packet leaves by that interface even where another
    // one would be the route to the broadcast address.
    const sockaddr_in from = socketAddress(route.address, 0);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        return std::string("bind: ") + std::strerror(errno);
    }
    const sockaddr_in to = socketAddress(route.broadcast, kWakePort);
    const ssize_t sent = ::sendto(socket.get(), packet.data(), packet.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        return std::string("sendto: ") + std::strerror(errno);
    }
    if (static_cast<std::size_t>(sent) != packet.size()) {
        return "sendto: short write";
    }
    return {};
}

}  // namespace

MagicPacket magicPacket(std::uint64_t mac) {
    MagicPacket packet{};
    std::fill_n(packet.begin(), 6, std::uint8_t{0xFF});
    for (std::size_t at = 6; at < packet.size(); ++at) {
        // Octet 0 takes bits 47 to 40 and octet 5 takes bits 7 to 0, so 0x001122334455 fills each
        // six-byte repeat with 00 11 22 33 44 55; any higher bits are ignored.
        const unsigned octet = static_cast<unsigned>((at - 6) % 6);
        packet[at] = static_cast<std::uint8_t>(mac >> (40 - 8 * octet) & 0xFF);
    }
    return packet;
}

WakeRouteLookup wakeRouteFor(const std::string& prefix, const InterfaceAddresses& system) {
    if (!system.error.empty()) {
        return {std::nullopt, system.error, {}};
    }
    std::optional<WakeRoute> limited;
    std::string cannotBroadcast;
    for (const InterfaceAddress& entry : system.entries) {
        // Entries that are not IPv4, judged by address length, are skipped.
        if (entry.address.size() != 4) {
            continue;
        }
        WakeRoute route{entry.name, {}, {}};
        std::copy(entry.address.begin(), entry.address.end(), route.address.begin());
        if (addressPrefix(route.address) != prefix) {
            continue;
        }
        if (entry.broadcast.size() != 4) {  // only an interface that can broadcast has one
            // Only the last such interface is kept, and it is reported only when no route is
            // found.
            cannotBroadcast = entry.name;
        } else if (entry.broadcast == entry.address) {
            // What the system reports for an address without a broadcast address of its own.
            if (!limited) {
                route.broadcast = kLimitedBroadcast;
                // Only the first such address is kept, and any later entry with a real broadcast
                // address still wins over it.
                limited = route;
            }
        } else {
            std::copy(entry.broadcast.begin(), entry.broadcast.end(), route.broadcast.begin());
            return {route, {}, {}};
        }
    }
    if (limited) {
        return {limited, {}, {}};
    }
    // When no interface is on prefix, route, error and cannotBroadcast are all empty.
    return {std::nullopt, {}, cannotBroadcast};
}

WakeRouteLookup findWakeRoute(const std::string& prefix) {
    return wakeRouteFor(prefix, readInterfaceAddresses());
}

std::string wakeDevice(const WakeRoute& route, const std::string& mac) {
    const std::optional<std::uint64_t> bits = parseMac(mac);
    // A MAC that does not parse is never sent, but the attempt is still logged with its error.
    std::string error = bits ? sendPacket(route, magicPacket(*bits)) : "not a MAC address";
    LogAttrs attrs = {{"mac", mac},
                      {"iface", route.interface},
                      {"from", dottedQuad(route.address)},
                      {"to", dottedQuad(route.broadcast) + ":" + std::to_string(kWakePort)}};
    if (!error.empty()) {
        attrs.push_back({"err", error});
    }
    logInfo(error.empty() ? "wake-on-lan sent" : "wake-on-lan not sent", attrs);
    return error;
}

}  // namespace lumo
