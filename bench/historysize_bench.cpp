// The device history at the sizes years of use leave: 400 days of 15-minute scans of 300 devices
// (38,400 scans, ~300,000 runs), and 500,000 scans. How long opening the file takes, recording
// one more scan (with its network's state), and reading a network's devices (the history window's query, on
// its worker). Run by hand: build/check/bench/lumo_historysize_bench
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/largehistory.h"
#include "logging/logger.h"
#include "scan/watchevents.h"
#include "tests/support/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// Sorts its own copy of the samples and prints the middle one as the median and the last one as
// the worst.
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("  %s: median %.2f ms, worst %.2f ms (%zu runs)\n", what, samples[samples.size() / 2],
                samples.back(), samples.size());
}

// Decimal megabytes of the main database file only; 0 when stat fails.
double megabytes(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1e6 : 0;
}

// Writes a history of the given shape, then times ten openings, ten reads of the network's devices
// and 100 recordings. It stops and returns false, with a message on stderr, at the first failure.
bool measure(const lumo::bench::LargeHistory& shape) {
    using namespace lumo;
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    const auto now = HistoryClock::now();
    const auto building = Clock::now();
    // An empty string from writeLargeHistory means the history was written.
    if (const std::string error = bench::writeLargeHistory(path, shape, now); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::printf("%d scans of %d devices, a change every %d scans: %.0f MB, written in %.1f s\n", shape.scans,
                shape.devices, shape.scansPerRun, megabytes(path),
                std::chrono::duration<double>(Clock::now() - building).count());

    std::vector<double> opening;
    for (int run = 0; run < 10; ++run) {
        const auto start = Clock::now();
        // Each run builds a new History, and only its construction is timed: it is destroyed after
        // its time is stored.
        const History history(path, now);
        opening.push_back(Millis(Clock::now() - start).count());
        // A history that opens but is off fails the bench, which prints the reason.
        if (!history.isOn()) {
            std::fprintf(stderr, "history off: %s\n", history.offReason().c_str());
            return false;
        }
    }
    report("opening the history", opening);

    History history(path, now);
    std::vector<double> reading;
    for (int run = 0; run < 10; ++run) {
        const auto start = Clock::now();
        const std::size_t known = history.knownDevices(shape.prefix).size();
        reading.push_back(Millis(Clock::now() - start).count());
        // The read must return every device of the shape; any other count stops the bench.
        if (known != static_cast<std::size_t>(shape.devices)) {
            std::fprintf(stderr, "the history knows %zu devices\n", known);
            return false;
        }
    }
    report("reading the network's devices for the window, off the UI thread", reading);

    const std::vector<Device> devices = bench::largeHistoryDevices(shape);
    std::vector<double> recording;
    // Scans are timed one to 100 minutes after the time the history was written at.
    for (int scan = 1; scan <= 100; ++scan) {
        const auto start = Clock::now();
        ScanRecord record{"bench (198.51.100.1)", shape.prefix, now + std::chrono::minutes(scan), true,
                          devices.size(),         devices};
        // The network's state stepped as a scan session steps it, its gateway the first device.
        const NetworkScan networkScan{record.started, shape.prefix, devices[0].IP, devices[0].MAC, devices};
        // The lambda holds networkScan by reference, which is safe only because history.record
        // calls it within this same pass of the loop.
        record.networkStep = [&](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>& events) {
            return stepNetworks(networks, networkScan, kDefaultGrace, events);
        };
        if (!history.record(record)) {
            std::fprintf(stderr, "scan %d was not recorded\n", scan);
            return false;
        }
        recording.push_back(Millis(Clock::now() - start).count());
    }
    report("recording a scan of 300 devices", recording);
    return true;
}

}  // namespace

int main() {
    lumo::discardLog();
    // The fields are scans, devices and the number of scans between changes: 38,400 scans equals
    // 400 days of 96 scans a day.
    const lumo::bench::LargeHistory year{38400, 300, 38};
    const lumo::bench::LargeHistory busy{500000, 300, 150};
    // The busy history is measured only if the year's measurement succeeds.
    return measure(year) && measure(busy) ? 0 : 1;
}
