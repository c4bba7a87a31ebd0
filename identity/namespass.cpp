/*
 * Runs one names pass: it turns the request's addresses into targets, starts the DNS, mDNS and
 * NetBIOS askers, and drives them from a single poll loop. The loop runs until all of them are
 * done, the deadline passes, or the stop descriptor turns readable. Each asker appends its
 * descriptors to one pollfd array behind the stop descriptor and gets its own slice back. Every
 * answer passes through one callback that cleans it, counts it and reports it. NamesPass runs the
 * pass on its own thread and stops it by closing the write end of a pipe whose read end the loop
 * polls.
 */
#include "identity/namespass.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "identity/names.h"
#include "identity/namesasker.h"
#include "logging/logger.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<NamesTarget> targetsOf(const std::vector<std::string>& ips, std::uint32_t local) {
    std::vector<NamesTarget> targets;
    for (const std::string& ip : ips) {
        in_addr address{};
        if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) {
            // An entry that does not parse gets no target, so a target's index need not be its
            // position in ips.
            continue;
        }
        const bool onLink = local != 0 && (ntohl(address.s_addr) & 0xFFFFFF00) == (ntohl(local) & 0xFFFFFF00);
        targets.push_back({ip, address.s_addr, onLink});
    }
    return targets;
}

}  // namespace

bool PassEnd::reached() const {
    if (std::chrono::steady_clock::now() >= m_deadline) {
        return true;
    }
    // A zero time-out only samples the descriptor, and a closed writer shows as a hang-up, which
    // counts too; -1 is tested first, so without a stop descriptor no poll is made.
    pollfd stop{m_stopFd, POLLIN, 0};
    return m_stopFd >= 0 && ::poll(&stop, 1, 0) > 0;
}

namespace {

bool allDone(const std::vector<std::unique_ptr<NamesAsker>>& askers) {
    // One clock reading is shared by every asker's check.
    const auto now = Clock::now();
    for (const auto& asker : askers) {
        if (!asker->done(now)) {
            return false;
        }
    }
    return true;
}

// One wait for whatever comes first, handed to the askers; false once the pass is to stop.
bool waitAndTake(const std::vector<std::unique_ptr<NamesAsker>>& askers, const PassEnd& end) {
    // The stop descriptor is always entry 0; poll ignores it when it is -1 and leaves its revents
    // at 0.
    std::vector<pollfd> fds = {{end.stopFd(), POLLIN, 0}};
    std::vector<std::size_t> firsts;  // where each asker's descriptors begin, and where the last end
    // Starts at the time left, rounded up, which each asker can only shorten; a deadline already
    // passed waits 0 ms.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(end.deadline() - Clock::now());
    for (const auto& asker : askers) {
        // E.g. when DNS adds one descriptor, mDNS one and NetBIOS three, firsts becomes {1, 2, 3,
        // 6} and NetBIOS gets entries 3 to 5.
        firsts.push_back(fds.size());
        asker->prepareWait(fds, wait);
    }
    firsts.push_back(fds.size());
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(wait.count(), 0)));
    // An interrupted wait is treated as one in which nothing became ready, and the loop goes on.
    if (ready < 0 && errno != EINTR) {
        logInfo("names wait failed", {{"err", std::strerror(errno)}});
        return false;
    }
    // Any event on the stop descriptor, data or hang-up, stops the pass before the askers read
    // anything.
    if (ready > 0 && fds[0].revents != 0) {
        return false;
    }
    const std::span<const pollfd> all(fds);
    for (std::size_t i = 0; i < askers.size(); ++i) {
        askers[i]->takeReady(all.subspan(firsts[i], firsts[i + 1] - firsts[i]), end);
    }
    return true;
}

NamesPassEnd askUntilEnd(const std::vector<std::unique_ptr<NamesAsker>>& askers, const PassEnd& end) {
    for (;;) {
        // Done is checked before the deadline, so askers that finish right at the limit still end
        // as Answered.
        if (allDone(askers)) {
            return NamesPassEnd::Answered;
        }
        if (Clock::now() >= end.deadline()) {
            return NamesPassEnd::Limit;
        }
        if (!waitAndTake(askers, end)) {
            return NamesPassEnd::Stopped;
        }
    }
}

const char* endLabel(NamesPassEnd ended) {
    switch (ended) {
        case NamesPassEnd::Answered: return "answered";
        case NamesPassEnd::Limit: return "limit";
        // Any value other than Answered and Limit is labelled stopped.
        case NamesPassEnd::Stopped: break;
    }
    return "stopped";
}

// devices=, then each source's count by its key, ms=, end=.
LogAttrs summaryFields(const NamesPassSummary& summary) {
    LogAttrs fields = {{"devices", std::to_string(summary.devices)}};
    for (const IdentitySource source : kIdentitySources) {
        // Every source gets a field, with 0 when it said nothing.
        fields.push_back({std::string(identitySourceKey(source)), std::to_string(summary.heardFrom(source))});
    }
    fields.push_back({"ms", std::to_string(summary.took.count())});
    fields.push_back({"end", endLabel(summary.ended)});
    return fields;
}

}  // namespace

NamesPassSummary runNamesPass(const NamesPassRequest& request, const NameReport& report, int stopFd) {
    const auto started = Clock::now();
    const PassEnd end(started + request.limit, stopFd);
    in_addr local{};
    const std::uint32_t localAddress =
        ::inet_pton(AF_INET, request.localAddress.c_str(), &local) == 1 ? local.s_addr : 0;
    const std::vector<NamesTarget> targets = targetsOf(request.ips, localAddress);

    NamesPassSummary summary;
    // Counts every requested address, including those targetsOf skipped.
    summary.devices = request.ips.size();
    const NameHeard heard = [&](std::size_t target, IdentitySource source, IdentityKind kind,
                                std::string_view raw) {
        // A value that cleans to nothing is neither counted nor reported.
        const std::string value = cleanNetworkName(raw);
        if (value.empty()) {
            return;
        }
        ++summary.heard[source];
        report(targets[target].ip, source, kind, value);
    };
    {
        // The askers live only in this block, so they are destroyed before the time is measured
        // and logged.
        std::vector<std::unique_ptr<NamesAsker>> askers;
        askers.push_back(askDns(targets, heard));
        askers.push_back(askMdns(targets, localAddress, heard));
        askers.push_back(askNetbios(targets, localAddress, heard));
        summary.ended = askUntilEnd(askers, end);
    }  // what still runs ends here
    summary.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    logInfo("names", summaryFields(summary));
    return summary;
}

NamesPass::NamesPass(NamesPassRequest request, NameReport report,
                     std::function<void(const NamesPassSummary&)> onEnd) {
    int stop[2] = {-1, -1};
    // When the pipe cannot be made, neither descriptor is reset and the destructor has no writer
    // to close, so the pass ends by itself or at its limit.
    if (::pipe2(stop, O_CLOEXEC) == 0) {
        m_stopReader.reset(stop[0]);
        m_stopWriter.reset(stop[1]);
    }
    // The thread is started after the stop reader is set, and it captures this only to read that
    // descriptor.
    m_thread = std::thread(
        [this, request = std::move(request), report = std::move(report), onEnd = std::move(onEnd)] {
            const NamesPassSummary summary = runNamesPass(request, report, m_stopReader.get());
            if (onEnd) {
                onEnd(summary);
            }
        });
}

NamesPass::~NamesPass() {
    // Closing the writer makes the reader report a hang-up, which ends the wait in waitAndTake.
    // The join comes before the members are destroyed, so the reader stays open while the thread
    // polls it, and onEnd has run by the time the destructor returns.
    m_stopWriter.reset();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace lumo
