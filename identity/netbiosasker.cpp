// A NetBIOS node status request to each device of the scanned /24.
#include <random>

#include "identity/linksocket.h"
#include "identity/namesasker.h"
#include "identity/netbiosstatus.h"

namespace lumo {
namespace {

constexpr std::uint16_t kNetbiosPort = 137;

class NetbiosAsker : public NamesAsker {
public:
    NetbiosAsker(const std::vector<NamesTarget>& targets, std::uint32_t local, NameHeard heard)
        : m_targets(targets), m_heard(std::move(heard)), m_socket(openLinkSocket(local)) {
        std::random_device random;
        for (const NamesTarget& target : targets) {
            Question& question = m_questions.emplace_back();
            question.id = static_cast<std::uint16_t>(random());
            question.answered = !target.onLink || !m_socket;
            if (!question.answered) {
                sendDatagram(m_socket.get(), netbiosStatusQuery(question.id), target.address, kNetbiosPort);
            }
        }
    }

    void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds&) override {
        if (m_socket) {
            fds.push_back({m_socket.get(), POLLIN, 0});
        }
    }

    void takeReady(std::span<const pollfd> fds) override {
        if (fds.empty() || fds.front().revents == 0) {
            return;
        }
        readDatagrams(m_socket.get(), [&](std::uint32_t from, std::uint16_t port,
                                          std::span<const std::uint8_t> message) {
            std::size_t target = 0;
            while (target < m_targets.size() && m_targets[target].address != from) {
                ++target;
            }
            if (port != kNetbiosPort || target == m_targets.size() || m_questions[target].answered) {
                return;
            }
            Question& question = m_questions[target];
            if (message.size() < 2 || (message[0] << 8 | message[1]) != question.id) {
                return;  // not the answer to our question: still none
            }
            question.answered = true;
            if (const auto name = parseNetbiosStatus(message, question.id)) {
                m_heard(target, NameSource::Netbios, *name);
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

    const std::vector<NamesTarget>& m_targets;
    NameHeard m_heard;
    UniqueFd m_socket;
    std::vector<Question> m_questions;  // one per target
};

}  // namespace

std::unique_ptr<NamesAsker> askNetbios(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                       NameHeard heard) {
    return std::make_unique<NetbiosAsker>(targets, local, std::move(heard));
}

}  // namespace lumo
