#include "discovery/probeprotocol.h"

#include <arpa/inet.h>

namespace lumo::probeprotocol {

std::optional<in_addr> parseIpv4Literal(std::string_view text) {
    std::uint32_t address = 0;
    int octets = 0;
    std::size_t pos = 0;
    while (octets < 4) {
        const std::size_t start = pos;
        unsigned value = 0;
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

std::optional<Answer> parseAnswer(std::string_view line) {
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
