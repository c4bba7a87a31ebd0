#include "discovery/ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#ifdef __linux__
#include <linux/icmp.h>
#endif

#include "discovery/icmpecho.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = std::chrono::seconds(1);
constexpr int kTypeOfService = 0xC0;
constexpr int kTimeToLive = 64;

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

struct EchoSocket {
    int fd = -1;
    bool raw = false;
};

// The unprivileged datagram socket first; where the system refuses it (on Debian the default
// ping_group_range admits nobody, root included), a raw socket if the process may open one.
EchoSocket openEchoSocket(int* datagramErrno = nullptr, int* rawErrno = nullptr) {
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (datagram >= 0) {
        return {datagram, false};
    }
    if (datagramErrno) {
        *datagramErrno = errno;
    }
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (raw >= 0) {
#ifdef __linux__
        // Every raw socket sees every ICMP packet: let the kernel pass only echo replies.
        icmp_filter filter{~(1U << ICMP_ECHOREPLY)};
        ::setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
#endif
        return {raw, true};
    }
    if (rawErrno) {
        *rawErrno = errno;
    }
    return {};
}

std::optional<sockaddr_in> resolve(const std::string& ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1) {
        return address;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(ip.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    return address;
}

EchoTracker freshTracker() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    EchoTracker tracker{};
    for (std::size_t i = 0; i < tracker.size(); i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(tracker.data() + i, &word, 8);
    }
    return tracker;
}

std::uint16_t drawIdentifier() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(generator));
}

// Linux rewrites the identifier of a datagram echo socket to the socket's local "port" and
// delivers replies by it; binding to port 0 lets the kernel choose a free one, which we read back.
// Binding to a drawn identifier would not do: two sockets may bind the same one and the later
// steals the replies.
std::optional<std::uint16_t> identifierFor(const EchoSocket& socket) {
#ifdef __linux__
    if (!socket.raw) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        socklen_t length = sizeof local;
        if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return std::nullopt;
        }
        return ntohs(local.sin_port);
    }
#endif
    return drawIdentifier();
}

std::uint64_t nanosecondsSinceEpoch() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

bool awaitReply(const EchoSocket& socket, const EchoRequest& request, Clock::time_point deadline) {
    // Raw sockets, and datagram ones on macOS, hand over the IP header too.
#ifdef __APPLE__
    const bool withIpHeader = true;
#else
    const bool withIpHeader = socket.raw;
#endif
    std::uint8_t buffer[1500];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{socket.fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        std::span<const std::uint8_t> packet(buffer, static_cast<std::size_t>(n));
        if (withIpHeader) {
            packet = stripIpv4Header(packet);
        }
        if (isReplyTo(packet, request)) {
            return true;
        }
    }
}

}  // namespace

bool ping(const std::string& ip) {
    const std::optional<sockaddr_in> target = resolve(ip);
    if (!target) {
        return false;
    }
    const EchoSocket echo = openEchoSocket();
    if (echo.fd < 0) {
        return false;
    }
    const Socket owner(echo.fd);
    if (::setsockopt(echo.fd, IPPROTO_IP, IP_TOS, &kTypeOfService, sizeof kTypeOfService) != 0) {
        return false;
    }
    ::setsockopt(echo.fd, IPPROTO_IP, IP_TTL, &kTimeToLive, sizeof kTimeToLive);
    const std::optional<std::uint16_t> id = identifierFor(echo);
    if (!id) {
        return false;
    }
    const auto deadline = Clock::now() + kTimeout;

    EchoRequest request;
    request.id = *id;
    request.sequence = 0;
    request.tracker = freshTracker();
    request.sentNanoseconds = nanosecondsSinceEpoch();
    const std::vector<std::uint8_t> packet = buildEchoRequest(request);
    if (::sendto(echo.fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&*target),
                 sizeof *target) < 0) {
        return false;
    }
    return awaitReply(echo, request, deadline);
}

std::string echoSocketProblem() {
    int datagramErrno = 0;
    int rawErrno = 0;
    const EchoSocket echo = openEchoSocket(&datagramErrno, &rawErrno);
    if (echo.fd >= 0) {
        ::close(echo.fd);
        return {};
    }
    return std::string("icmp: no probe can be sent: ICMP datagram socket: ") + std::strerror(datagramErrno) +
           ", raw socket: " + std::strerror(rawErrno) +
           "; allow unprivileged ICMP with sysctl -w net.ipv4.ping_group_range=\"0 2147483647\""
           " or give lumo the capability with setcap cap_net_raw+ep";
}

}  // namespace lumo
