/*
 * Reads the system's interface addresses and turns them into scan labels. readInterfaceAddresses
 * copies each getifaddrs node into an InterfaceAddress (address bytes, whether a mask exists, IPv4
 * broadcast) and frees the list. labelInterfaces groups the entries by name in first-seen order
 * and labels usable IPv4 addresses as "name (a.b.c.d)", mapping each label to addressPrefix of its
 * octets. addressOfLabel and interfaceOfLabel split a label at its last " (", and getAllInterfaces
 * chains reading and labelling, passing a read error through.
 */
#include "discovery/interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "discovery/address.h"

namespace lumo {
namespace {

bool isLoopbackIpv4(const InterfaceAddress& entry) {
    // Loopback means an entry with a mask whose bytes ipv4OfBytes reads as IPv4 with a first octet
    // of 127, such as 127.0.0.1.
    const std::optional<Ipv4Octets> octets = ipv4OfBytes(entry.address);
    return entry.hasMask && octets && (*octets)[0] == 127;
}

// The four IPv4 octets of a usable address, or nullopt.
std::optional<Ipv4Octets> usableIpv4(const InterfaceAddress& entry) {
    // Entries without a mask and loopback entries are never labelled.
    if (!entry.hasMask || isLoopbackIpv4(entry)) {
        return std::nullopt;
    }
    return ipv4OfBytes(entry.address);
}

InterfaceAddress toEntry(const ifaddrs& ifa) {
    // hasMask depends only on the netmask pointer. The address stays empty when there is no
    // address or its family is neither IPv4 nor IPv6.
    InterfaceAddress entry{ifa.ifa_name, {}, ifa.ifa_netmask != nullptr, {}};
    if (ifa.ifa_addr == nullptr) {
        return entry;
    }
    if (ifa.ifa_addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(ifa.ifa_addr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
        // sin_addr is copied byte for byte, so the vector holds network order.
        entry.address.assign(bytes, bytes + 4);
        // Only an interface flagged for broadcast has one; the same field is otherwise the peer of
        // a point-to-point link.
        if ((ifa.ifa_flags & IFF_BROADCAST) != 0 && ifa.ifa_broadaddr != nullptr &&
            ifa.ifa_broadaddr->sa_family == AF_INET) {
            const auto* broadcast = reinterpret_cast<const sockaddr_in*>(ifa.ifa_broadaddr);
            const auto* broadcastBytes = reinterpret_cast<const std::uint8_t*>(&broadcast->sin_addr);
            entry.broadcast.assign(broadcastBytes, broadcastBytes + 4);
        }
    } else if (ifa.ifa_addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ifa.ifa_addr);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
        entry.address.assign(bytes, bytes + 16);
    }
    return entry;
}

}  // namespace

Interfaces labelInterfaces(const std::vector<InterfaceAddress>& entries) {
    // Each name appears once, in the order of its first entry, including entries that have no
    // address.
    std::vector<std::string> order;
    for (const InterfaceAddress& entry : entries) {
        if (std::find(order.begin(), order.end(), entry.name) == order.end()) {
            order.push_back(entry.name);
        }
    }

    Interfaces result;
    for (const std::string& name : order) {
        bool labelled = false;
        bool loopback = false;
        for (const InterfaceAddress& entry : entries) {
            if (entry.name != name) {
                continue;
            }
            const auto octets = usableIpv4(entry);
            if (!octets) {
                // An interface can be marked loopback only by an entry that could not be labelled.
                loopback = loopback || isLoopbackIpv4(entry);
                continue;
            }
            const std::string label = name + " (" + dottedQuad(*octets) + ")";
            result.names.push_back(label);
            result.nameToSubnet[label] = addressPrefix(*octets);
            labelled = true;
        }
        if (loopback && !labelled) {
            result.loopback.push_back(name);
        }
    }
    return result;
}

std::string addressOfLabel(const std::string& label) {
    const std::size_t open = label.rfind(" (");
    if (open == std::string::npos || label.size() < open + 3 || label.back() != ')') {
        return {};
    }
    return label.substr(open + 2, label.size() - open - 3);
}

InterfaceAddresses readInterfaceAddresses() {
    InterfaceAddresses result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // errno is read straight after the failing call, before anything else can change it.
        result.error = std::string("getifaddrs: ") + std::strerror(errno);
        return result;
    }
    for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        result.entries.push_back(toEntry(*ifa));
    }
    ::freeifaddrs(list);
    return result;
}

std::string interfaceOfLabel(const std::string& label) {
    const std::string address = addressOfLabel(label);
    // Drops the address plus the three characters " (" and ")": 18 − 12 − 3 = 3 gives "en0".
    return address.empty() ? std::string() : label.substr(0, label.size() - address.size() - 3);
}

Interfaces getAllInterfaces() {
    const InterfaceAddresses system = readInterfaceAddresses();
    if (!system.error.empty()) {
        Interfaces failed;
        failed.error = system.error;
        return failed;
    }
    return labelInterfaces(system.entries);
}

}  // namespace lumo
