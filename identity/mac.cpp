/*
 * Reads MAC addresses in several written forms into a 48-bit integer and prints them back as
 * lower-case, colon-separated text. parseAnyMac tries six groups first, then three groups of four
 * digits, then twelve bare digits. canonicalMac accepts only the six-group form and turns away
 * group addresses.
 */
#include "identity/mac.h"

#include "text/hex.h"

namespace lumo {
namespace {

// groups groups of exactly digits hex digits each, split by one of separators.
std::optional<std::uint64_t> parseGroups(std::string_view mac, std::size_t groups, std::size_t digits,
                                         std::string_view separators) {
    // Three groups of four need 3*4+2 = 14 characters; the separator is the one right after the
    // first group. Twelve digits in one group need exactly 12 and no separator.
    if (mac.size() != groups * digits + groups - 1 ||
        (groups > 1 && separators.find(mac[digits]) == std::string_view::npos)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t start = group * (digits + 1);
        // The character before each later group must be the same separator as the first one.
        if (group > 0 && mac[start - 1] != mac[digits]) {
            return std::nullopt;  // one separator throughout
        }
        const std::optional<std::uint64_t> bits = parseHex(mac.substr(start, digits));
        if (!bits) {
            return std::nullopt;
        }
        // Each group shifts in its own width: "aabb.ccdd.eeff" gives 0xaabb, then 0xaabbccdd, then
        // 0xaabbccddeeff.
        value = value << (4 * digits) | *bits;
    }
    return value;
}

}  // namespace

std::optional<std::uint64_t> parseMac(std::string_view mac) {
    std::uint64_t value = 0;
    int groups = 0;
    std::size_t pos = 0;
    while (groups < 6) {
        const std::size_t start = pos;
        // At most two digits per group, so "a:b:c:d:e:f" reads as 0a:0b:0c:0d:0e:0f, while a third
        // digit is left over and fails the separator check.
        while (pos < mac.size() && pos - start < 2 && hexDigitValue(mac[pos]) >= 0) {
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
        value = value << 8 | *parseHex(mac.substr(start, pos - start));
        if (++groups < 6) {
            // ':' and '-' may be mixed across groups here, unlike in parseGroups.
            if (pos >= mac.size() || (mac[pos] != ':' && mac[pos] != '-')) {
                return std::nullopt;
            }
            ++pos;
        }
    }
    // Anything after the sixth group makes the text no MAC.
    return pos == mac.size() ? std::optional(value) : std::nullopt;
}

std::optional<std::uint64_t> parseAnyMac(std::string_view mac) {
    if (const std::optional<std::uint64_t> bits = parseMac(mac)) {
        return bits;
    }
    if (const std::optional<std::uint64_t> bits = parseGroups(mac, 3, 4, ".-")) {
        return bits;
    }
    return parseGroups(mac, 1, 12, "");
}

std::string macText(std::uint64_t bits) {
    std::string text;
    // Shifts from 40 down to 0 take the octets most significant first.
    for (int shift = 40; shift >= 0; shift -= 8) {
        appendHex(text, static_cast<std::uint32_t>(bits >> shift & 0xFF), 2);
        if (shift > 0) {
            text += ':';
        }
    }
    return text;
}

std::optional<std::string> canonicalMac(std::string_view mac) {
    const std::optional<std::uint64_t> bits = parseMac(mac);
    if (!bits || isGroupMac(*bits)) {
        return std::nullopt;  // not a MAC, or a group address
    }
    return macText(*bits);
}

}  // namespace lumo
