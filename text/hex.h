// Hexadecimal digits, read and written.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

// The value of a hexadecimal digit, either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Appends value as digits lowercase hexadecimal digits, most significant first.
inline void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHexDigits[(value >> shift) & 0xF];
    }
}

}  // namespace lumo
