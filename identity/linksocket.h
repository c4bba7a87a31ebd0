// Datagram sockets on the scanned interface's own address, so that nothing a names pass sends
// leaves by another interface.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "files/uniquefd.h"

namespace lumo {

// A non-blocking UDP socket bound to local (network byte order); closed when local is 0 or the
// socket cannot be had.
UniqueFd openLinkSocket(std::uint32_t local);

void sendDatagram(int fd, const std::vector<std::uint8_t>& packet, std::uint32_t address, std::uint16_t port);

// Hands on each datagram waiting on fd with its sender's address and port (network byte order
// for the address).
void readDatagrams(int fd, const std::function<void(std::uint32_t from, std::uint16_t port,
                                                    std::span<const std::uint8_t> datagram)>& onDatagram);

}  // namespace lumo
