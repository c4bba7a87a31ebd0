// Resident memory of a long watch: 1,000 scans through one ScanSession after another and one
// History, as a watch keeps them, with a fake sweep, a fake arp and no names asked of the network:
// nothing is sent. VmRSS after 1,000 scans must stay within 2 MiB of after 10.
// Usage: lumo_watchmemory_bench [SCANS]
#include <cstdio>
#include <fstream>
#include <string>

#include "logging/logger.h"
#include "scan/scansession.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/fakescan.h"
#include "tests/support/tempdir.h"

namespace {

using namespace lumo;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// 40 devices, and one more that is there for two scans and away for two (gone, then back).
std::string arpScript() {
    std::string script =
        "n=$(cat \"$0.n\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$0.n\"\n"
        "if [ $((n / 2 % 2)) -eq 0 ]; then "
        "echo '? (198.51.100.200) at 02:00:00:00:02:00 [ether] on eth0'; fi\n";
    for (int host = 2; host < 42; ++host) {
        char line[96];
        std::snprintf(line, sizeof line, "echo '? (198.51.100.%d) at 02:00:00:00:01:%02x [ether] on eth0'\n",
                      host, host);
        script += line;
    }
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    const int scans = argc > 1 ? std::stoi(argv[1]) : 1000;
    discardLog();
    testing::TempDir dir;
    testing::FakeProgram arp("arp", arpScript());
    auto sweep = std::make_shared<testing::FakeSweep>();
    for (int host = 2; host < 42; host += 2) {
        sweep->answering.insert("198.51.100." + std::to_string(host));
    }
    auto names = std::make_shared<testing::FakeNameTable>();
    names->emplace("198.51.100.2", DeviceNames{"router.example.test", "", ""});
    History history(dir.file(kHistoryFileName));
    const RemarkMap remarks = {{"02:00:00:00:01:02", "router"}};
    ScanRequest request{"eth0 (198.51.100.1)", "198.51.100.", "eth0", true};
    request.grace = std::chrono::seconds(0);  // the one that comes and goes is gone at its second absence

    long afterTen = 0;
    std::size_t listed = 0;
    std::size_t events = 0;
    for (int scan = 1; scan <= scans; ++scan) {
        std::vector<Device> devices;
        ScanReports reports;
        reports.recorded = [&listed](const RecordedScan& recorded) { listed += recorded.devices.size(); };
        reports.events = [&events](const ScanNews& news) { events += news.events.size(); };
        ScanSeams seams{testing::FakeSweep::of(sweep), testing::fakeNames(names)};
        seams.findGateway = [](const std::string&) { return std::string("198.51.100.2"); };
        ScanSession session(request, remarks, devices, &history, std::move(reports), std::move(seams));
        session.wait();
        if (scan == 10) {
            afterTen = residentKiB();
        }
    }
    const long afterAll = residentKiB();
    const long grown = afterAll - afterTen;
    std::printf(
        "scans: %d, devices recorded: %zu, events: %zu\nVmRSS after 10: %ld KiB, after %d: %ld KiB, grown: "
        "%ld KiB "
        "(goal: at most 2048)\n",
        scans, listed, events, afterTen, scans, afterAll, grown);
    return grown <= 2048 && listed > 0 ? 0 : 1;
}
