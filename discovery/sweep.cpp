#include "discovery/sweep.h"

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "discovery/ping.h"
#include "logging/logger.h"

namespace lumo {

void scanSubnet(const std::string& subnet, ProgressChannel& progress, const SweepDone& done,
                const ProbeFunction& probe) {
    const ProbeFunction answers = probe ? probe : ProbeFunction(ping);
    if (!probe) {
        // Said once per scan rather than by each of the 254 probes.
        if (const std::string problem = echoSocketProblem(); !problem.empty()) {
            logLine(problem);
        }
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
    for (int host = 1; host <= kSweepTotal; ++host) {
        std::string ip = subnet + std::to_string(host);
        try {
            probes.emplace_back([&report, &answers, ip] { report(ip, answers(ip)); });
        } catch (const std::system_error&) {
            report(ip, false);  // no thread for this probe: it counts as no answer
        }
    }
    for (std::thread& t : probes) {
        t.join();
    }
    done(ipSet);
}

}  // namespace lumo
