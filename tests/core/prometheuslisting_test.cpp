/*
 * Checks how a scan's listing is turned into Prometheus text exposition: the exact text for a
 * small network, the escaping of label values, a read-back through the Prometheus Python client's
 * parser, and how many devices count as new. listingOf gives every listing the same interface,
 * address, prefix, a 2345 ms duration and a vendor lookup that names one MAC, so each test only
 * adds devices, names or history. listingPrometheus takes the listing and an optional count of new
 * devices, and newDevicesOf derives that count from the listing's history.
 */
#include "cli/prometheuslisting.h"

#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/prometheusparser.h"

namespace lumo {
namespace {

// Every series, whether per device or per network, carries this network label.
constexpr const char* kNetwork = "198.51.100.0/24";

ScanListing listingOf(std::vector<Device> devices) {
    ScanListing listing;
    listing.interfaceName = "eth0";
    listing.address = "198.51.100.1";
    listing.prefix = "198.51.100.";
    // 2345 ms is printed as lumo_scan_duration_seconds 2.345.
    listing.duration = std::chrono::milliseconds(2345);
    listing.devices = std::move(devices);
    // Only 02:00:00:00:01:01 gets a vendor, "Acme". Every other device gets an empty vendor label.
    listing.vendorOf = [](const Device& device) { return device.MAC == "02:00:00:00:01:01" ? "Acme" : ""; };
    return listing;
}

TEST(PrometheusListing, EachDeviceOfTheNetworkIsOneSeriesOfEachMetric) {
    ScanListing listing =
        listingOf({{"198.51.100.9", "02:00:00:00:01:01", "", true},
                   {"198.51.100.12", "02:00:00:00:01:02", "", false},
                   {"198.51.100.12", "02:00:00:00:01:02", "", false},  // listed twice by arp
                   {"192.0.2.7", "02:00:00:00:02:01", "", true}});     // another interface's
    // Names are keyed by MAC and address, and the second DeviceNames field becomes the name label.
    // A device without an entry, such as .9, still gets name="".
    listing.names = {{{{"02:00:00:00:01:02", "198.51.100.12"}, DeviceNames{"", "nas.local", ""}}}};
    // The count of 1 passed here is printed as lumo_new_devices. Metrics come in the order up,
    // info, devices, new devices, duration, each with its own HELP and TYPE lines.
    EXPECT_EQ(
        listingPrometheus(listing, 1),
        "# HELP lumo_device_up Whether the device answered the scan's probe; 0: only in the ARP table.\n"
        "# TYPE lumo_device_up gauge\n"
        "lumo_device_up{network=\"198.51.100.0/24\",ip=\"198.51.100.9\",mac=\"02:00:00:00:01:01\"} 1\n"
        "lumo_device_up{network=\"198.51.100.0/24\",ip=\"198.51.100.12\",mac=\"02:00:00:00:01:02\"} 0\n"
        "# HELP lumo_device_info The device's name and vendor as labels; always 1.\n"
        "# TYPE lumo_device_info gauge\n"
        "lumo_device_info{network=\"198.51.100.0/"
        "24\",ip=\"198.51.100.9\",mac=\"02:00:00:00:01:01\",name=\"\","
        "vendor=\"Acme\"} 1\n"
        "lumo_device_info{network=\"198.51.100.0/24\",ip=\"198.51.100.12\",mac=\"02:00:00:00:01:02\","
        "name=\"nas.local\",vendor=\"\"} 1\n"
        "# HELP lumo_devices Devices the scan listed.\n"
        "# TYPE lumo_devices gauge\n"
        "lumo_devices{network=\"198.51.100.0/24\"} 2\n"
        "# HELP lumo_new_devices Devices the history had never seen on this network before this scan.\n"
        "# TYPE lumo_new_devices gauge\n"
        "lumo_new_devices{network=\"198.51.100.0/24\"} 1\n"
        "# HELP lumo_scan_duration_seconds How long the scan took, names included.\n"
        "# TYPE lumo_scan_duration_seconds gauge\n"
        "lumo_scan_duration_seconds{network=\"198.51.100.0/24\"} 2.345\n");
}

TEST(PrometheusListing, LabelValuesEscapeWhatTheFormatQuotes) {
    struct Case {
        std::string value;
        std::string quoted;
    };
    // Quote, backslash and line feed are escaped as the format requires, so the injection case
    // stays on one line. Carriage return, escape, DEL, the C1 control U+009B and an invalid byte
    // become U+FFFD, while other UTF-8 passes through.
    const Case cases[] = {
        {"printer", "printer"},
        {"打印机", "打印机"},
        {"a\"b", "a\\\"b"},
        {"C:\\share", "C:\\\\share"},
        {"a\\nb", "a\\\\nb"},  // a backslash and an n, not a line feed
        {"two\nlines", "two\\nlines"},
        {"x\"} 1\nfake_metric 1", "x\\\"} 1\\nfake_metric 1"},
        {"cr\r", "cr\uFFFD"},
        {"\x1b[2J", "\uFFFD[2J"},
        {"del\x7f", "del\uFFFD"},
        {"\xC2\x9B"
         "2J",
         "\uFFFD2J"},  // C1 CSI
        {"bad\xFF", "bad\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(prometheusLabelValue(c.value), c.quoted);
    }
}

// Names as hostile as the network can send, read back by Prometheus' own parser: every label as it
// was sent, each series once, no timestamp.
TEST(PrometheusListing, PrometheusOwnParserReadsBackEveryLabel) {
    const std::vector<std::string> names = {"x\"} 1\nfake_metric 1", "C:\\new\\", "打印机 \"lobby\"", ""};
    std::vector<Device> devices;
    NamesByDevice found;
    for (std::size_t at = 0; at < names.size(); ++at) {
        // Addresses run from .10 to .13 and MACs end in 00 to 03. Each device is pushed twice and
        // has answered only at even positions, so .10 and .12 are up.
        const std::string ip = "198.51.100." + std::to_string(10 + at);
        const std::string mac = "02:00:00:00:01:0" + std::to_string(at);
        devices.push_back({ip, mac, "", at % 2 == 0});
        devices.push_back({ip, mac, "", at % 2 == 0});
        found[{mac, ip}] = DeviceNames{names[at], "", ""};
    }
    ScanListing listing = listingOf(devices);
    listing.names = found;
    testing::TempDir dir;
    // Three new devices are passed in. A failure of the parser is reported in error rather than as
    // samples.
    const testing::ParsedExposition parsed = parsedByPrometheusClient(dir, listingPrometheus(listing, 3));
    ASSERT_EQ(parsed.error, "") << "scripts/install-deps.sh --test installs python3-prometheus-client";

    // The set of name and labels catches any series printed twice. The maps sort samples into
    // per-device names, per-device up values and the per-network rest.
    std::set<std::pair<std::string, std::map<std::string, std::string>>> series;
    std::map<std::string, double> ofNetwork;
    std::map<std::string, std::string> nameAt;
    std::map<std::string, double> upAt;
    for (const testing::ParsedSample& sample : parsed.samples) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(sample.type, "gauge");
        EXPECT_FALSE(sample.timestamped);
        EXPECT_TRUE(series.insert({sample.name, sample.labels}).second) << "a series repeated";
        EXPECT_EQ(sample.labels.at("network"), kNetwork);
        if (sample.name == "lumo_device_info") {
            nameAt[sample.labels.at("ip")] = sample.labels.at("name");
            EXPECT_EQ(sample.value, 1);
        } else if (sample.name == "lumo_device_up") {
            upAt[sample.labels.at("ip")] = sample.value;
        } else {
            ofNetwork[sample.name] = sample.value;
        }
    }
    for (std::size_t at = 0; at < names.size(); ++at) {
        const std::string ip = "198.51.100." + std::to_string(10 + at);
        EXPECT_EQ(nameAt[ip], names[at]);
        EXPECT_EQ(upAt[ip], at % 2 == 0 ? 1 : 0) << ip;
    }
    // The eight entries make four distinct devices; the new-device count is the 3 passed in, and
    // the duration is 2.345.
    EXPECT_EQ(ofNetwork,
              (std::map<std::string, double>{
                  {"lumo_devices", 4}, {"lumo_new_devices", 3}, {"lumo_scan_duration_seconds", 2.345}}));
}

// Without a history nobody knows what is new: a 0 would read as nothing new, so the metric is left
// out, while a history's 0 is said.
TEST(PrometheusListing, NewDevicesAreLeftOutWithoutAHistoryToTell) {
    const ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "", true}});
    struct Case {
        std::optional<std::size_t> newDevices;
        std::map<std::string, double> ofNetwork;
    };
    // nullopt leaves lumo_new_devices out entirely, while 0 and 1 are printed as given.
    const Case cases[] = {
        {std::nullopt, {{"lumo_devices", 1}, {"lumo_scan_duration_seconds", 2.345}}},
        {0, {{"lumo_devices", 1}, {"lumo_new_devices", 0}, {"lumo_scan_duration_seconds", 2.345}}},
        {1, {{"lumo_devices", 1}, {"lumo_new_devices", 1}, {"lumo_scan_duration_seconds", 2.345}}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newDevices ? std::to_string(*c.newDevices) : "no history");
        const std::string text = listingPrometheus(listing, c.newDevices);
        const testing::ParsedExposition parsed = parsedByPrometheusClient(dir, text);
        ASSERT_EQ(parsed.error, "");
        std::map<std::string, double> ofNetwork;
        for (const testing::ParsedSample& sample : parsed.samples) {
            // Samples without an ip label are the per-network metrics.
            if (sample.labels.count("ip") == 0) {
                ofNetwork[sample.name] = sample.value;
            }
        }
        EXPECT_EQ(ofNetwork, c.ofNetwork);
        EXPECT_EQ(text.find("lumo_new_devices") != std::string::npos, c.newDevices.has_value())
            << "no HELP or TYPE of a metric left out";
    }
}

TEST(PrometheusListing, NewDevicesAreTheHistorysOnTheNetworkCountedOnce) {
    ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "", true},
                                     {"198.51.100.9", "02:00:00:00:01:01", "", true},
                                     {"198.51.100.12", "02:00:00:00:01:02", "", false},
                                     {"198.51.100.13", "02:00:00:00:01:03", "", true},
                                     {"192.0.2.7", "02:00:00:00:02:01", "", true}});
    EXPECT_EQ(newDevicesOf(listing), std::nullopt) << "no history";
    // The history is keyed by MAC and address, like the names.
    listing.history = ScanHistory{{{"02:00:00:00:01:01", "198.51.100.9"}, DeviceHistory{true, {}, {}}},
                                  {{"02:00:00:00:01:02", "198.51.100.12"}, DeviceHistory{true, {}, {}}},
                                  {{"02:00:00:00:01:03", "198.51.100.13"}, DeviceHistory{false, {}, {}}},
                                  {{"02:00:00:00:02:01", "192.0.2.7"}, DeviceHistory{true, {}, {}}}};
    EXPECT_EQ(newDevicesOf(listing), 2u);
}

}  // namespace
}  // namespace lumo
