#include "discovery/sweep.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "logging/logger.h"

namespace lumo {
namespace {

// Where the process runs out of descriptors or threads, a probe that could not start waits for a
// running one to end and tries again, so every address is still probed; only when nothing else
// runs does it count as no answer. With enough of both, all 254 simply run at once.
class ProbeSlots {
public:
    void started() {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }

    void notStarted() {
        std::lock_guard lock(m_mutex);
        --m_running;
    }

    void ended() {
        std::lock_guard lock(m_mutex);
        --m_running;
        ++m_endings;
        m_changed.notify_all();
    }

    // For a probe that holds a slot itself (running) or not (the sweep, about to start one):
    // waits until another probe has ended. False, at once, when no other probe runs.
    bool awaitAnEnding(bool running) {
        std::unique_lock lock(m_mutex);
        m_shortages = true;
        const int others = m_running - (running ? 1 : 0) - m_waiting;
        if (others <= 0) {
            return false;
        }
        const std::uint64_t seen = m_endings;
        ++m_waiting;
        m_changed.wait(lock, [&] { return m_endings != seen; });
        --m_waiting;
        return true;
    }

    bool hadShortages() {
        std::lock_guard lock(m_mutex);
        return m_shortages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    int m_waiting = 0;  // running, but waiting for another to end rather than probing
    std::uint64_t m_endings = 0;
    bool m_shortages = false;
};

// Host numbers 1 to 254 after subnet ("192.168.1." + "7").
std::vector<std::string> hostAddresses(const std::string& subnet) {
    std::vector<std::string> addresses;
    addresses.reserve(kSweepTotal);
    for (int host = 1; host <= kSweepTotal; ++host) {
        addresses.push_back(subnet + std::to_string(host));
    }
    return addresses;
}

// The probes this machine allows for addresses; probesSent is false, and the cause logged, when none
// can be sent.
ProbeFunction systemProbes(const std::vector<std::string>& addresses, bool& probesSent) {
    SweepProbes probes = openSweepProbes(addresses);
    probesSent = probes.error.empty();
    if (!probesSent) {
        logLine(probes.error);
    }
    return std::move(probes.probe);
}

// Starts task(ip) on a thread of its own among probes, waiting for a running one to end where no
// thread can be had. False when none could be had and none was running to wait for.
template <typename Task>
bool startProbe(std::vector<std::thread>& probes, ProbeSlots& slots, const Task& task,
                const std::string& ip) {
    for (;;) {
        slots.started();
        try {
            probes.emplace_back(task, ip);
            return true;
        } catch (const std::system_error&) {
            slots.notStarted();
            if (!slots.awaitAnEnding(false)) {
                return false;
            }
        }
    }
}

}  // namespace

void scanSubnet(const std::string& subnet, ProgressChannel& progress, const SweepDone& done,
                const ProbeFunction& probe) {
    const std::vector<std::string> addresses = hostAddresses(subnet);
    bool probesSent = true;
    ProbeFunction answers = probe ? probe : systemProbes(addresses, probesSent);

    std::mutex mu;
    IpSet ipSet;
    int current = 0;
    ProbeSlots slots;

    // The record goes out while mu is held, so records leave one at a time, counting up.
    const auto report = [&](const std::string& ip, bool answered) {
        if (answered) {
            std::lock_guard lock(mu);
            ipSet.insert(ip);
        }
        std::lock_guard lock(mu);
        ++current;
        progress.send(scanProgress{ip, current, kSweepTotal});
    };
    const auto probeTask = [&](const std::string& ip) {
        ProbeResult result = answers(ip);
        while (result == ProbeResult::CouldNotStart) {
            result = slots.awaitAnEnding(true) ? answers(ip) : ProbeResult::NoAnswer;
        }
        report(ip, result == ProbeResult::Answered);
        slots.ended();
    };

    std::vector<std::thread> probes;
    probes.reserve(kSweepTotal);
    for (const std::string& ip : addresses) {
        if (!startProbe(probes, slots, probeTask, ip)) {
            report(ip, false);  // no thread to be had, and none to wait for
        }
    }
    for (std::thread& t : probes) {
        t.join();
    }
    answers = nullptr;  // ends the helper, if one probed, before the completion step
    if (slots.hadShortages()) {
        logLine(
            "sweep: some probes had to wait for a socket or a thread: the limits on open files or "
            "processes are below what 254 probes at once need");
    }
    done(ipSet, probesSent);
}

}  // namespace lumo
