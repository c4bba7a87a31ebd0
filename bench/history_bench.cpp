// The device history: recording a scan of 254 devices, and what 10,000 scans of an unchanged network
// add to the file. Run by hand: build/check/bench/lumo_history_bench [SCANS]
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "history/history.h"
#include "tests/support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The history's size on disk: the database plus its "-wal" journal, with a missing file counting
// as 0.
long long fileBytes(const std::string& path) {
    long long total = 0;
    for (const char* suffix : {"", "-wal"}) {
        struct stat status {};
        if (::stat((path + suffix).c_str(), &status) == 0) {
            total += status.st_size;
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumo;
    // The first argument sets the number of scans; without one, 10,000 are recorded.
    const int scans = argc > 1 ? std::atoi(argv[1]) : 10000;
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    std::vector<Device> devices;
    for (int host = 1; host <= 254; ++host) {
        char mac[18];
        // One MAC for each host, from 02:00:00:00:02:01 to 02:00:00:00:02:fe.
        std::snprintf(mac, sizeof mac, "02:00:00:00:02:%02x", host);
        devices.push_back({"198.51.100." + std::to_string(host), mac, "", host % 3 != 0});
    }
    const auto start = HistoryClock::now();
    History history(path, start);
    std::vector<double> milliseconds;
    long long afterFirst = 0;
    for (int scan = 0; scan < scans; ++scan) {
        const auto began = Clock::now();
        // Each scan is one minute after the last and carries the same 254 devices, so later scans
        // record no change.
        if (!history.record({"eth0 (198.51.100.1)", "198.51.100.", start + std::chrono::minutes(scan), true,
                             170, devices})) {
            std::fprintf(stderr, "scan %d was not recorded\n", scan);
            return 1;
        }
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        if (scan == 0) {
            // The size after the first scan is the baseline, so the growth printed counts only the
            // repeated scans.
            afterFirst = fileBytes(path);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // Read from the sorted samples: with 10,000 scans the median is index 5,000 and the 99th
    // percentile is index 9,900.
    std::printf("recording a scan of 254 devices: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n",
                milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 99 / 100],
                milliseconds.back());
    std::printf("%d scans of an unchanged network added %.2f MiB to the file (database and journal)\n", scans,
                static_cast<double>(fileBytes(path) - afterFirst) / (1 << 20));
    return 0;
}
