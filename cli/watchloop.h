// lumo-scan --watch: a scan per interval, each counted from the last one's start; what the watch
// tells written on standard output and handed to the hooks, until a stop signal.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "cli/eventhooks.h"
#include "cli/options.h"
#include "cli/stopsignals.h"
#include "history/history.h"
#include "identity/vendors.h"
#include "scan/watchpolicy.h"

namespace lumo {

// lumo-scan --watch as the command line asked for it.
struct WatchCommand {
    std::string label;   // "eth0 (198.51.100.1)"
    std::string prefix;  // "198.51.100."
    bool lookUpNames = true;
    std::chrono::seconds interval = kDefaultWatchInterval;
    std::chrono::seconds grace = kDefaultGrace;
    OutputFormat format = OutputFormat::Json;
    std::string outputPath;  // -f prometheus: each scan's metrics replace this file; empty: stdout
    std::string watchId;     // --watch-id: where its next start picks up is kept under it
    std::function<MacVendor(const std::string& mac)> vendorOf;
};

// Watches until stop has a signal, then within a second ends the scan under way, kills and reaps
// the children and the hooks' runs, drops the runs still queued and returns 0; 1 when standard
// output could not be written. history is on and writable; hooks may be null. stop was made
// before any thread was started, so that only the waits here take its signals.
int runWatch(const WatchCommand& command, History& history, EventHooks* hooks, StopSignals& stop);

}  // namespace lumo
