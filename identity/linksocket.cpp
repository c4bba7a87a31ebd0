#include "identity/linksocket.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace lumo {
namespace {

// Larger than any answer a device gives to our questions.
constexpr std::size_t kDatagramBuffer = 9000;

}  // namespace

UniqueFd openLinkSocket(std::uint32_t local) {
    if (local == 0) {
        return UniqueFd();
    }
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = local;
    if (fd && ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fd.reset();
    }
    return fd;
}

void sendDatagram(int fd, const std::vector<std::uint8_t>& packet, std::uint32_t address,
                  std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void readDatagrams(int fd, const std::function<void(std::uint32_t from, std::uint16_t port,
                                                    std::span<const std::uint8_t> datagram)>& onDatagram) {
    std::uint8_t buffer[kDatagramBuffer];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return;
        }
        if (from.sin_family == AF_INET) {
            onDatagram(from.sin_addr.s_addr, ntohs(from.sin_port), {buffer, static_cast<std::size_t>(n)});
        }
    }
}

}  // namespace lumo
