/*
 * Runs a sweep's echo probes on one raw socket. Batch sends every request in its constructor.
 * probeBatch then loops: expire reports the requests past their deadline, takeReply matches
 * arriving replies, and poll waits for a reply, the nearest deadline or the stop descriptor.
 * settle reports each request through the caller's callback once and counts down m_left, which
 * tells the loop when to end.
 */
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
    // EAGAIN and EINTR mean nothing was read, not that the other end closed; any other read error
    // ends the batch the same way end of file does.
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

// The requests of one batch, each reported once: answered, or not by its deadline.
class Batch {
public:
    Batch(int rawSocket, const std::vector<sockaddr_in>& targets, const BatchReport& report)
        : m_socket(rawSocket), m_report(report), m_pending(targets.size()), m_left(targets.size()) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            m_pending[i].request = newEchoRequest(drawIdentifier(), targets[i]);
            // Each deadline counts from that request's own send, one kEchoTimeout later.
            m_pending[i].deadline = EchoClock::now() + kEchoTimeout;
            const std::vector<std::uint8_t> packet = buildEchoRequest(m_pending[i].request);
            if (::sendto(rawSocket, packet.data(), packet.size(), 0,
                         reinterpret_cast<const sockaddr*>(&targets[i]), sizeof targets[i]) < 0) {
                // A failed send is reported unanswered at once, from inside the constructor,
                // before any waiting starts.
                settle(i, false);
            }
        }
    }

    bool finished() const { return m_left == 0; }

    // Reports the requests whose time is up; returns the next deadline of those still waiting.
    EchoClock::time_point expire(EchoClock::time_point now) {
        // Stays at max() when nothing is waiting; the caller checks finished() before using it.
        auto next = EchoClock::time_point::max();
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i].reported) {
                continue;
            }
            if (m_pending[i].deadline <= now) {
                settle(i, false);
            } else {
                next = std::min(next, m_pending[i].deadline);
            }
        }
        return next;
    }

    // Reads one datagram from the socket and reports the request it answers, if any.
    void takeReply() {
        std::uint32_t source = 0;
        const ssize_t n = receiveFrom(m_socket, m_buffer, source);
        // When there is nothing to read, or an error, the poll loop tries again.
        if (n <= 0) {
            return;
        }
        // true because the socket is raw and hands over the IP header with each packet.
        const auto icmp = icmpPayload({m_buffer, static_cast<std::size_t>(n)}, true);
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            // A reply that matches no outstanding request is dropped; a reply that matches settles
            // only the first such request.
            if (!m_pending[i].reported && isReplyTo(icmp, source, m_pending[i].request)) {
                settle(i, true);
                return;
            }
        }
    }

private:
    void settle(std::size_t index, bool answered) {
        m_pending[index].reported = true;
        --m_left;
        m_report(index, answered);
    }

    int m_socket;
    const BatchReport& m_report;
    std::vector<Pending> m_pending;
    std::size_t m_left;
    std::uint8_t m_buffer[1500];
};

}  // namespace

bool probeBatch(int rawSocket, const std::vector<sockaddr_in>& targets, const BatchReport& report,
                int stopFd) {
    Batch batch(rawSocket, targets, report);
    while (!batch.finished()) {
        const auto now = EchoClock::now();
        const auto next = batch.expire(now);
        if (batch.finished()) {
            break;
        }
        // Rounded up, so a deadline 0.3 ms away waits 1 ms rather than 0 ms, which would loop
        // without the deadline having passed.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        pollfd fds[2] = {{rawSocket, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        // On a timeout or EINTR, the loop goes back to expire, which reports whatever is now due.
        if (ready <= 0) {
            continue;
        }
        // Any event on stopFd, POLLHUP included, leads to a read that tells data apart from end of
        // file.
        if (stopFd >= 0 && fds[1].revents != 0 && !stillWanted(stopFd)) {
            return false;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            batch.takeReply();
        }
    }
    return true;
}

}  // namespace lumo
