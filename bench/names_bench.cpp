// Names passes on the test LAN, with its real name servers: over the LAN's devices, as a scan asks
// them, and over all 254 addresses of its /24. For each pass: when the last answer came, when and
// why it ended, its CPU time and how many threads it started beyond the one that runs it. Over the
// devices a pass ends once every source is done; over all addresses it waits for its limit, as a
// NetBIOS question to an address where nobody is learns nothing before the neighbour lookup fails.
// Runs only inside the test LAN with its servers:
//   LUMO_TESTLAN_NAMES=1 tests/lan/testlan.sh build/check/bench/lumo_names_bench [PASSES]
// A fresh mDNS responder makes sure of its name before it answers: the first pass may miss it.
#include <dirent.h>
#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "identity/namespass.h"
#include "tests/lan/testlan.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int threadCount() {
    int threads = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            threads += entry->d_name[0] != '.';
        }
        ::closedir(tasks);
    }
    return threads;
}

// PASSES passes over ips, one line each.
void runPasses(const lumo::testing::TestLan& lan, const char* what, const std::vector<std::string>& ips,
               int passes) {
    using namespace lumo;
    for (int run = 0; run < passes; ++run) {
        std::atomic<long> lastAnswerMicros{0};
        const double cpuBefore = cpuMilliseconds();
        std::atomic<bool> sampling{true};
        std::atomic<int> threadsDuring{0};
        std::thread sampler([&] {
            while (sampling) {
                threadsDuring = std::max(threadsDuring.load(), threadCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const int threadsBefore = threadCount();  // this one and the sampler
        const auto started = Clock::now();
        const NamesPassSummary summary = runNamesPass(
            {ips, lan.prefix + "1"},
            [&](const std::string&, IdentitySource, IdentityKind, const std::string&) {
                lastAnswerMicros =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
            });
        sampling = false;
        sampler.join();
        std::printf(
            "names pass over %zu %s: last name at %.0f ms, ended at %lld ms (%s), CPU %.1f ms, "
            "threads started %d, found dns=%zu mdns=%zu netbios=%zu\n",
            ips.size(), what, lastAnswerMicros / 1e3, static_cast<long long>(summary.took.count()),
            summary.ended == NamesPassEnd::Answered ? "all answered"
            : summary.ended == NamesPassEnd::Limit  ? "its limit"
                                                    : "stopped",
            cpuMilliseconds() - cpuBefore, std::max(threadsDuring.load() - threadsBefore, 0),
            summary.heardFrom(IdentitySource::Dns), summary.heardFrom(IdentitySource::Mdns),
            summary.heardFrom(IdentitySource::Netbios));
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumo;
    const testing::TestLan lan = testing::testLanFromEnvironment();
    if (const std::string why = lan.whyNotInside();
        !why.empty() || std::getenv("LUMO_TESTLAN_NAMES") == nullptr) {
        std::fprintf(stderr, "refusing to ask outside the test LAN and its servers: %s\n",
                     why.empty() ? "LUMO_TESTLAN_NAMES is not set" : why.c_str());
        return 2;
    }
    std::vector<std::string> devices;
    for (const auto& [ip, mac] : lan.macOf) {
        devices.push_back(ip);
    }
    std::vector<std::string> everyAddress;
    for (int host = 1; host <= 254; ++host) {
        everyAddress.push_back(lan.prefix + std::to_string(host));
    }
    const int passes = argc > 1 ? std::atoi(argv[1]) : 5;
    runPasses(lan, "devices", devices, passes);
    runPasses(lan, "addresses", everyAddress, passes);
    return 0;
}
