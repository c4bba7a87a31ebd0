#include "cli/watchloop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/duration.h"
#include "cli/eventoutput.h"
#include "cli/outputfile.h"
#include "cli/prometheuslisting.h"
#include "discovery/address.h"
#include "discovery/devicelist.h"
#include "discovery/gateway.h"
#include "discovery/interfaces.h"
#include "discovery/probehelper.h"
#include "logging/logger.h"
#include "process/childprocess.h"
#include "scan/scansession.h"
#include "store/remarkfile.h"

namespace lumo {
namespace {

using Clock = StopSignals::Clock;

// How often a scan under way is looked at; between scans nothing wakes before the next is due.
constexpr auto kScanCheck = std::chrono::milliseconds(50);
// What a stop leaves a scan in its sweep, whose probes cannot be called back, to end by itself.
constexpr auto kStopWithin = std::chrono::milliseconds(800);

// What one scan's reports leave, written on the session's threads.
struct WatchScan {
    std::mutex mutex;
    std::vector<WatchEvent> events;
    std::int64_t networkId = 0;
    // What a listing of the scan is made of, for the formats that list every scan.
    HistoryClock::time_point started;
    std::vector<Device> devices;
    NamesByDevice names;
    ScanHistory history;
    std::atomic<bool> listed{false};
    std::atomic<bool> arpFailed{false};
    std::atomic<bool> unprobed{false};
};

// The watch's state from one scan to the next.
struct WatchState {
    std::string gateway;         // the interface's when the watch began
    std::int64_t networkId = 0;  // the network of its first recorded scan
    std::string pausedBecause;   // empty while watching
    bool otherNetwork = false;   // paused by what the last scan found: only a scan can resume it
    bool unprobedTold = false;
};

// Ends the process now, as a closed window does: the sweep has recorded nothing yet.
[[noreturn]] void endNow() {
    killRunningChildren();
    std::fflush(stdout);
    std::_Exit(0);
}

// Ends a scan under way: its children are killed at once, the hooks' runs reaped, and the session
// destroyed once its sweep is over (its destruction ends the names pass).
void stopScan(std::unique_ptr<ScanSession>& session, const WatchScan& scan, EventHooks* hooks) {
    const auto deadline = Clock::now() + kStopWithin;
    killRunningChildren();
    if (hooks != nullptr) {
        hooks->stop();
    }
    while (!scan.listed && !session->ended() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!scan.listed && !session->ended()) {
        endNow();
    }
    killRunningChildren();  // an arp started meanwhile
    session.reset();
}

// The events of one scan; nullopt when a signal stopped it.
std::optional<std::vector<WatchEvent>> scanOnce(const WatchRun& run, History& history, StopSignals& stop,
                                                EventHooks* hooks, WatchScan& scan) {
    const RemarkMap remarks = loadRemarks();
    std::vector<Device> devices;
    ScanReports reports;
    reports.listed = [&scan](const ScanListed& listed) {
        scan.started = listed.started;
        scan.arpFailed = listed.outcome != ScanStatus::Listed;
        scan.unprobed = !listed.probesSent;
        scan.listed = true;
    };
    reports.recorded = [&scan](const RecordedScan& recorded) {
        std::lock_guard lock(scan.mutex);
        scan.networkId = recorded.networkId;
        scan.history = recorded.devices;
    };
    reports.namesEnded = [&scan](const NamesByDevice& found) {
        std::lock_guard lock(scan.mutex);
        scan.names = found;
    };
    reports.events = [&scan](const std::vector<WatchEvent>& events) {
        std::lock_guard lock(scan.mutex);
        scan.events = events;
    };
    ScanRequest request{run.label, run.prefix, interfaceOfLabel(run.label), run.lookUpNames};
    request.grace = run.grace;
    request.vendorOf = run.vendorOf;
    auto session =
        std::make_unique<ScanSession>(std::move(request), remarks, devices, &history, std::move(reports));
    while (!session->ended()) {
        if (stop.waitUntil(Clock::now() + kScanCheck)) {
            stopScan(session, scan, hooks);
            return std::nullopt;
        }
    }
    session.reset();
    std::lock_guard lock(scan.mutex);
    scan.devices = std::move(devices);
    return std::move(scan.events);
}

// Why the interface no longer stands for the watched network; empty while it does.
std::string changeOf(const WatchRun& run, const WatchState& state) {
    const Interfaces interfaces = getAllInterfaces();
    const std::string ifaceName = interfaceOfLabel(run.label);
    if (std::find(interfaces.names.begin(), interfaces.names.end(), run.label) == interfaces.names.end()) {
        return ifaceName + " no longer has the address " + addressOfLabel(run.label);
    }
    return defaultGatewayOf(ifaceName) != state.gateway ? "the gateway of " + ifaceName + " changed"
                                                        : std::string();
}

// Says once that the watch pauses, or goes on again; true while paused.
bool paused(WatchState& state, const std::string& why) {
    if (why != state.pausedBecause) {
        if (why.empty()) {
            std::fprintf(stderr, "lumo-scan: the watched network is back; watching again\n");
            logInfo("watch resumed");
        } else {
            std::fprintf(stderr, "lumo-scan: watch paused: %s\n", why.c_str());
            logInfo("watch paused", {{"err", why}});
        }
        state.pausedBecause = why;
    }
    return !why.empty();
}

// Tells on standard error what went wrong in a scan; true when its events belong to the watch.
bool tellAbout(const WatchScan& scan, WatchState& state) {
    if (scan.arpFailed) {
        std::fprintf(stderr, "lumo-scan: %s\n", kStatusArpFailed);
    }
    if (scan.unprobed && !state.unprobedTold) {
        std::fprintf(stderr, "lumo-scan: %s\n", unprobedNotice("lumo-scan").c_str());
        state.unprobedTold = true;
    }
    if (scan.networkId == 0) {
        return true;
    }
    if (state.networkId == 0) {
        state.networkId = scan.networkId;
    }
    state.otherNetwork = scan.networkId != state.networkId;
    return !paused(
        state, state.otherNetwork ? "another network is behind the same address and gateway" : std::string());
}

// How many devices the scan's events found new; none when the scan was not recorded, so that its
// events were never made.
std::optional<std::size_t> newDeviceEvents(const WatchScan& scan, const std::vector<WatchEvent>& events) {
    if (scan.networkId == 0) {
        return std::nullopt;
    }
    const auto isNew = [](const WatchEvent& event) { return event.kind == WatchEventKind::New; };
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), isNew));
}

