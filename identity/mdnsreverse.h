// The multicast DNS question "which name has this address?" and the strict reading of its answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// "7.100.51.198.in-addr.arpa" for 198.51.100.7 (address in network byte order).
std::string reverseName(std::uint32_t address);

// A query for the PTR record of address's reverse name, class IN with the unicast-response bit,
// no recursion, under identifier id. Empty when it could not be built.
std::vector<std::uint8_t> mdnsReverseQuery(std::uint16_t id, std::uint32_t address);

// The name in an answer to mdnsReverseQuery(id, address): a response under id whose PTR record for
// address's reverse name holds it, as cleanNetworkName keeps it. nullopt for anything else: another
// identifier or address, a truncated or oversized message or name, a compression pointer that
// does not point backward, or a name that is not UTF-8.
std::optional<std::string> parseMdnsReverseAnswer(std::span<const std::uint8_t> message, std::uint16_t id,
                                                  std::uint32_t address);

}  // namespace lumo
