#include "discovery/echobatch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "discovery/echosocket.h"

namespace lumo {
namespace {

struct Pending {
    EchoRequest request;
    EchoClock::time_point deadline;
    bool reported = false;
};

// False once stopFd, which poll found readable, is at end of file; anything written to it is dropped.
bool stillWanted(int stopFd) {
    char discard[256];
    const ssize_t n = ::read(stopFd, discard, sizeof discard);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

bool probeBatch(int rawSocket, const std::vector<sockaddr_in>& targets, const BatchReport& report,
                int stopFd) {
    std::vector<Pending> pending(targets.size());
    std::size_t left = targets.size();
    const auto settle = [&](std::size_t index, bool answered) {
        pending[index].reported = true;
        --left;
        report(index, answered);
    };

    for (std::size_t i = 0; i < targets.size(); ++i) {
        pending[i].request = newEchoRequest(drawIdentifier(), targets[i]);
        pending[i].deadline = EchoClock::now() + kEchoTimeout;
        const std::vector<std::uint8_t> packet = buildEchoRequest(pending[i].request);
        if (::sendto(rawSocket, packet.data(), packet.size(), 0,
                     reinterpret_cast<const sockaddr*>(&targets[i]), sizeof targets[i]) < 0) {
            settle(i, false);
        }
    }

    std::uint8_t buffer[1500];
    while (left > 0) {
        const auto now = EchoClock::now();
        auto nextDeadline = EchoClock::time_point::max();
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].reported) {
                continue;
            }
            if (pending[i].deadline <= now) {
                settle(i, false);
            } else {
                nextDeadline = std::min(nextDeadline, pending[i].deadline);
            }
        }
        if (left == 0) {
            break;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - now);
        pollfd fds[2] = {{rawSocket, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        if (stopFd >= 0 && fds[1].revents != 0 && !stillWanted(stopFd)) {
            return false;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        std::uint32_t source = 0;
        const ssize_t n = receiveFrom(rawSocket, buffer, source);
        if (n <= 0) {
            continue;
        }
        const auto icmp = icmpPayload({buffer, static_cast<std::size_t>(n)}, true);
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (!pending[i].reported && isReplyTo(icmp, source, pending[i].request)) {
                settle(i, true);
                break;
            }
        }
    }
    return true;
}

}  // namespace lumo
