#include "discovery/echosocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <sys/socket.h>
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

EchoTracker freshTracker() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    EchoTracker tracker{};
    for (std::size_t i = 0; i < tracker.size(); i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(tracker.data() + i, &word, 8);
    }
    return tracker;
}

std::uint64_t nanosecondsSinceEpoch() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

int openRawEchoSocket() {
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
#ifdef __linux__
    if (raw >= 0) {
        // Every raw socket sees every ICMP packet: let the kernel pass only echo replies.
        icmp_filter filter{~(1U << ICMP_ECHOREPLY)};
        ::setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
#endif
    return raw;
}

EchoSocket openEchoSocket(int* datagramErrno, int* rawErrno) {
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (datagram >= 0) {
        return {datagram, false};
    }
    if (datagramErrno) {
        *datagramErrno = errno;
    }
    const int raw = openRawEchoSocket();
    if (raw >= 0) {
        return {raw, true};
    }
    if (rawErrno) {
        *rawErrno = errno;
    }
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

EchoRequest newEchoRequest(std::uint16_t id) {
    EchoRequest request;
    request.id = id;
    request.sequence = 0;
    request.tracker = freshTracker();
    request.sentNanoseconds = nanosecondsSinceEpoch();
    return request;
}

std::uint16_t drawIdentifier() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 65534)(generator));
}

std::span<const std::uint8_t> icmpPayload(std::span<const std::uint8_t> received, bool withIpHeader) {
    return withIpHeader ? stripIpv4Header(received) : received;
}

bool receivesIpHeader(const EchoSocket& socket) {
#ifdef __APPLE__
    (void)socket;
    return true;
#else
    return socket.raw;
#endif
}

}  // namespace lumo
