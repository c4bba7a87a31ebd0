/*
 * Parses and checks the text exchanged with the probe helper. parseIpv4Literal accepts only strict
 * dotted quads, and whyNotProbed requires the targets to be distinct unicast hosts of one /24.
 * quotedArgument renders arbitrary bytes printably for messages, and parseAnswer splits an answer
 * line into an address and up or down by its kUp or kDown suffix.
 */
#include "discovery/probeprotocol.h"

#include <arpa/inet.h>
#include <set>

#include "text/asciiescape.h"
#include "text/hex.h"

namespace lumo::probeprotocol {

std::optional<in_addr> parseIpv4Literal(std::string_view text) {
    std::uint32_t address = 0;
    int octets = 0;
    std::size_t pos = 0;
    while (octets < 4) {
        const std::size_t start = pos;
        unsigned value = 0;
        // At most three digits per octet, so "1234" fails at its fourth digit. "01", "256",
        // "1.2.3" and a trailing space are all rejected.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        address = address << 8 | value;
        ++octets;
        if (octets < 4) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::nullopt;
            }
            ++pos;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    in_addr result{};
    result.s_addr = htonl(address);
    return result;
}

std::string whyNotProbed(const std::vector<in_addr>& targets) {
    if (targets.empty()) {
        return "no address";
    }
    const std::uint32_t network = ntohl(targets.front().s_addr) & 0xFFFFFF00;
    std::set<std::uint32_t> seen;
    for (const in_addr& target : targets) {
        const std::uint32_t address = ntohl(target.s_addr);
        const std::uint32_t firstOctet = address >> 24;
        const std::uint32_t host = address & 0xFF;
        // Checks run in this order for each target, and the first failure found is returned; an
        // empty string means every target passed.
        if (firstOctet == 0 || firstOctet == 127 || firstOctet >= 224) {
            return "not a unicast address: " + quotedArgument(inet_ntoa(target));
        }
        if (host == 0 || host == 255) {
            return "not a host of its /24: " + quotedArgument(inet_ntoa(target));
        }
        if ((address & 0xFFFFFF00) != network) {
            return "not in the /24 of the first address: " + quotedArgument(inet_ntoa(target));
        }
        if (!seen.insert(address).second) {
            return "named twice: " + quotedArgument(inet_ntoa(target));
        }
    }
    return {};
}

std::string quotedArgument(std::string_view argument) {
    constexpr std::size_t kShownBytes = 64;
    std::string out = "\"";
    // Only the first 64 bytes are shown. Bytes from 0x80 up are written as \x with two hex digits;
    // lower ones go through appendEscapedAscii.
    for (const char c : argument.substr(0, kShownBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            appendEscapedAscii(out, byte);
        } else {
            out += "\\x";
            appendHex(out, byte, 2);
        }
    }
    return out + '"';
}

std::optional<Answer> parseAnswer(std::string_view line) {
    // kUp is tried before kDown. A line must be longer than its suffix, and what precedes it must
    // be a strict IPv4 literal.
    for (const auto& [suffix, up] : {std::pair{kUp, true}, std::pair{kDown, false}}) {
        if (line.size() > suffix.size() && line.substr(line.size() - suffix.size()) == suffix) {
            const std::string_view ip = line.substr(0, line.size() - suffix.size());
            if (parseIpv4Literal(ip)) {
                return Answer{std::string(ip), up};
            }
        }
    }
    return std::nullopt;
}

}  // namespace lumo::probeprotocol
