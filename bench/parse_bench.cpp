// The ARP parser on 100,000 lines and the address sort of 100,000 devices.
#include <random>

#include <benchmark/benchmark.h>

#include "discovery/arptable.h"
#include "discovery/devicelist.h"

namespace {

constexpr int kLines = 100000;

// Uses a fixed seed, so every run parses the same text. Every tenth line (i % 10 == 9) is
// incomplete with no MAC; the others take their MAC from the same three random bytes as their
// address.
std::string generatedArpOutput() {
    std::string out;
    std::mt19937 generator(7);
    for (int i = 0; i < kLines; ++i) {
        const unsigned a = generator() % 256, b = generator() % 256, c = generator() % 256;
        char line[128];
        if (i % 10 == 9) {
            std::snprintf(line, sizeof line, "? (10.%u.%u.%u) at <incomplete> on eth0\n", a, b, c);
        } else {
            std::snprintf(line, sizeof line, "? (10.%u.%u.%u) at 02:00:%02x:%02x:%02x:01 [ether] on eth0\n",
                          a, b, c, a, b, c);
        }
        out += line;
    }
    return out;
}

void parseArpLines(benchmark::State& state) {
    // The text is built once outside the timed loop, so only the parsing is measured.
    const std::string output = generatedArpOutput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumo::parseArpOutput(output));
    }
    // Each item is one line, so the reported rate is in lines per second.
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(parseArpLines)->Unit(benchmark::kMillisecond);

void sortDevicesByAddress(benchmark::State& state) {
    // Parsed once. Each iteration sorts a fresh copy, so every sort starts from the same order,
    // and the copy falls inside the timed loop.
    const std::vector<lumo::Device> unsorted = lumo::parseArpOutput(generatedArpOutput());
    for (auto _ : state) {
        std::vector<lumo::Device> devices = unsorted;
        lumo::sortByIp(devices);
        // Passing data() keeps the sorted vector from being optimized away.
        benchmark::DoNotOptimize(devices.data());
    }
}
BENCHMARK(sortDevicesByAddress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