// The scan as the textfile collector reads it, on standard output or in the output file whole;
// false when it could not be written.
bool writeMetrics(const WatchRun& run, const WatchScan& scan, std::optional<std::size_t> newDevices) {
    const ScanListing listing{
        interfaceOfLabel(run.label),
        addressOfLabel(run.label),
        run.prefix,
        scan.started,
        std::chrono::duration_cast<std::chrono::milliseconds>(HistoryClock::now() - scan.started),
        scan.devices,
        [&run](const Device& device) { return run.vendorOf ? run.vendorOf(device.MAC) : std::string(); },
        scan.names,
        scan.history};
    const std::string text = listingPrometheus(listing, newDevices);
    // A file left as it was is tried again at the next scan; only standard output ends the watch.
    return writeListing(run.outputPath, text) || !run.outputPath.empty();
}

}  // namespace

int runWatch(const WatchRun& run, History& history, EventHooks* hooks, StopSignals& stop) {
    WatchState state;
    state.gateway = defaultGatewayOf(interfaceOfLabel(run.label));
    std::fprintf(stderr, "lumo-scan: watching %s on %s every %s\n", prefixNetwork(run.prefix).c_str(),
                 interfaceOfLabel(run.label).c_str(), durationText(run.interval).c_str());
    logInfo("watch", {{"network", prefixNetwork(run.prefix)}, {"every", durationText(run.interval)}});
    int status = 0;
    if (!writeStandardOutput(eventHeader(run.format))) {
        status = 1;
    }
    for (auto nextStart = Clock::now(); status == 0 && !stop.waitUntil(nextStart);) {
        nextStart = Clock::now() + run.interval;
        const std::string change = changeOf(run, state);
        if ((!change.empty() || !state.otherNetwork) && paused(state, change)) {
            state.otherNetwork = false;
            continue;
        }
        WatchScan scan;
        const std::optional<std::vector<WatchEvent>> events = scanOnce(run, history, stop, hooks, scan);
        if (!events) {
            break;
        }
        if (!tellAbout(scan, state)) {
            continue;
        }
        std::string text;
        for (const WatchEvent& event : *events) {
            text += eventLine(run.format, event);
        }
        const bool metricsWritten = run.format != OutputFormat::Prometheus || scan.arpFailed ||
                                    writeMetrics(run, scan, newDeviceEvents(scan, *events));
        if (!metricsWritten || !writeStandardOutput(text)) {
            status = 1;
        } else if (hooks != nullptr) {
            hooks->run(*events);
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "lumo-scan: standard output: %s\n", std::strerror(errno));
    }
    if (hooks != nullptr) {
        hooks->stop();
    }
    logInfo("watch ended");
    return status;
}

}  // namespace lumo
