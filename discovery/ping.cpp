/*
 * Sends one ICMP echo request from the process's own socket and waits up to kEchoTimeout for its
 * reply. probeOnce resolves the address, opens and configures an echo socket, chooses an
 * identifier, then builds and sends the request. awaitReply then polls and reads until a packet
 * matches or the deadline passes. Running out of descriptors while opening is reported as
 * CouldNotStart, every other failure as NoAnswer, and ping reduces the result to a bool.
 */
#include "discovery/ping.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <optional>

#include "discovery/echosocket.h"

namespace lumo {
namespace {

// Linux rewrites the identifier of a datagram echo socket to the socket's local "port" and
// delivers replies by it; binding to port 0 lets the kernel choose a free one, which we read back.
// Binding to a drawn identifier would not do: two sockets may bind the same one and the later
// steals the replies.
std::optional<std::uint16_t> identifierFor(const EchoSocket& socket) {
#ifdef __linux__
    // Raw sockets, and every socket off Linux, take a drawn identifier instead.
    if (!socket.raw) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        socklen_t length = sizeof local;
        if (::bind(socket.fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(socket.fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            return std::nullopt;
        }
        // The port comes back in network order and is converted to host order to match the
        // request's field.
        return ntohs(local.sin_port);
    }
#endif
    return drawIdentifier();
}

bool awaitReply(const EchoSocket& socket, const EchoRequest& request, EchoClock::time_point deadline) {
    // Tells icmpPayload whether received packets start with an IP header.
    const bool withIpHeader = receivesIpHeader(socket);
    std::uint8_t buffer[1500];
    for (;;) {
        // Rounding up turns, say, 0.3 ms left into a 1 ms wait rather than a zero timeout. The
        // fixed deadline keeps retries and unrelated packets from stretching the total wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - EchoClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{socket.fd.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        // An interrupted poll is retried with the time recomputed; zero ready means the time ran
        // out.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        std::uint32_t source = 0;
        const ssize_t n = receiveFrom(socket.fd.get(), buffer, source);
        if (n < 0) {
            // A wakeup with nothing to read is retried.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        // Other replies, such as those with another identifier or from another host, are ignored
        // and the loop goes on.
        if (isReplyTo(icmpPayload({buffer, static_cast<std::size_t>(n)}, withIpHeader), source, request)) {
            return true;
        }
    }
}

}  // namespace

bool ping(const std::string& ip) {
    return probeOnce(ip) == ProbeResult::Answered;
}

ProbeResult probeOnce(const std::string& ip) {
    const std::optional<sockaddr_in> target = resolveIpv4(ip);
    if (!target) {
        return ProbeResult::NoAnswer;
    }
    int datagramErrno = 0;
    int rawErrno = 0;
    const EchoSocket echo = openEchoSocket(&datagramErrno, &rawErrno);
    if (!echo.fd) {
        // EMFILE or ENFILE from either attempt means the process or system has no descriptors
        // left, which callers report differently from silence.
        const auto outOfDescriptors = [](int error) { return error == EMFILE || error == ENFILE; };
        return outOfDescriptors(datagramErrno) || outOfDescriptors(rawErrno) ? ProbeResult::CouldNotStart
                                                                             : ProbeResult::NoAnswer;
    }
    if (!configureEchoSocket(echo.fd.get())) {
        return ProbeResult::NoAnswer;
    }
    const std::optional<std::uint16_t> id = identifierFor(echo);
    if (!id) {
        return ProbeResult::NoAnswer;
    }
    // The deadline is taken before sending, so send time counts against the timeout.
    const auto deadline = EchoClock::now() + kEchoTimeout;
    const EchoRequest request = newEchoRequest(*id, *target);
    const std::vector<std::uint8_t> packet = buildEchoRequest(request);
    if (::sendto(echo.fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&*target),
                 sizeof *target) < 0) {
        return ProbeResult::NoAnswer;
    }
    return awaitReply(echo, request, deadline) ? ProbeResult::Answered : ProbeResult::NoAnswer;
}

}  // namespace lumo
