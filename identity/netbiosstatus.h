// The NetBIOS node status request (RFC 1002 §4.2.17) and the strict reading of its response
// (§4.2.18): the names a Windows or Samba machine answers to on UDP port 137.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// A node status request for the name "*" under transaction id.
std::vector<std::uint8_t> netbiosStatusQuery(std::uint16_t id);

// From a response to netbiosStatusQuery(id): the first unique name of type 0x00 (workstation) or
// 0x20 (server), trailing spaces dropped. Its bytes are an OEM code page, not UTF-8: printable
// ASCII is kept, each byte from 0x80 shows as U+FFFD, control bytes are dropped. nullopt for
// another transaction, a truncated response, or one without such a name.
std::optional<std::string> parseNetbiosStatus(std::span<const std::uint8_t> response, std::uint16_t id);

}  // namespace lumo
