/*
 * Opens UDP sockets bound to the scanned interface's address, sends datagrams through them and
 * drains what arrives. openLinkSocket reports failure as an empty fd with the saved errno;
 * sendDatagram and readDatagrams then work on the fd it gave. readDatagrams reads until nothing is
 * waiting, the peer refuses, or the pass ends, handing on each whole IPv4 datagram.
 */
#include "identity/linksocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>

#include "identity/namesasker.h"

namespace lumo {
namespace {

// Larger than any answer a device gives to our questions; what does not fit is not one.
constexpr std::size_t kDatagramBuffer = 9000;

// The address is stored as given, already in network order; only the port is converted.
sockaddr_in socketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_addr.s_addr = address;
    socket.sin_port = htons(port);
    return socket;
}

}  // namespace

LinkSocket openLinkSocket(std::uint32_t local, std::uint32_t peer, std::uint16_t peerPort) {
    LinkSocket link;
    if (local == 0) {
        link.error = EADDRNOTAVAIL;
        return link;
    }
    // Non-blocking, so a drained socket makes recvmsg fail with EAGAIN instead of waiting.
    link.fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_in from = socketAddress(local, 0);
    const sockaddr_in to = socketAddress(peer, peerPort);
    if (!link.fd || ::bind(link.fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (peer != 0 && ::connect(link.fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)) {
        // errno is saved before reset, since closing the descriptor may change it.
        link.error = errno;
        link.fd.reset();
    }
    return link;
}

void sendDatagram(int fd, const std::vector<std::uint8_t>& packet, std::uint32_t address,
                  std::uint16_t port) {
    if (address == 0) {
        ::send(fd, packet.data(), packet.size(), 0);
        return;
    }
    const sockaddr_in to = socketAddress(address, port);
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

DatagramsRead readDatagrams(int fd, const PassEnd& end,
                            const std::function<void(std::uint32_t from, std::uint16_t port,
                                                     std::span<const std::uint8_t> datagram)>& onDatagram) {
    std::uint8_t buffer[kDatagramBuffer];
    for (;;) {
        if (end.reached()) {
            return DatagramsRead::Ended;
        }
        sockaddr_in from{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd, &message, 0);
        // A signal interrupted the read; it is tried again instead of counting as drained.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // On a connected UDP socket an ICMP error about the peer arrives as the next receive's
            // error; any other failure, EAGAIN included, means nothing more is waiting.
            return errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH
                       ? DatagramsRead::Refused
                       : DatagramsRead::Drained;
        }
        // A datagram cut to the 9000-byte buffer, or one from a non-IPv4 sender, is skipped and
        // reading goes on.
        if ((message.msg_flags & MSG_TRUNC) == 0 && from.sin_family == AF_INET) {
            onDatagram(from.sin_addr.s_addr, ntohs(from.sin_port), {buffer, static_cast<std::size_t>(n)});
        }
    }
}

}  // namespace lumo
