// Network byte order, read out of a packet and written into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumo {

// The 16-bit number at bytes[at], most significant byte first; at + 1 must lie within bytes.
inline std::uint16_t readBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Puts value at bytes[at], most significant byte first; at + 1 must lie within bytes.
inline void writeBigEndian16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Appends value, most significant byte first.
inline void appendBigEndian16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace lumo
