#include "discovery/sweep.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "logging/logger.h"

namespace lumo {

void scanSubnet(const std::string& subnet, ProgressChannel& progress, const SweepDone& done,
                const ProbeFunction& probe) {
    std::vector<std::string> addresses;
    addresses.reserve(kSweepTotal);
    for (int host = 1; host <= kSweepTotal; ++host) {
        addresses.push_back(subnet + std::to_string(host));
    }
    ProbeFunction answers = probe;
    bool probesSent = true;
    if (!answers) {
        SweepProbes probes = openSweepProbes(addresses);
        if (!probes.problem.empty()) {
            logLine(probes.problem);
            probesSent = false;
        }
        answers = std::move(probes.probe);
    }

    std::mutex mu;
    IpSet ipSet;
    int current = 0;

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

    std::vector<std::thread> probes;
    probes.reserve(kSweepTotal);
    for (const std::string& ip : addresses) {
        try {
            probes.emplace_back([&report, &answers, ip] { report(ip, answers(ip)); });
        } catch (const std::system_error&) {
            report(ip, false);  // no thread for this probe: it counts as no answer
        }
    }
    for (std::thread& t : probes) {
        t.join();
    }
    answers = nullptr;  // ends the helper, if one probed, before the completion step
    done(ipSet, probesSent);
}

}  // namespace lumo
