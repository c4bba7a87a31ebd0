// The device's own answer to a multicast DNS reverse query, asked on the scanned interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <random>

#include "identity/awaitedanswers.h"
#include "identity/linksocket.h"
#include "identity/mdnsreverse.h"
#include "identity/namesasker.h"

namespace lumo {
namespace {

using Clock = AwaitedAnswers::Clock;

constexpr std::uint16_t kMdnsPort = 5353;
constexpr const char* kMdnsGroup = "224.0.0.251";
constexpr int kMdnsTtl = 255;  // RFC 6762 §11
// Responders answer a legacy unicast question at once (RFC 6762 §6.7), so a device that has not
// answered by then does not speak mDNS: the source is done when this has passed since its question.
constexpr auto kMdnsQuietPeriod = std::chrono::milliseconds(300);

class MdnsAsker : public NamesAsker {
public:
    MdnsAsker(const std::vector<NamesTarget>& targets, std::uint32_t local, NameHeard heard)
        : m_targets(targets),
          m_heard(std::move(heard)),
          m_socket(openLinkSocket(local).fd),
          m_awaited(targets.size()) {
        in_addr from{};
        from.s_addr = local;
        const bool ready =
            m_socket && ::setsockopt(m_socket.get(), IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) == 0 &&
            ::setsockopt(m_socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &kMdnsTtl, sizeof kMdnsTtl) == 0;
        in_addr group{};
        ::inet_pton(AF_INET, kMdnsGroup, &group);
        std::random_device random;
        m_ids.resize(targets.size());
        for (std::size_t target = 0; target < targets.size(); ++target) {
            m_ids[target] = static_cast<std::uint16_t>(random());
            if (ready && targets[target].onLink) {
                m_awaited.await(target);
                sendDatagram(m_socket.get(), mdnsReverseQuery(m_ids[target], targets[target].address),
                             group.s_addr, kMdnsPort);
            }
        }
        m_awaited.quietFrom(Clock::now() + kMdnsQuietPeriod);
    }

    void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds& wait) override {
        if (m_socket) {
            fds.push_back({m_socket.get(), POLLIN, 0});
        }
        const auto now = Clock::now();
        if (!m_awaited.done(now)) {  // wake when the quiet period begins
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*m_awaited.quietFrom() - now));
        }
    }

    void takeReady(std::span<const pollfd> fds, const PassEnd& end) override {
        if (fds.empty() || fds.front().revents == 0) {
            return;
        }
        readDatagrams(
            m_socket.get(), end,
            [&](std::uint32_t from, std::uint16_t port, std::span<const std::uint8_t> message) {
                const std::size_t target = targetAt(from);
                if (port != kMdnsPort || !m_awaited.awaits(target)) {
                    return;
                }
                const std::uint16_t id = m_ids[target];
                if (message.size() < 2 || (message[0] << 8 | message[1]) != id) {
                    return;  // not the answer to our question: still none
                }
                m_awaited.settle(target);
                if (const auto name = parseMdnsReverseAnswer(message, id, m_targets[target].address)) {
                    m_heard(target, IdentitySource::Mdns, IdentityKind::Name, *name);
                }
            });
    }

    bool done(Clock::time_point now) const override { return m_awaited.done(now); }

private:
    std::size_t targetAt(std::uint32_t address) const {
        std::size_t at = 0;
        while (at < m_targets.size() && m_targets[at].address != address) {
            ++at;
        }
        return at;
    }

    const std::vector<NamesTarget>& m_targets;
    NameHeard m_heard;
    UniqueFd m_socket;
    std::vector<std::uint16_t> m_ids;  // the identifier of each target's question
    AwaitedAnswers m_awaited;          // what was asked and not answered; quiet after the question
};

}  // namespace

std::unique_ptr<NamesAsker> askMdns(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                    NameHeard heard) {
    return std::make_unique<MdnsAsker>(targets, local, std::move(heard));
}

}  // namespace lumo
