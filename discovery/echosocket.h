// ICMP echo sockets and the parts of a request that every probe shares, in-process or in the helper.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "discovery/icmpecho.h"
#include "files/uniquefd.h"

namespace lumo {

using EchoClock = std::chrono::steady_clock;

inline constexpr auto kEchoTimeout = std::chrono::seconds(1);

struct EchoSocket {
    UniqueFd fd;
    bool raw = false;
};

// The socket a probe in this process uses: the unprivileged datagram socket first; where the
// system refuses it (Debian's default ping_group_range admits nobody, root included), a raw one if
// the process may open it. fd is closed when neither opens; the errno values say why.
EchoSocket openEchoSocket(int* datagramErrno = nullptr, int* rawErrno = nullptr);

// A raw ICMP socket that the kernel lets only echo replies through; closed, with errno set, on
// failure.
UniqueFd openRawEchoSocket();

// Type of service 0xC0 and time-to-live 64. False when the type of service cannot be set: the
// probe then fails.
bool configureEchoSocket(int fd);

// A literal IPv4 address, or a name resolved to one.
std::optional<sockaddr_in> resolveIpv4(const std::string& ip);

// A fresh request for one probe of target: identifier id, sequence 0, a tracker of 16 bytes from
// the kernel's random source, stamped with the time of the call.
EchoRequest newEchoRequest(std::uint16_t id, const sockaddr_in& target);

// recv on an echo socket that also says where the packet came from (network byte order).
ssize_t receiveFrom(int fd, std::span<std::uint8_t> buffer, std::uint32_t& source);

// An identifier drawn from 0 to 65,534.
std::uint16_t drawIdentifier();

// The ICMP message inside what recv returned: raw sockets (and datagram ones on macOS) hand over
// the IP header too.
std::span<const std::uint8_t> icmpPayload(std::span<const std::uint8_t> received, bool withIpHeader);

// True when fd's sends and receives carry the IP header.
bool receivesIpHeader(const EchoSocket& socket);

}  // namespace lumo
