// Reading network byte order out of a packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumo {

// The 16-bit number at bytes[at], most significant byte first; at + 1 must lie within bytes.
inline std::uint16_t readBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace lumo
