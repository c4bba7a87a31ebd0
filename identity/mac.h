// MAC addresses as arp prints them, and the one form lumo keeps them in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The 48 bits of a MAC address written as six groups of one or two hex digits, split by ':' or '-'.
std::optional<std::uint64_t> parseMac(std::string_view mac);

// "02:00:00:00:01:0a" for a unicast MAC of 6 octets in any form parseMac reads; nullopt for
// anything else, a group address included.
std::optional<std::string> canonicalMac(std::string_view mac);

}  // namespace lumo
