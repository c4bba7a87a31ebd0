/*
 * Tests how ICMP echo requests are built and how replies to them are matched. sampleRequest gives
 * a request whose fields all have values that can be told apart, and replyTo turns that request
 * into the bytes the target sends back. The tests check where buildEchoRequest puts each field and
 * that its checksum is right. They also check which packets isReplyTo accepts and that
 * stripIpv4Header skips an IPv4 header by the length the header itself states.
 */
#include "discovery/icmpecho.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Kept in network byte order, as inet_addr returns it; the sample request targets it, and only a
// reply from it is accepted.
const std::uint32_t kProbed = inet_addr("198.51.100.11");

EchoRequest sampleRequest() {
    EchoRequest request;
    request.id = 0xBEEF;
    request.sequence = 0;
    // Eight different bytes make the order visible: the test below finds them as 01…08 in packet
    // bytes 8 to 15, so the time is written most significant byte first.
    request.sentNanoseconds = 0x0102030405060708ULL;
    request.target = kProbed;
    // The tracker bytes are 0xA0, 0xA1, …, one per index, so a change to any one byte can be seen;
    // the reply test flips the low bit of index 15.
    for (std::size_t i = 0; i < request.tracker.size(); ++i) {
        request.tracker[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return request;
}

// What the target sends back: the request with type 0 and a fresh checksum.
std::vector<std::uint8_t> replyTo(const EchoRequest& request) {
    std::vector<std::uint8_t> packet = buildEchoRequest(request);
    // Type 0 makes the request an echo reply.
    packet[0] = 0;
    // The checksum field must be zero while the sum is taken, or the old checksum would count in
    // the new one.
    packet[2] = packet[3] = 0;
    const std::uint16_t sum = internetChecksum(packet);
    // The checksum goes in high byte first, the same way the other 16-bit fields are laid out.
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
    return packet;
}

TEST(EchoRequest, LaysOutHeaderTimeAndTracker) {
    const EchoRequest request = sampleRequest();
    const std::vector<std::uint8_t> packet = buildEchoRequest(request);
    // 8 header bytes and 8 time bytes, which leaves bytes 16 to 31 for the tracker compared below.
    ASSERT_EQ(packet.size(), 32u);
    // Type 8 and code 0 mark an echo request.
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    // The id 0xBEEF is written high byte first in bytes 4–5, and sequence 0 in bytes 6–7.
    EXPECT_EQ(packet[4], 0xBE);
    EXPECT_EQ(packet[5], 0xEF);
    EXPECT_EQ(packet[6], 0);
    EXPECT_EQ(packet[7], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 8, packet.begin() + 16),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(std::equal(request.tracker.begin(), request.tracker.end(), packet.begin() + 16));
    // Summing over the stored checksum checks it without knowing its value.
    EXPECT_EQ(internetChecksum(packet), 0) << "a packet with its checksum sums to zero";
}

TEST(EchoReply, OnlyTheReplyToThisProbeCounts) {
    const EchoRequest request = sampleRequest();
    EXPECT_TRUE(isReplyTo(replyTo(request), kProbed, request));
    EXPECT_FALSE(isReplyTo(replyTo(request), inet_addr("198.51.100.12"), request))
        << "the right bytes from an address that was not probed";

    EchoRequest otherId = request;
    otherId.id = 0xBEEE;
    EchoRequest otherTracker = request;
    otherTracker.tracker[15] ^= 1;
    EchoRequest otherSequence = request;
    otherSequence.sequence = 1;
    // Each forged reply differs from the request in just one field, and any one difference is
    // enough to reject it.
    for (const EchoRequest& forged : {otherId, otherTracker, otherSequence}) {
        EXPECT_FALSE(isReplyTo(replyTo(forged), kProbed, request));
    }

    // Type 8 is still an echo request, so the request is not taken as its own reply.
    EXPECT_FALSE(isReplyTo(buildEchoRequest(request), kProbed, request))
        << "our own request seen on loopback";
    std::vector<std::uint8_t> truncated = replyTo(request);
    // One byte short of the 32 a full reply has.
    truncated.resize(31);
    EXPECT_FALSE(isReplyTo(truncated, kProbed, request));
}

TEST(EchoReply, IpHeaderIsSkippedByItsLength) {
    const EchoRequest request = sampleRequest();
    std::vector<std::uint8_t> packet(24, 0);
    // The low nibble counts 32-bit words: 6 × 4 = 24.
    packet[0] = 0x46;  // IPv4, 24-byte header with options
    const auto reply = replyTo(request);
    packet.insert(packet.end(), reply.begin(), reply.end());
    EXPECT_TRUE(isReplyTo(stripIpv4Header(packet), kProbed, request));
    // 0x4F claims 15 × 4 = 60 header bytes, but only 3 are there, so nothing is left.
    EXPECT_TRUE(stripIpv4Header(std::vector<std::uint8_t>{0x4F, 0, 0}).empty());
}

}  // namespace
}  // namespace lumo
