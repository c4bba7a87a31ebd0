// IPv4 addresses as text: dotted quads, the /24 prefix "a.b.c." a scan works on, and their order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumo {

using Ipv4Octets = std::array<std::uint8_t, 4>;

// "198.51.100.7".
std::string dottedQuad(const Ipv4Octets& octets);

// "198.51.100.", the prefix of the address's /24.
std::string addressPrefix(const Ipv4Octets& octets);

// "198.51.100.0/24" for the prefix "198.51.100.".
std::string prefixNetwork(const std::string& prefix);

// Whether ip is an address of prefix's /24 ("198.51.100.7" is on "198.51.100.").
bool isOnPrefix(const std::string& ip, const std::string& prefix);

// The address of 4 bytes, or of 16 bytes of an IPv4-mapped IPv6 address (::ffff:a.b.c.d);
// nullopt for any other bytes.
std::optional<Ipv4Octets> ipv4OfBytes(std::span<const std::uint8_t> bytes);

// A dotted quad as inet_pton reads it: a leading zero in an octet makes it no address.
std::optional<Ipv4Octets> parseIpv4(const std::string& text);

// parseIpv4, and the IPv4 address of an IPv4-mapped IPv6 text ("::ffff:198.51.100.7").
std::optional<Ipv4Octets> parseIpv4OrMapped(const std::string& text);

// A key that sorts IPv4 addresses by their value and any other text after every address.
std::uint64_t addressSortKey(const std::string& text);

}  // namespace lumo
