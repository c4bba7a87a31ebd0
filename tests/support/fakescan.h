// A sweep that sends no packet: it reports the 254 addresses, can be held before its end, and
// answers for the addresses the test names.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "identity/names.h"
#include "scan/scanseams.h"

namespace lumo::testing {

class FakeSweep {
public:
    IpSet answering;
    bool probesSent = true;
    std::atomic<int> calls{0};
    std::atomic<int> recordsSent{0};

    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_released.notify_all();
    }

    static SweepFunction of(const std::shared_ptr<FakeSweep>& fake) {
        return [fake](const std::string& subnet, ProgressChannel& progress, const SweepDone& done) {
            ++fake->calls;
            for (int host = 1; host <= kSweepTotal; ++host) {
                progress.send(scanProgress{subnet + std::to_string(host), host, kSweepTotal});
                ++fake->recordsSent;
            }
            std::unique_lock lock(fake->m_mutex);
            fake->m_released.wait(lock, [&] { return !fake->m_held; });
            lock.unlock();
            done(fake->answering, fake->probesSent);
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

// Names looked up without a packet: those of names (ip → names) for the addresses asked about,
// found at once. Widget tests use it in place of the names pass, which would ask real servers.
using FakeNameTable = std::map<std::string, DeviceNames>;
inline NamesLookup fakeNames(std::shared_ptr<const FakeNameTable> names = std::make_shared<FakeNameTable>()) {
    return [names](NamesPassRequest request, NameReport report,
                   std::function<void()> onEnd) -> std::shared_ptr<void> {
        for (const std::string& ip : request.ips) {
            const auto found = names->find(ip);
            for (const IdentitySource source :
                 {IdentitySource::Dns, IdentitySource::Mdns, IdentitySource::Netbios}) {
                if (found != names->end() && !found->second.of(source).empty()) {
                    report(ip, source, IdentityKind::Name, found->second.of(source));
                }
            }
        }
        onEnd();
        return nullptr;
    };
}

// Like the real sweep in time and threads: 254 probes that each wait a second for nothing.
inline void slowSilentSweep(const std::string& subnet, ProgressChannel& progress, const SweepDone& done) {
    scanSubnet(subnet, progress, done, [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return ProbeResult::NoAnswer;
    });
}

}  // namespace lumo::testing
