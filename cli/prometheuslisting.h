// A finished scan in the text format that node_exporter's textfile collector reads, for Prometheus.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/scanlisting.h"

namespace lumo {

// Per device on the scanned network lumo_device_up (1 answered, 0 only in the ARP table) and
// lumo_device_info (name and vendor as labels, always 1); per network lumo_devices,
// lumo_new_devices (newDevices; left out when none, as without a history, where a 0 would read as
// nothing new) and lumo_scan_duration_seconds. Each series once, however often the ARP table lists
// a device; no timestamps, so the collector stamps each scrape.
std::string listingPrometheus(const ScanListing& listing, std::optional<std::size_t> newDevices);

// lumo-scan --watch's own gauge: lumo_watch_paused{network} 1 while paused, 0 while watching.
std::string watchPausedMetric(const std::string& network, bool paused);

// How many of the listing's devices the history found new in this scan; none without a history.
std::optional<std::size_t> newDevicesOf(const ScanListing& listing);

// A label value as the format quotes it: backslash, double quote and line feed escaped; invalid
// UTF-8 and the other control characters, which a parser or a terminal would trip on, as U+FFFD.
std::string prometheusLabelValue(const std::string& value);

}  // namespace lumo
