#include "identity/mac.h"

#include "text/hex.h"

namespace lumo {

std::optional<std::uint64_t> parseMac(std::string_view mac) {
    std::uint64_t value = 0;
    int groups = 0;
    std::size_t pos = 0;
    while (groups < 6) {
        const std::size_t start = pos;
        while (pos < mac.size() && pos - start < 2 && hexDigitValue(mac[pos]) >= 0) {
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
        value = value << 8 | *parseHex(mac.substr(start, pos - start));
        if (++groups < 6) {
            if (pos >= mac.size() || (mac[pos] != ':' && mac[pos] != '-')) {
                return std::nullopt;
            }
            ++pos;
        }
    }
    return pos == mac.size() ? std::optional(value) : std::nullopt;
}

std::optional<std::string> canonicalMac(std::string_view mac) {
    const std::optional<std::uint64_t> bits = parseMac(mac);
    if (!bits || (*bits >> 40 & 1) != 0) {
        return std::nullopt;  // not a MAC, or a group address
    }
    std::string canonical;
    for (int shift = 40; shift >= 0; shift -= 8) {
        appendHex(canonical, static_cast<std::uint32_t>(*bits >> shift & 0xFF), 2);
        if (shift > 0) {
            canonical += ':';
        }
    }
    return canonical;
}

}  // namespace lumo
