// ICMP echo packets: building a request and recognising the reply to it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lumo {

inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::size_t kEchoDataSize = 24;  // send time (8 bytes) + tracker (16 bytes)

using EchoTracker = std::array<std::uint8_t, 16>;

struct EchoRequest {
    std::uint16_t id = 0;
    std::uint16_t sequence = 0;
    std::uint64_t sentNanoseconds = 0;  // since the Unix epoch
    EchoTracker tracker{};
    std::uint32_t target = 0;  // the address probed, in network byte order
};

// Type 8, code 0, with the checksum filled in; the data is the send time, most significant byte
// first, then the tracker.
std::vector<std::uint8_t> buildEchoRequest(const EchoRequest& request);

// True when icmp (starting at the ICMP header), received from source (network byte order), is an
// echo reply from the address probed carrying the request's identifier, sequence number and tracker.
bool isReplyTo(std::span<const std::uint8_t> icmp, std::uint32_t source, const EchoRequest& request);

// The ICMP part of an IPv4 packet, skipping its header; empty when the packet is malformed.
std::span<const std::uint8_t> stripIpv4Header(std::span<const std::uint8_t> packet);

std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes);

}  // namespace lumo
