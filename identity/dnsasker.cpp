// Reverse DNS (PTR) through the system's resolvers and hosts file, by c-ares, for every target.
#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <map>
#include <mutex>

#include "identity/awaitedanswers.h"
#include "identity/namesasker.h"
#include "identity/namespass.h"

namespace lumo {
namespace {

// Each try waits this long, and twice as long when it is tried again: the second try leaves within
// the pass and is still waiting at its limit, so a slow resolver is heard until the limit, and a
// silent one keeps the pass until then.
constexpr int kDnsTryMilliseconds = 700;
constexpr int kDnsTries = 2;
static_assert(std::chrono::milliseconds(kDnsTryMilliseconds) * 3 > kNamesPassLimit &&
              std::chrono::milliseconds(kDnsTryMilliseconds) < kNamesPassLimit);

class DnsAsker : public NamesAsker {
public:
    DnsAsker(const std::vector<NamesTarget>& targets, NameHeard heard)
        : m_heard(std::move(heard)), m_awaited(targets.size()) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { ares_library_init(ARES_LIB_INIT_ALL); });
        ares_options options{};
        options.timeout = kDnsTryMilliseconds;
        options.tries = kDnsTries;
        options.sock_state_cb = &DnsAsker::onSocketState;
        options.sock_state_cb_data = this;
        options.flags = ARES_FLAG_NOCHECKRESP;  // a refusal is an answer too: no name, and no second try
        const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB | ARES_OPT_FLAGS;
        if (ares_init_options(&m_channel, &options, mask) != ARES_SUCCESS) {
            m_channel = nullptr;
            return;  // nothing asked, nothing awaited
        }
        m_queries.reserve(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            m_queries.push_back({this, i});
            m_awaited.await(i);
            in_addr address{};
            address.s_addr = targets[i].address;
            ares_gethostbyaddr(m_channel, &address, sizeof address, AF_INET, &DnsAsker::onHost,
                               &m_queries.back());
        }
    }

    ~DnsAsker() override {
        if (m_channel != nullptr) {
            m_ending = true;  // what the cancelled queries call back with is no answer
            ares_cancel(m_channel);
            ares_destroy(m_channel);
        }
    }

    void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds& wait) override {
        if (m_channel == nullptr) {
            return;
        }
        for (const auto& [fd, events] : m_sockets) {
            fds.push_back({fd, events, 0});
        }
        timeval most{static_cast<time_t>(wait.count() / 1000),
                     static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
        timeval next{};
        const timeval* dnsWait = ares_timeout(m_channel, &most, &next);
        wait = std::min(wait,
                        std::chrono::milliseconds(dnsWait->tv_sec * 1000 + (dnsWait->tv_usec + 999) / 1000));
    }

    void takeReady(std::span<const pollfd> fds, const PassEnd&) override {
        if (m_channel == nullptr) {
            return;
        }
        bool processed = false;
        for (const pollfd& ready : fds) {
            if (ready.revents != 0) {
                const bool in = (ready.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
                const bool out = (ready.revents & POLLOUT) != 0;
                ares_process_fd(m_channel, in ? ready.fd : ARES_SOCKET_BAD, out ? ready.fd : ARES_SOCKET_BAD);
                processed = true;
            }
        }
        if (!processed) {
            ares_process_fd(m_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its time-outs
        }
    }

    bool done(std::chrono::steady_clock::time_point now) const override { return m_awaited.done(now); }

private:
    struct Query {
        DnsAsker* asker;
        std::size_t target;
    };

    static void onSocketState(void* data, ares_socket_t fd, int readable, int writable) {
        auto& sockets = static_cast<DnsAsker*>(data)->m_sockets;
        if (readable == 0 && writable == 0) {
            sockets.erase(fd);
        } else {
            sockets[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
        }
    }

    static void onHost(void* data, int status, int, hostent* host) {
        const auto* query = static_cast<Query*>(data);
        DnsAsker& asker = *query->asker;
        asker.m_awaited.settle(query->target);  // a name, no name, a refusal or c-ares giving up
        if (!asker.m_ending && status == ARES_SUCCESS && host != nullptr && host->h_name != nullptr) {
            asker.m_heard(query->target, IdentitySource::Dns, IdentityKind::Name, host->h_name);
        }
    }

    NameHeard m_heard;
    AwaitedAnswers m_awaited;
    std::vector<Query> m_queries;
    std::map<ares_socket_t, short> m_sockets;
    ares_channel m_channel = nullptr;
    bool m_ending = false;
};

}  // namespace

std::unique_ptr<NamesAsker> askDns(const std::vector<NamesTarget>& targets, NameHeard heard) {
    return std::make_unique<DnsAsker>(targets, std::move(heard));
}

}  // namespace lumo
