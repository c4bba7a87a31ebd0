/*
 * Turns IPv4 octets into text and back: dotted quads, the "a.b.c." prefix of a /24 and its
 * network, with parsing through inet_pton so that only strict dotted quads, or IPv4-mapped IPv6
 * texts, become octets. isOnPrefix and addressSortKey parse first, then compare or pack the
 * result.
 */
#include "discovery/address.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cstdio>

namespace lumo {

std::string dottedQuad(const Ipv4Octets& octets) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

std::string addressPrefix(const Ipv4Octets& octets) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.", octets[0], octets[1], octets[2]);
    return text;
}

std::string prefixNetwork(const std::string& prefix) {
    return prefix + "0/24";
}

bool isOnPrefix(const std::string& ip, const std::string& prefix) {
    const std::optional<Ipv4Octets> octets = parseIpv4(ip);
    return octets && addressPrefix(*octets) == prefix;
}

std::optional<Ipv4Octets> ipv4OfBytes(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // The first 12 bytes of ::ffff:a.b.c.d are ten zeros and two 0xFF bytes; only those are cut
    // down to their last four.
    if (bytes.size() == 16 && std::equal(bytes.begin(), bytes.begin() + 12, kMappedPrefix)) {
        bytes = bytes.subspan(12);
    }
    if (bytes.size() != 4) {
        return std::nullopt;  // a true IPv6 address, ::1 included, or no address at all
    }
    Ipv4Octets octets{};
    std::copy(bytes.begin(), bytes.end(), octets.begin());
    return octets;
}

std::optional<Ipv4Octets> parseIpv4(const std::string& text) {
    Ipv4Octets octets{};
    if (::inet_pton(AF_INET, text.c_str(), octets.data()) != 1) {
        return std::nullopt;
    }
    return octets;
}

std::optional<Ipv4Octets> parseIpv4OrMapped(const std::string& text) {
    if (const std::optional<Ipv4Octets> octets = parseIpv4(text)) {
        return octets;
    }
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, text.c_str(), v6.data()) != 1) {
        return std::nullopt;
    }
    return ipv4OfBytes(v6);
}

std::uint64_t addressSortKey(const std::string& text) {
    const std::optional<Ipv4Octets> octets = parseIpv4(text);
    if (!octets) {
        return std::uint64_t{1} << 32;
    }
    return std::uint64_t{(*octets)[0]} << 24 | std::uint64_t{(*octets)[1]} << 16 |
           std::uint64_t{(*octets)[2]} << 8 | (*octets)[3];
}

}  // namespace lumo
