/*
 * Renders a scan as the Prometheus text format. Each metric family gets a HELP line and a gauge
 * TYPE line from family, then series lines from series, where every label value is quoted by
 * prometheusLabelValue. listingPrometheus writes per-device series only for devices on the scanned
 * prefix, deduplicated by IP and MAC, followed by per-network totals. newDevicesOf supplies the
 * new-device count from the history marks, and watchPausedMetric gives the watch its own gauge.
 */
#include "cli/prometheuslisting.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "discovery/address.h"
#include "text/utf8.h"

namespace lumo {
namespace {

// This covers the C0 range, DEL and the C1 range; a tab (0x09) counts as one, so it becomes
// U+FFFD, while a line feed is escaped earlier.
bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

struct Label {
    const char* name;
    std::string value;
};

std::string series(const char* metric, const std::vector<Label>& labels, const std::string& value) {
    std::string line = metric;
    line += '{';
    for (const Label& label : labels) {
        // A comma goes before every label but the first, found by address. For example, metric m
        // with labels a="x" and b="y" and value 1 gives m{a="x",b="y"} 1.
        if (&label != &labels.front()) {
            line += ',';
        }
        line += label.name;
        line += "=\"" + prometheusLabelValue(label.value) + '"';
    }
    return line + "} " + value + '\n';
}

std::string family(const char* metric, const char* help) {
    return std::string("# HELP ") + metric + ' ' + help + "\n# TYPE " + metric + " gauge\n";
}

std::string seconds(std::chrono::milliseconds duration) {
    char text[32];
    // Milliseconds become seconds with three decimals: 1234 ms gives "1.234".
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

}  // namespace

std::string prometheusLabelValue(const std::string& value) {
    std::string quoted;
    for (std::size_t at = 0; at < value.size();) {
        // Each step is one code point or one invalid sequence. Either way at advances by
        // step.length, so an invalid run of bytes is replaced by a single U+FFFD.
        const Utf8Step step = decodeUtf8(value, at);
        if (step.codePoint == '\\' || step.codePoint == '"') {
            quoted += '\\';
            quoted += static_cast<char>(step.codePoint);
        } else if (step.codePoint == '\n') {
            quoted += "\\n";
        } else if (!step.valid || isControl(step.codePoint)) {
            appendUtf8(quoted, kReplacementCharacter);
        } else {
            // A valid, printable code point is copied as its original bytes, not re-encoded.
            quoted.append(value, at, step.length);
        }
        at += step.length;
    }
    return quoted;
}

std::optional<std::size_t> newDevicesOf(const ScanListing& listing) {
    if (!listing.history) {
        return std::nullopt;
    }
    // The set is keyed by MAC and IP, so a device the ARP table lists twice is counted once.
    std::set<std::pair<std::string, std::string>> counted;
    for (const Device& device : listing.devices) {
        const auto found = listing.history->find({device.MAC, device.IP});
        // A device counts only when it is on the prefix, is found in the history and is marked new
        // there.
        if (isOnPrefix(device.IP, listing.prefix) && found != listing.history->end() && found->second.isNew) {
            counted.insert({device.MAC, device.IP});
        }
    }
    return counted.size();
}

std::string listingPrometheus(const ScanListing& listing, std::optional<std::size_t> newDevices) {
    const std::string network = prefixNetwork(listing.prefix);
    std::string up =
        family("lumo_device_up", "Whether the device answered the scan's probe; 0: only in the ARP table.");
    std::string info = family("lumo_device_info", "The device's name and vendor as labels; always 1.");
    std::set<std::pair<std::string, std::string>> listed;  // IP and MAC: a series each
    for (const Device& device : listing.devices) {
        // Devices off the network, and repeated IP and MAC pairs, are skipped. Because of this,
        // listed.size() is the lumo_devices value.
        if (!isOnPrefix(device.IP, listing.prefix) || !listed.insert({device.IP, device.MAC}).second) {
            continue;
        }
        std::string name;
        if (listing.names) {
            const auto found = listing.names->find({device.MAC, device.IP});
            // The name label is always written, and left empty when names were not looked up or
            // none was found.
            name = found != listing.names->end() ? found->second.first() : "";
        }
        up += series("lumo_device_up", {{"network", network}, {"ip", device.IP}, {"mac", device.MAC}},
                     device.Online ? "1" : "0");
        info += series("lumo_device_info",
                       {{"network", network},
                        {"ip", device.IP},
                        {"mac", device.MAC},
                        {"name", name},
                        {"vendor", listing.vendorOf ? listing.vendorOf(device) : ""}},
                       "1");
    }
    const std::vector<Label> ofNetwork = {{"network", network}};
    std::string news;
    // Without a count, the whole lumo_new_devices family is left out rather than written as 0.
    if (newDevices) {
        news = family("lumo_new_devices",
                      "Devices the history had never seen on this network before this scan.") +
               series("lumo_new_devices", ofNetwork, std::to_string(*newDevices));
    }
    return up + info + family("lumo_devices", "Devices the scan listed.") +
           series("lumo_devices", ofNetwork, std::to_string(listed.size())) + news +
           family("lumo_scan_duration_seconds", "How long the scan took, names included.") +
           series("lumo_scan_duration_seconds", ofNetwork, seconds(listing.duration));
}

std::string watchPausedMetric(const std::string& network, bool paused) {
    return family("lumo_watch_paused",
                  "1 while the watch is paused: its network is not behind the interface.") +
           series("lumo_watch_paused", {{"network", network}}, paused ? "1" : "0");
}

}  // namespace lumo
