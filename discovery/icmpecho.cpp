/*
 * Builds ICMP echo requests and recognises their replies. A request is an 8-byte header plus 24
 * data bytes (send time, tracker), and its checksum is computed over the whole packet last.
 * isReplyTo matches the source, type, identifier, sequence and tracker, and stripIpv4Header finds
 * the ICMP part of a packet that arrives with its IPv4 header.
 */
#include "discovery/icmpecho.h"

#include <algorithm>

#include "text/bigendian.h"

namespace lumo {
namespace {

constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kEchoReplyType = 0;

}  // namespace

std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    // One's-complement sum of big-endian 16-bit words. An odd last byte counts as a high byte with
    // a zero low byte: 01 02 03 gives 0x0102 + 0x0300 = 0x0402, and the result is 0xFBFD.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum += readBigEndian16(bytes, i);
    }
    if (bytes.size() % 2 != 0) {
        sum += static_cast<std::uint32_t>(bytes.back()) << 8;
    }
    // Folds carries back in until the sum fits 16 bits.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> buildEchoRequest(const EchoRequest& request) {
    std::vector<std::uint8_t> packet(kIcmpHeaderSize + kEchoDataSize, 0);
    packet[0] = kEchoRequestType;
    writeBigEndian16(packet, 4, request.id);
    writeBigEndian16(packet, 6, request.sequence);
    for (int i = 0; i < 8; ++i) {
        packet[kIcmpHeaderSize + i] = static_cast<std::uint8_t>(request.sentNanoseconds >> (56 - 8 * i));
    }
    std::copy(request.tracker.begin(), request.tracker.end(), packet.begin() + kIcmpHeaderSize + 8);
    // The packet is zero-filled, so the checksum field is still zero while it is summed, as the
    // checksum requires.
    writeBigEndian16(packet, 2, internetChecksum(packet));
    return packet;
}

bool isReplyTo(std::span<const std::uint8_t> icmp, std::uint32_t source, const EchoRequest& request) {
    if (source != request.target || icmp.size() < kIcmpHeaderSize + kEchoDataSize ||
        icmp[0] != kEchoReplyType) {
        return false;
    }
    if (readBigEndian16(icmp, 4) != request.id || readBigEndian16(icmp, 6) != request.sequence) {
        return false;
    }
    // The earlier size check guarantees 32 bytes, so this subspan is in range. The echoed send
    // time is not compared.
    const auto tracker = icmp.subspan(kIcmpHeaderSize + 8, request.tracker.size());
    return std::equal(tracker.begin(), tracker.end(), request.tracker.begin());
}

std::span<const std::uint8_t> stripIpv4Header(std::span<const std::uint8_t> packet) {
    if (packet.empty() || (packet[0] >> 4) != 4) {
        return {};
    }
    // The header length is counted in 32-bit words: a first byte of 0x45 means 5 × 4 = 20 bytes.
    const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (headerLength < 20 || headerLength > packet.size()) {
        return {};
    }
    return packet.subspan(headerLength);
}

}  // namespace lumo
