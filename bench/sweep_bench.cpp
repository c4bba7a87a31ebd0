// One whole scan of a prefix (sweep, arp, sort) with its wall time, CPU time and peak memory.
// Runs only inside the test LAN: bench/sweep_vs_fping.sh starts it there.
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <thread>

#include "discovery/devicelist.h"
#include "discovery/openfilelimit.h"
#include "discovery/sweep.h"
#include "tests/lan/testlan.h"

int main(int argc, char** argv) {
    using namespace lumo;
    // Takes exactly one argument: the prefix as the usage shows it, with its trailing dot.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PREFIX (for example 198.51.100.)\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    testing::TestLan lan = testing::testLanFromEnvironment();
    // Exact string match: the sweep refuses to run unless it is inside the test LAN and the prefix
    // equals lan.prefix.
    if (const std::string why = lan.whyNotInside(); !why.empty() || prefix != lan.prefix) {
        std::fprintf(stderr, "refusing to sweep outside the test LAN: %s\n",
                     why.empty() ? "other prefix" : why.c_str());
        return 2;
    }
    // Called before scanSubnet, so the whole sweep runs under the raised limit.
    raiseOpenFileLimit();

    const auto started = std::chrono::steady_clock::now();
    ProgressChannel channel;
    // Drains the channel until receive() returns false; the join below waits for that.
    std::thread relay([&] {
        while (channel.receive()) {
        }
    });
    IpSet online;
    bool sent = false;
    std::vector<Device> devices;
    // The callback keeps the answered set and whether probes went out, then onScanDone builds the
    // device list from them.
    scanSubnet(prefix, channel, [&](const IpSet& answered, bool probesSent) {
        online = answered;
        sent = probesSent;
        onScanDone(answered, probesSent, "eth0", channel, {}, devices);
    });
    relay.join();
    // Wall time covers everything from before scanSubnet until the relay ends.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Measures the whole process, so CPU time includes every thread. ru_maxrss is in KiB on Linux,
    // hence the division by 1024.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("answering:");
    for (const Device& device : devices) {
        // Only devices marked Online are listed.
        if (device.Online) {
            std::printf(" %s", device.IP.c_str());
        }
    }
    std::printf("\nprobes %s, answered %zu, devices %zu, wall %.3f s, cpu %.3f s, peak rss %.1f MiB\n",
                sent ? "sent" : "NOT SENT", online.size(), devices.size(), wall, cpu,
                usage.ru_maxrss / 1024.0);
    return 0;
}
