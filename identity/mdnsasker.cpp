// The device's own answer to a multicast DNS reverse query, asked on the scanned interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <random>

#include "identity/linksocket.h"
#include "identity/mdnsreverse.h"
#include "identity/namesasker.h"

namespace lumo {
namespace {

constexpr std::uint16_t kMdnsPort = 5353;
constexpr const char* kMdnsGroup = "224.0.0.251";
constexpr int kMdnsTtl = 255;  // RFC 6762 §11

class MdnsAsker : public NamesAsker {
public:
    MdnsAsker(const std::vector<NamesTarget>& targets, std::uint32_t local, NameHeard heard)
        : m_targets(targets), m_heard(std::move(heard)), m_socket(openLinkSocket(local).fd) {
        in_addr from{};
        from.s_addr = local;
        const bool ready =
            m_socket && ::setsockopt(m_socket.get(), IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof from) == 0 &&
            ::setsockopt(m_socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &kMdnsTtl, sizeof kMdnsTtl) == 0;
        in_addr group{};
        ::inet_pton(AF_INET, kMdnsGroup, &group);
        std::random_device random;
        for (const NamesTarget& target : targets) {
            Question& question = m_questions.emplace_back();
            question.id = static_cast<std::uint16_t>(random());
            question.answered = !target.onLink || !ready;
            if (!question.answered) {
                sendDatagram(m_socket.get(), mdnsReverseQuery(question.id, target.address), group.s_addr,
                             kMdnsPort);
            }
        }
    }

    void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds&) override {
        if (m_socket) {
            fds.push_back({m_socket.get(), POLLIN, 0});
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
                if (port != kMdnsPort || target == m_targets.size() || m_questions[target].answered) {
                    return;
                }
                Question& question = m_questions[target];
                if (message.size() < 2 || (message[0] << 8 | message[1]) != question.id) {
                    return;  // not the answer to our question: still none
                }
                question.answered = true;
                if (const auto name =
                        parseMdnsReverseAnswer(message, question.id, m_targets[target].address)) {
                    m_heard(target, NameSource::Mdns, *name);
                }
            });
    }

    bool done() const override {
        for (const Question& question : m_questions) {
            if (!question.answered) {
                return false;
            }
        }
        return true;
    }

private:
    struct Question {
        std::uint16_t id = 0;
        bool answered = false;
    };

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
    std::vector<Question> m_questions;  // one per target
};

}  // namespace

std::unique_ptr<NamesAsker> askMdns(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                    NameHeard heard) {
    return std::make_unique<MdnsAsker>(targets, local, std::move(heard));
}

}  // namespace lumo
