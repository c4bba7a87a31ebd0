// One source of a names pass: it sends its questions when it is made, says what the pass's poll
// loop is to wait on, reads what arrives, and knows when no more answers can come. A new source
// is one more asker, its line in the pass and its value of IdentitySource; what it says reaches
// the history and every front end as records, shown where a front end chooses to show them.
#pragma once

#include <poll.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "identity/identityrecord.h"

namespace lumo {

// A device the pass asks about.
struct NamesTarget {
    std::string ip;
    std::uint32_t address = 0;  // network byte order
    bool onLink = false;        // in the scanned /24: mDNS and NetBIOS ask it there
};

// What an asker heard: the index of its target, what kind of thing which source said of it, and
// the value as it came, not yet cleaned.
using NameHeard =
    std::function<void(std::size_t target, IdentitySource source, IdentityKind kind, std::string_view value)>;

// Whether the pass must end now: its deadline has passed, or its stop descriptor (-1 for none) has
// become readable. Askers look between datagrams.
class PassEnd {
public:
    PassEnd(std::chrono::steady_clock::time_point deadline, int stopFd)
        : m_deadline(deadline), m_stopFd(stopFd) {}
    bool reached() const;
    std::chrono::steady_clock::time_point deadline() const { return m_deadline; }
    int stopFd() const { return m_stopFd; }

private:
    std::chrono::steady_clock::time_point m_deadline;
    int m_stopFd;
};

class NamesAsker {
public:
    virtual ~NamesAsker() = default;
    // Adds the descriptors to wait on, and shortens wait to what its own time-outs need.
    virtual void prepareWait(std::vector<pollfd>& fds, std::chrono::milliseconds& wait) = 0;
    // Takes what is ready: fds are those it added, with what poll returned in revents.
    virtual void takeReady(std::span<const pollfd> fds, const PassEnd& end) = 0;
    // True once no more answers can come for any of its targets, or none is expected any more.
    virtual bool done(std::chrono::steady_clock::time_point now) const = 0;
};

// The sources, each asking targets as it can. local is the scanned interface's own address
// (network byte order; 0 for none), which mDNS and NetBIOS send from.
std::unique_ptr<NamesAsker> askDns(const std::vector<NamesTarget>& targets, NameHeard heard);
std::unique_ptr<NamesAsker> askMdns(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                    NameHeard heard);
std::unique_ptr<NamesAsker> askNetbios(const std::vector<NamesTarget>& targets, std::uint32_t local,
                                       NameHeard heard);

}  // namespace lumo
