/*
 * Opens and sets up ICMP echo sockets and builds the per-probe parts of an echo request: an
 * identifier, a random tracker and a send time. openEchoSocket prefers the datagram socket and
 * falls back to openRawEchoSocket, whose Linux filter admits only echo replies. receiveFrom,
 * icmpPayload and receivesIpHeader then let callers read replies in the same way from either kind
 * of socket.
 */
#include "discovery/echosocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <random>
#ifdef __linux__
#include <linux/icmp.h>
#endif

namespace lumo {
namespace {

constexpr int kTypeOfService = 0xC0;
constexpr int kTimeToLive = 64;

// Unpredictable, so that nobody who sees no request can forge its reply.
EchoTracker freshTracker() {
    EchoTracker tracker{};
#ifdef __APPLE__
    // getentropy fills all 16 bytes or fails; on failure the code falls through to random_device.
    if (::getentropy(tracker.data(), tracker.size()) == 0) {
        return tracker;
    }
#else
    std::size_t filled = 0;
    while (filled < tracker.size()) {
        // getrandom may return fewer bytes than asked for, or fail with EINTR; the loop keeps
        // asking until every byte is filled and gives up only on another error.
        const ssize_t n = ::getrandom(tracker.data() + filled, tracker.size() - filled, 0);
        if (n < 0 && errno != EINTR) {
            break;
        }
        filled += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (filled == tracker.size()) {
        return tracker;
    }
#endif
    std::random_device device;  // the same source through the library, where the call is missing
    for (auto& byte : tracker) {
        byte = static_cast<std::uint8_t>(device());
    }
    return tracker;
}

std::uint64_t nanosecondsSinceEpoch() {
    // Wall-clock time, unlike EchoClock, which times the deadlines.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

UniqueFd openRawEchoSocket() {
    UniqueFd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
#ifdef __linux__
    if (raw) {
        // Every raw socket sees every ICMP packet: let the kernel pass only echo replies, or use
        // no socket at all.
        icmp_filter filter{~(1U << ICMP_ECHOREPLY)};
        if (::setsockopt(raw.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
            // errno is saved because closing the socket in reset could change it, and callers read
            // errno on failure.
            const int filterErrno = errno;
            raw.reset();
            errno = filterErrno;
        }
    }
#endif
    return raw;
}

EchoSocket openEchoSocket(int* datagramErrno, int* rawErrno) {
    // The datagram socket comes first; when it opens, no raw socket is tried.
    UniqueFd datagram(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (datagram) {
        return {std::move(datagram), false};
    }
    // The errno of the failed datagram socket, saved before opening the raw one can overwrite it.
    if (datagramErrno) {
        *datagramErrno = errno;
    }
    UniqueFd raw = openRawEchoSocket();
    if (raw) {
        return {std::move(raw), true};
    }
    if (rawErrno) {
        *rawErrno = errno;
    }
    // A closed fd, with raw false.
    return {};
}

bool configureEchoSocket(int fd) {
    if (::setsockopt(fd, IPPROTO_IP, IP_TOS, &kTypeOfService, sizeof kTypeOfService) != 0) {
        return false;
    }
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &kTimeToLive, sizeof kTimeToLive);
    return true;
}

std::optional<sockaddr_in> resolveIpv4(const std::string& ip) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // A literal address is used as it is, with no name lookup.
    if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1) {
        return address;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(ip.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Takes the first result; with ai_family AF_INET, it holds a sockaddr_in.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    return address;
}

EchoRequest newEchoRequest(std::uint16_t id, const sockaddr_in& target) {
    EchoRequest request;
    request.id = id;
    request.target = target.sin_addr.s_addr;
    request.sequence = 0;
    request.tracker = freshTracker();
    request.sentNanoseconds = nanosecondsSinceEpoch();
    return request;
}

ssize_t receiveFrom(int fd, std::span<std::uint8_t> buffer, std::uint32_t& source) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    // 0 when nothing was read or the sender was not an IPv4 address.
    source = n >= 0 && length >= sizeof from && from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
    return n;
}

std::uint16_t drawIdentifier() {
    // One generator per thread, seeded once, so threads drawing at the same time share no state.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(generator));
}

std::span<const std::uint8_t> icmpPayload(std::span<const std::uint8_t> received, bool withIpHeader) {
    return withIpHeader ? stripIpv4Header(received) : received;
}

bool receivesIpHeader(const EchoSocket& socket) {
#ifdef __APPLE__
    (void)socket;
    // On macOS every echo socket, datagram ones included, delivers the IP header.
    return true;
#else
    return socket.raw;
#endif
}

}  // namespace lumo
