// Datagram sockets on the scanned interface's own address, so that nothing a names pass sends
// leaves by another interface, and the strict reading of what comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "files/uniquefd.h"

namespace lumo {

class PassEnd;

struct LinkSocket {
    UniqueFd fd;
    int error = 0;  // errno when the socket could not be had
};

// A non-blocking UDP socket bound to local (network byte order) on a port of the system's choice;
// connected to peer:peerPort when peer is set, so that only that peer's datagrams reach it and a
// refusal of the peer is seen. No socket (error EADDRNOTAVAIL) when local is 0.
LinkSocket openLinkSocket(std::uint32_t local, std::uint32_t peer = 0, std::uint16_t peerPort = 0);

// Sends to address:port, or to the peer of a connected socket when address is 0.
void sendDatagram(int fd, const std::vector<std::uint8_t>& packet, std::uint32_t address = 0,
                  std::uint16_t port = 0);

enum class DatagramsRead {
    Drained,  // nothing more waits now
    Refused,  // the peer refused (ICMP port or host unreachable): nothing will come from it
    Ended,    // the pass reached its end between two datagrams
};

// Hands on each whole datagram waiting on fd with its sender's address (network byte order) and
// port; one larger than any answer we wait for (cut by the kernel) is dropped unread. Looks at end
// between datagrams, so that a flood cannot hold the pass.
DatagramsRead readDatagrams(int fd, const PassEnd& end,
                            const std::function<void(std::uint32_t from, std::uint16_t port,
                                                     std::span<const std::uint8_t> datagram)>& onDatagram);

}  // namespace lumo
