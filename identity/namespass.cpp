#include "identity/namespass.h"

#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "identity/mdnsreverse.h"
#include "identity/netbiosstatus.h"
#include "logging/logger.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kMdnsPort = 5353;
constexpr std::uint16_t kNetbiosPort = 137;
constexpr const char* kMdnsGroup = "224.0.0.251";
constexpr int kMdnsTtl = 255;  // RFC 6762 §11
// Each try waits this long, and waits twice as long when it is tried again: both fit the pass.
constexpr int kDnsTryMilliseconds = 600;
constexpr int kDnsTries = 2;

struct Target {
    std::string ip;
    std::uint32_t address = 0;  // network byte order
    bool onLink = false;        // in the scanned /24: mDNS and NetBIOS ask it
    std::uint16_t mdnsId = 0;
    std::uint16_t netbiosId = 0;
    bool answered[3] = {false, false, false};  // by source
};

bool& answered(Target& target, NameSource source) {
    return target.answered[static_cast<int>(source)];
}

class Pass {
public:
    Pass(const NamesPassRequest& request, const NameReport& report, int stopFd)
        : m_report(report), m_stopFd(stopFd), m_started(Clock::now()) {
        in_addr local{};
        m_local = ::inet_pton(AF_INET, request.localAddress.c_str(), &local) == 1 ? local.s_addr : 0;
        m_deadline = m_started + request.limit;
        std::random_device random;
        for (const std::string& ip : request.ips) {
            in_addr address{};
            if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) {
                continue;
            }
            Target target;
            target.ip = ip;
            target.address = address.s_addr;
            target.onLink =
                m_local != 0 && (ntohl(address.s_addr) & 0xFFFFFF00) == (ntohl(m_local) & 0xFFFFFF00);
            target.mdnsId = static_cast<std::uint16_t>(random());
            target.netbiosId = static_cast<std::uint16_t>(random());
            answered(target, NameSource::Mdns) = answered(target, NameSource::Netbios) = !target.onLink;
            m_targets.push_back(std::move(target));
        }
        m_summary.devices = request.ips.size();
    }
    ~Pass() {
        if (m_channel != nullptr) {
            ares_destroy(m_channel);
        }
        for (const int fd : {m_mdns, m_netbios}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    NamesPassSummary run() {
        startDns();
        m_mdns = openUdp();
        m_netbios = openUdp();
        sendMdns();
        sendNetbios();
        while (!allAnswered() && Clock::now() < m_deadline && waitAndRead()) {
        }
        if (m_channel != nullptr) {
            m_ending = true;  // what the cancelled queries call back with is no answer
            ares_cancel(m_channel);
        }
        m_summary.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started);
        return m_summary;
    }

private:
    struct DnsQuery {
        Pass* pass;
        std::size_t target;
    };

    static void onSocketState(void* data, ares_socket_t fd, int readable, int writable) {
        auto& sockets = static_cast<Pass*>(data)->m_dnsSockets;
        if (readable == 0 && writable == 0) {
            sockets.erase(fd);
        } else {
            sockets[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
        }
    }

    static void onHost(void* data, int status, int, hostent* host) {
        const auto* query = static_cast<DnsQuery*>(data);
        Pass& pass = *query->pass;
        Target& target = pass.m_targets[query->target];
        answered(target, NameSource::Dns) = true;
        if (!pass.m_ending && status == ARES_SUCCESS && host != nullptr && host->h_name != nullptr) {
            pass.found(target, NameSource::Dns, host->h_name);
        }
    }

    void startDns() {
        static std::once_flag initialised;
        std::call_once(initialised, [] { ares_library_init(ARES_LIB_INIT_ALL); });
        ares_options options{};
        options.timeout = kDnsTryMilliseconds;
        options.tries = kDnsTries;
        options.sock_state_cb = &Pass::onSocketState;
        options.sock_state_cb_data = this;
        options.flags = ARES_FLAG_NOCHECKRESP;  // a refusal is an answer too: no name, and no second try
        const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB | ARES_OPT_FLAGS;
        if (ares_init_options(&m_channel, &options, mask) != ARES_SUCCESS) {
            m_channel = nullptr;
            for (Target& target : m_targets) {
                answered(target, NameSource::Dns) = true;
            }
            return;
        }
        m_dnsQueries.reserve(m_targets.size());
        for (std::size_t i = 0; i < m_targets.size(); ++i) {
            m_dnsQueries.push_back({this, i});
            in_addr address{};
            address.s_addr = m_targets[i].address;
            ares_gethostbyaddr(m_channel, &address, sizeof address, AF_INET, &Pass::onHost,
                               &m_dnsQueries.back());
        }
    }

    // A datagram socket on the scanned interface's address, so that nothing leaves by another one.
    int openUdp() const {
        if (m_local == 0) {
            return -1;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = m_local;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }

    static void sendTo(int fd, const std::vector<std::uint8_t>& packet, std::uint32_t address,
                       std::uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        to.sin_port = htons(port);
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    void sendMdns() {
        in_addr local{};
        local.s_addr = m_local;
        const bool ready =
            m_mdns >= 0 && ::setsockopt(m_mdns, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0 &&
            ::setsockopt(m_mdns, IPPROTO_IP, IP_MULTICAST_TTL, &kMdnsTtl, sizeof kMdnsTtl) == 0;
        in_addr group{};
        ::inet_pton(AF_INET, kMdnsGroup, &group);
        for (Target& target : m_targets) {
            if (!target.onLink) {
                continue;
            }
            if (!ready) {
                answered(target, NameSource::Mdns) = true;
                continue;
            }
            sendTo(m_mdns, mdnsReverseQuery(target.mdnsId, target.address), group.s_addr, kMdnsPort);
        }
    }

    void sendNetbios() {
        for (Target& target : m_targets) {
            if (!target.onLink) {
                continue;
            }
            if (m_netbios < 0) {
                answered(target, NameSource::Netbios) = true;
                continue;
            }
            sendTo(m_netbios, netbiosStatusQuery(target.netbiosId), target.address, kNetbiosPort);
        }
    }

    bool allAnswered() const {
        for (const Target& target : m_targets) {
            for (const bool done : target.answered) {
                if (!done) {
                    return false;
                }
            }
        }
        return true;
    }

    // One wait for whatever comes first; false once the pass is cancelled.
    bool waitAndRead() {
        std::vector<pollfd> fds = {{m_stopFd, POLLIN, 0}, {m_mdns, POLLIN, 0}, {m_netbios, POLLIN, 0}};
        for (const auto& [fd, events] : m_dnsSockets) {
            fds.push_back({fd, events, 0});
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        if (m_channel != nullptr) {
            timeval most{static_cast<time_t>(wait.count() / 1000),
                         static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
            timeval next{};
            const timeval* dnsWait = ares_timeout(m_channel, &most, &next);
            wait = std::min(
                wait, std::chrono::milliseconds(dnsWait->tv_sec * 1000 + (dnsWait->tv_usec + 999) / 1000));
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(wait.count(), 0)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready > 0 && fds[0].revents != 0) {
            return false;
        }
        if (ready > 0 && fds[1].revents != 0) {
            readAnswers(m_mdns, kMdnsPort, NameSource::Mdns);
        }
        if (ready > 0 && fds[2].revents != 0) {
            readAnswers(m_netbios, kNetbiosPort, NameSource::Netbios);
        }
        if (m_channel != nullptr) {
            bool processed = false;
            for (std::size_t i = 3; ready > 0 && i < fds.size(); ++i) {
                if (fds[i].revents != 0) {
                    const bool in = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
                    const bool out = (fds[i].revents & POLLOUT) != 0;
                    ares_process_fd(m_channel, in ? fds[i].fd : ARES_SOCKET_BAD,
                                    out ? fds[i].fd : ARES_SOCKET_BAD);
                    processed = true;
                }
            }
            if (!processed) {
                ares_process_fd(m_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its time-outs
            }
        }
        return true;
    }

    // Every datagram waiting on fd; only those from port of a device that was asked count.
    void readAnswers(int fd, std::uint16_t port, NameSource source) {
        std::uint8_t buffer[9000];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) {
                return;
            }
            if (from.sin_family != AF_INET || ntohs(from.sin_port) != port) {
                continue;
            }
            Target* target = targetAt(from.sin_addr.s_addr);
            if (target == nullptr || !target->onLink || answered(*target, source)) {
                continue;
            }
            const std::span<const std::uint8_t> message(buffer, static_cast<std::size_t>(n));
            const std::uint16_t id = source == NameSource::Mdns ? target->mdnsId : target->netbiosId;
            if (message.size() < 2 || (message[0] << 8 | message[1]) != id) {
                continue;  // not the answer to our question: still none
            }
            const std::optional<std::string> name = source == NameSource::Mdns
                                                        ? parseMdnsReverseAnswer(message, id, target->address)
                                                        : parseNetbiosStatus(message, id);
            answered(*target, source) = true;
            if (name) {
                found(*target, source, *name);
            }
        }
    }

    Target* targetAt(std::uint32_t address) {
        for (Target& target : m_targets) {
            if (target.address == address) {
                return &target;
            }
        }
        return nullptr;
    }

    void found(const Target& target, NameSource source, const std::string& raw) {
        const std::string name = cleanNetworkName(raw);
        if (name.empty()) {
            return;
        }
        ++(source == NameSource::Dns    ? m_summary.dns
           : source == NameSource::Mdns ? m_summary.mdns
                                        : m_summary.netbios);
        m_report(target.ip, source, name);
    }

    const NameReport& m_report;
    int m_stopFd;
    Clock::time_point m_started;
    Clock::time_point m_deadline;
    std::uint32_t m_local = 0;
    std::vector<Target> m_targets;
    std::vector<DnsQuery> m_dnsQueries;
    std::map<ares_socket_t, short> m_dnsSockets;
    ares_channel m_channel = nullptr;
    bool m_ending = false;
    int m_mdns = -1;
    int m_netbios = -1;
    NamesPassSummary m_summary;
};

}  // namespace

NamesPass::NamesPass(NamesPassRequest request, NameReport report,
                     std::function<void(const NamesPassSummary&)> onEnd) {
    if (::pipe2(m_stop, O_CLOEXEC) != 0) {
        m_stop[0] = m_stop[1] = -1;
    }
    m_thread = std::thread(
        [this, request = std::move(request), report = std::move(report), onEnd = std::move(onEnd)] {
            NamesPassSummary summary;
            {
                Pass pass(request, report, m_stop[0]);
                summary = pass.run();
            }
            logInfo("names", {{"devices", std::to_string(summary.devices)},
                              {"dns", std::to_string(summary.dns)},
                              {"mdns", std::to_string(summary.mdns)},
                              {"netbios", std::to_string(summary.netbios)},
                              {"ms", std::to_string(summary.took.count())}});
            if (onEnd) {
                onEnd(summary);
            }
        });
}

NamesPass::~NamesPass() {
    if (m_stop[1] >= 0) {
        ::close(m_stop[1]);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_stop[0] >= 0) {
        ::close(m_stop[0]);
    }
}

}  // namespace lumo
