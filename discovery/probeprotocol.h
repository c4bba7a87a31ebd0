// What lumo and its probe helper say to each other. lumo starts the helper with the addresses as
// arguments and keeps its standard input open; the helper answers on standard output with
//   ready                   once its socket is open and the arguments are good, then
//   198.51.100.7 up         one line per address, in the order the answers come, or
//   error <what went wrong> instead of anything else, and exits.
#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::probeprotocol {

inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kUp = " up";
inline constexpr std::string_view kDown = " down";
inline constexpr std::string_view kErrorPrefix = "error ";
inline constexpr std::size_t kMaxAddresses = 254;

// A dotted-decimal IPv4 address and nothing else: four decimal octets up to 255, no leading
// zeros, no signs, no spaces.
std::optional<in_addr> parseIpv4Literal(std::string_view text);

// Why the helper must not probe these targets, empty when it may: they must be unicast hosts 1 to
// 254 of one /24 network, each named once. Multicast, broadcast, 0/8, 127/8 and 240/4 are refused.
std::string whyNotProbed(const std::vector<in_addr>& targets);

// An argument as the helper may repeat it: in double quotes, with the escapes of the log for quotes,
// backslashes and control characters, and \xNN for every byte past ASCII; at most 64 bytes of it.
std::string quotedArgument(std::string_view argument);

struct Answer {
    std::string ip;
    bool up = false;
};

// "198.51.100.7 up" or "… down"; nullopt for any other line.
std::optional<Answer> parseAnswer(std::string_view line);

}  // namespace lumo::probeprotocol
