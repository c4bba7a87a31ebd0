// MAC addresses as arp prints them, and the one form lumo keeps them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The 48 bits of a MAC address written as six groups of one or two hex digits, split by ':' or '-'.
std::optional<std::uint64_t> parseMac(std::string_view mac);

// The 48 bits of a MAC address in any common writing, either case: as parseMac reads it, as three
// groups of four hex digits split by '.' or '-' ("aabb.ccdd.eeff"), or as twelve hex digits.
std::optional<std::uint64_t> parseAnyMac(std::string_view mac);

// Whether the address is a group one (multicast, broadcast included): its first octet's low bit.
constexpr bool isGroupMac(std::uint64_t bits) {
    return (bits >> 40 & 1) != 0;
}

// "02:00:00:00:01:0a": the 48 bits in lumo's form, lower case, two digits an octet.
std::string macText(std::uint64_t bits);

// "02:00:00:00:01:0a" for a unicast MAC of 6 octets in any form parseMac reads; nullopt for
// anything else, a group address included.
std::optional<std::string> canonicalMac(std::string_view mac);

}  // namespace lumo
