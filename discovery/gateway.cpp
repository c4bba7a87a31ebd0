/*
 * Finds the IPv4 next hop of the default route out of a named interface, returning an empty string
 * on every failure. On Linux the whole text of /proc/net/route goes to defaultGatewayInRoutes.
 * That function scans the interface's rows, keeps those that are up, go through a gateway and have
 * destination and mask zero, and picks the lowest metric. It takes the table as text, so it can be
 * run on any table contents. On Apple platforms the table comes from sysctl as a run of route
 * messages, and the first default route through a gateway on the interface's index wins.
 */
#include "discovery/gateway.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "discovery/address.h"
#include "text/hex.h"

#ifdef __APPLE__
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/sysctl.h>
#endif

namespace lumo {
namespace {

constexpr unsigned kRouteUp = 0x1;       // RTF_UP
constexpr unsigned kRouteGateway = 0x2;  // RTF_GATEWAY

// An address as it lies in memory, in network order.
std::string addressText(std::uint32_t networkOrder) {
    // The four bytes are copied as they lie in memory, so on a little-endian host the value
    // 0x0101A8C0 (bytes C0 A8 01 01) prints as 192.168.1.1.
    Ipv4Octets octets{};
    std::memcpy(octets.data(), &networkOrder, octets.size());
    return dottedQuad(octets);
}

// A 32-bit field of the table: the kernel prints the address's bytes as one host-order number.
std::optional<std::uint32_t> hexField(const std::string& field) {
    // Only fields of exactly eight digits are parsed; any other length gives nullopt, which later
    // disqualifies the row.
    const std::optional<std::uint64_t> value = field.size() == 8 ? parseHex(field) : std::nullopt;
    if (!value) {
        return std::nullopt;
    }
    // Eight hex digits always fit 32 bits, so this narrowing loses nothing.
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::string defaultGatewayInRoutes(std::string_view procNetRoute, const std::string& ifaceName) {
    std::istringstream lines{std::string(procNetRoute)};
    std::string line;
    // An empty text yields no rows, and the result stays empty.
    std::getline(lines, line);  // the header
    std::string best;
    // Starting at the maximum lets the first qualifying route win; strict < keeps the earlier row
    // on a tie.
    long bestMetric = std::numeric_limits<long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, mask;
        long metric = 0;
        // Columns are read in the table's order: Iface, Destination, Gateway, Flags, RefCnt, Use,
        // Metric, Mask. A short row or a non-numeric metric is skipped.
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask) ||
            iface != ifaceName) {
            continue;
        }
        const std::optional<std::uint32_t> to = hexField(destination);
        const std::optional<std::uint32_t> via = hexField(gateway);
        const std::optional<std::uint32_t> netmask = hexField(mask);
        const std::optional<std::uint64_t> routeFlags = parseHex(flags);
        const unsigned wanted = kRouteUp | kRouteGateway;
        // Comparing a nullopt with 0u is false, so an unparsable destination or mask rejects the
        // row. For example, rows with metrics 100 and then 50 leave the second's gateway.
        if (to == 0u && netmask == 0u && via && *via != 0 && routeFlags && (*routeFlags & wanted) == wanted &&
            metric < bestMetric) {
            best = addressText(*via);
            bestMetric = metric;
        }
    }
    return best;
}

#ifndef __APPLE__

std::string defaultGatewayOf(const std::string& ifaceName) {
    std::ifstream routes("/proc/net/route");
    if (!routes) {
        return {};
    }
    std::ostringstream text;
    text << routes.rdbuf();
    return defaultGatewayInRoutes(text.str(), ifaceName);
}

#else

// The routing table as the route socket gives it: a default route (destination and mask 0)
// through a gateway on the interface's index.
std::string defaultGatewayOf(const std::string& ifaceName) {
    const unsigned index = ::if_nametoindex(ifaceName.c_str());
    // The request is for IPv4 routes whose flags include RTF_GATEWAY. The first sysctl call only
    // sizes the buffer, and the second fills it and resets size to the bytes written.
    int mib[] = {CTL_NET, PF_ROUTE, 0, AF_INET, NET_RT_FLAGS, RTF_GATEWAY};
    std::size_t size = 0;
    if (index == 0 || ::sysctl(mib, 6, nullptr, &size, nullptr, 0) != 0) {
        return {};
    }
    std::vector<char> table(size);
    if (::sysctl(mib, 6, table.data(), &size, nullptr, 0) != 0) {
        return {};
    }
    // Each message is an rt_msghdr followed by its addresses, destination first and then gateway.
    // The walk stops once a whole header no longer fits.
    for (std::size_t at = 0; at + sizeof(rt_msghdr) <= size;) {
        const auto* message = reinterpret_cast<const rt_msghdr*>(table.data() + at);
        // The offset advances before the checks, so continue moves on to the next message.
        at += message->rtm_msglen;
        const auto* destination = reinterpret_cast<const sockaddr_in*>(message + 1);
        // Each address is padded to four bytes; an empty one still takes four.
        const std::size_t destinationSize = destination->sin_len == 0 ? 4 : (destination->sin_len + 3u) & ~3u;
        const auto* gateway = reinterpret_cast<const sockaddr_in*>(
            reinterpret_cast<const char*>(destination) + destinationSize);
        // A zero message length would never advance the offset, hence the break. The other tests
        // require the interface's index, both the destination and the gateway present, a zero
        // destination and an IPv4 gateway.
        if (message->rtm_msglen == 0 || message->rtm_index != index ||
            (message->rtm_addrs & (RTA_DST | RTA_GATEWAY)) != (RTA_DST | RTA_GATEWAY) ||
            destination->sin_addr.s_addr != 0 || gateway->sin_family != AF_INET) {
            if (message->rtm_msglen == 0) {
                break;
            }
            continue;
        }
        // Metrics are not compared here: the first match is returned.
        return addressText(gateway->sin_addr.s_addr);
    }
    return {};
}

#endif

}  // namespace lumo
