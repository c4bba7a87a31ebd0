// lumo-scan --import of 10,000 lines, as the command runs it (the verdicts printed to /dev/null):
// the first import, which adds every name and marks every device known on three networks, and the
// second, which changes nothing. Goal: each under a second. Run by hand:
// build/check/bench/lumo_import_bench [LINES]
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/importrun.h"
#include "history/history.h"
#include "history/historytime.h"
#include "logging/logger.h"
#include "store/remarkfile.h"
#include "tests/support/tempdir.h"

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// A router's list: a header, then NAME,MAC,IP a line; every tenth device has a remark already.
std::string reservations(int lines, RemarkMap& remarks) {
    std::string csv = "Device Name,MAC Address,IP Address\n";
    for (int line = 0; line < lines; ++line) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:00:%02x:%02x:%02x:01", line >> 16 & 0xFF, line >> 8 & 0xFF,
                      line & 0xFF);
        csv += "device " + std::to_string(line) + "," + mac + ",10.0." + std::to_string(line % 250) + ".1\n";
        if (line % 10 == 0) {
            remarks[mac] = "remark " + std::to_string(line);
        }
    }
    return csv;
}

// A history with three networks and a device each.
void keepThreeNetworks() {
    History history;
    for (const char* prefix : {"198.51.100.", "203.0.113.", "192.0.2."}) {
        ScanRecord scan{"eth0", prefix, HistoryClock::now(),
                        true,   1,      {{std::string(prefix) + "1", "02:ff:00:00:00:01", "", true}}};
        const std::int64_t at = millisecondsOf(scan.started);
        scan.networkStep = [at, prefix](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
            KnownNetwork& network = networks.emplace_back();
            network.prefix = prefix;
            network.gatewayMac = "02:ff:00:00:00:01";
            network.scans = 1;
            network.lastMs = at;
            return networks.size() - 1;
        };
        history.record(scan);
    }
}

double importMilliseconds(const ScanOptions& options) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(sink, STDOUT_FILENO);
    const auto start = Clock::now();
    const ImportRunOutcome outcome = runImport(options);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::dup2(saved, STDOUT_FILENO);
    ::close(sink);
    ::close(saved);
    if (outcome != ImportRunOutcome::Imported) {
        std::fprintf(stderr, "import failed\n");
        std::exit(1);
    }
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    discardLog();
    double first = 1e9;
    double again = 1e9;
    for (int round = 0; round < 5; ++round) {
        testing::InTempDir cwd;
        RemarkMap remarks;
        testing::writeFile("reservations.csv", reservations(lines, remarks));
        saveRemarks(remarks);
        keepThreeNetworks();
        ScanOptions options;
        options.action = ScanOptions::Action::Import;
        options.importPath = "reservations.csv";
        first = std::min(first, importMilliseconds(options));
        again = std::min(again, importMilliseconds(options));
    }
    std::printf("import of %d lines, best of 5: first %.1f ms, again %.1f ms (goal: under 1000 ms each)\n",
                lines, first, again);
    return first < 1000 && again < 1000 ? 0 : 1;
}
