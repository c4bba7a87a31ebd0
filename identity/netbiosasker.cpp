// A NetBIOS node status request to each device of the scanned /24, each from a socket of its own
// connected to that device, under a fresh random identifier: a host that is asked learns only its
// own socket's port, so a blind forger of another device's answer must guess a port as well as
// the identifier, and the kernel drops what does not come from the device itself.
#include <cerrno>
#include <deque>
#include <random>

#include "identity/awaitedanswers.h"
#include "identity/linksocket.h"
#include "identity/namesasker.h"
#include "identity/netbiosstatus.h"

namespace lumo {
namespace {

constexpr std::uint16_t kNetbiosPort = 137;

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

class NetbiosAsker : public NamesAsker {
public:
    NetbiosAsker(const std::vector<NamesTarget>& targets, std::uint32_t local, NameHeard heard)
        : m_targets(targets),
          m_local(local),
          m_heard(std::move(heard)),
          m_questions(targets.size()),
          m_awaited(targets.size()) {
        for (std::size_t target = 0; target < targets.size(); ++target) {
            if (targets[target].onLink && local != 0) {
                m_waiting.push_back(target);
                m_awaited.await(target);
            }
        }
        askWaiting();
    }

    void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds&) override {
        m_polled.clear();
        for (std::size_t target = 0; target < m_questions.size(); ++target) {
            if (m_questions[target].socket) {
                fds.push_back({m_questions[target].socket.get(), POLLIN, 0});
                m_polled.push_back(target);
            }
        }
    }

    void takeReady(std::span<const pollfd> fds, const PassEnd& end) override {
        for (std::size_t i = 0; i < fds.size() && i < m_polled.size(); ++i) {
            if (fds[i].revents != 0) {
                take(m_polled[i], end);
            }
        }
        askWaiting();  // in the descriptors that answers gave back
    }

    bool done(std::chrono::steady_clock::time_point now) const override { return m_awaited.done(now); }

private:
    struct Question {
        UniqueFd socket;  // open from the question until the answer, the refusal or the pass's end
        std::uint16_t id = 0;
    };

    // Asks each waiting target that a descriptor can be had for. Where none can, the target waits
    // for one that an answer gives back; when no question is open to give one back, the rest go
    // unasked.
    void askWaiting() {
        while (!m_waiting.empty()) {
            const std::size_t target = m_waiting.front();
            LinkSocket link = openLinkSocket(m_local, m_targets[target].address, kNetbiosPort);
            if (!link.fd && outOfDescriptors(link.error) && anyOpen()) {
                return;
            }
            m_waiting.pop_front();
            if (!link.fd) {
                m_awaited.settle(target);  // no socket for it: no answer
                continue;
            }
            Question& question = m_questions[target];
            question.id = static_cast<std::uint16_t>(m_random());
            question.socket = std::move(link.fd);
            sendDatagram(question.socket.get(), netbiosStatusQuery(question.id));
        }
    }

    bool anyOpen() const {
        for (const Question& question : m_questions) {
            if (question.socket) {
                return true;
            }
        }
        return false;
    }

    void take(std::size_t target, const PassEnd& end) {
        Question& question = m_questions[target];
        bool answered = false;
        const DatagramsRead read = readDatagrams(
            question.socket.get(), end,
            [&](std::uint32_t, std::uint16_t, std::span<const std::uint8_t> message) {
                // Connected: only the device's own port 137 reaches this socket.
                if (answered || message.size() < 2 || (message[0] << 8 | message[1]) != question.id) {
                    return;  // not the answer to our question: still none
                }
                answered = true;
                if (const auto name = parseNetbiosStatus(message, question.id)) {
                    m_heard(target, IdentitySource::Netbios, IdentityKind::Name, *name);
                }
            });
        if (answered || read == DatagramsRead::Refused) {
            question.socket.reset();
            m_awaited.settle(target);
        }
    }

    const std::vector<NamesTarget>& m_targets;
    const std::uint32_t m_local;
    NameHeard m_heard;
    std::vector<Question> m_questions;  // one per target
    std::deque<std::size_t> m_waiting;  // targets not asked yet
    AwaitedAnswers m_awaited;           // waiting, or asked and neither answered nor refused
    std::vector<std::size_t> m_polled;  // the targets of the descriptors handed to the last wait
    std::random_device m_random;
};

}  // namespace

std::unique_ptr<NamesAsker> askNetbios(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                       NameHeard heard) {
    return std::make_unique<NetbiosAsker>(targets, local, std::move(heard));
}

}  // namespace lumo
