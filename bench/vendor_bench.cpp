// The maker lookup and the CSV export: registry load time and memory, one lookup, and an export
// of 10,000 devices. Uses Debian's registry (ieee-data) where it is installed.
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "export/devicecsv.h"
#include "identity/vendors.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Masking the first byte with 0xfc clears its multicast and locally administered bits. Example for
// n = 300: 34:01:2c:12:34:2c.
std::string macOf(unsigned n) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", (n * 7) & 0xfc, n >> 8 & 0xff, n & 0xff,
                  0x12, 0x34, n & 0x7f);
    return mac;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string directory = argc > 1 ? argv[1] : lumo::kIeeeRegistryDirectory;

    // uordblks is glibc's count of heap bytes in use. The change across load() approximates what
    // the registry keeps, along with anything else allocated meanwhile.
    const std::size_t heapBefore = mallinfo2().uordblks;
    const auto loadStart = Clock::now();
    const lumo::VendorRegistry registry = lumo::VendorRegistry::load(directory);
    const double loadMs = millisecondsSince(loadStart);
    const double heapMiB = static_cast<double>(mallinfo2().uordblks - heapBefore) / (1 << 20);
    // An empty registry counts as missing data, and its load time is not printed.
    if (registry.empty()) {
        std::fprintf(stderr, "no registry in %s (is ieee-data installed?)\n", directory.c_str());
        return 1;
    }

    std::vector<std::string> macs;
    for (unsigned n = 0; n < 100000; ++n) {
        macs.push_back(macOf(n));
    }
    std::size_t known = 0;
    const auto lookupStart = Clock::now();
    // Ten rounds over 100,000 MACs make one million lookups. known adds up across rounds, so it is
    // divided by 10 when printed.
    for (int round = 0; round < 10; ++round) {
        for (const std::string& mac : macs) {
            known += registry.lookup(mac).kind == lumo::MacVendor::Kind::Organisation;
        }
    }
    // Milliseconds times 1e6 gives nanoseconds, divided by the lookup count.
    const double lookupNs = millisecondsSince(lookupStart) * 1e6 / (10.0 * static_cast<double>(macs.size()));

    std::vector<lumo::Device> devices;
    for (unsigned n = 0; n < 10000; ++n) {
        // Every third remark mixes a comma, quotes and non-ASCII text, and the others start with
        // "=", so the export handles such text inside the timed part.
        devices.push_back({"10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256), macs[n],
                           n % 3 == 0 ? "打印机, \"lobby\"" : "=1+" + std::to_string(n), n % 2 == 0});
    }
    const auto exportStart = Clock::now();
    // The vendor column looks up each device again, so the export time includes 10,000 lookups.
    const std::string csv = lumo::devicesCsv(
        devices, [&](const lumo::Device& device) { return lumo::vendorCsvText(registry.lookup(device.MAC)); },
        [](const lumo::Device& device) { return "host-" + device.IP + ".example.test"; });
    const double exportMs = millisecondsSince(exportStart);

    std::printf("registry load %.1f ms, %.1f MiB on the heap\n", loadMs, heapMiB);
    std::printf("lookup %.0f ns (%zu of %zu known)\n", lookupNs, known / 10, macs.size());
    std::printf("export of %zu devices %.1f ms, %zu bytes\n", devices.size(), exportMs, csv.size());
    return 0;
}
