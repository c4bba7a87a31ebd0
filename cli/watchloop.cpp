#include "cli/watchloop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/duration.h"
#include "cli/eventoutput.h"
#include "cli/messages.h"
#include "cli/notices.h"
#include "cli/outputfile.h"
#include "cli/prometheuslisting.h"
#include "discovery/address.h"
#include "discovery/devicelist.h"
#include "discovery/gateway.h"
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
    WatchScanEnd end;
    // What a listing of the scan is made of, for the formats that list every scan.
    HistoryClock::time_point started;
    std::vector<Device> devices;
    NamesByDevice names;
    ScanHistory history;
    std::atomic<bool> listed{false};
};

// Ends the process now, as a closed window does: the sweep has recorded nothing yet.
[[noreturn]] void endNow() {
    killRunningChildren();
    std::fflush(stdout);
    std::_Exit(0);
}

// Ends a scan under way: its children are killed at once, the hooks' runs reaped, and the session
// destroyed once its sweep is over (its destruction ends the names pass). Events it recorded are
// told at the next start: where this one told up to is kept.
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

// Runs one scan to its end; false when a signal stopped it.
bool scanOnce(ScanRequest request, History& history, StopSignals& stop, EventHooks* hooks, WatchScan& scan) {
    const RemarkMap remarks = loadRemarks();
    std::vector<Device> devices;
    ScanReports reports;
    reports.listed = [&scan](const ScanListed& listed) {
        std::lock_guard lock(scan.mutex);
        scan.started = listed.started;
        scan.end.listed = listed.outcome == ScanStatus::Listed;
        scan.end.probesSent = listed.probesSent;
        scan.listed = true;
    };
    reports.recorded = [&scan](const RecordedScan& recorded) {
        std::lock_guard lock(scan.mutex);
        scan.history = recorded.devices;
    };
    reports.namesEnded = [&scan](const IdentityByDevice& found) {
        std::lock_guard lock(scan.mutex);
        scan.names = namesByDevice(found);
    };
    reports.events = [&scan](const ScanNews& news) {
        std::lock_guard lock(scan.mutex);
        scan.end.news = news;
    };
    auto session =
        std::make_unique<ScanSession>(std::move(request), remarks, devices, &history, std::move(reports));
    while (!session->ended()) {
        if (stop.waitUntil(Clock::now() + kScanCheck)) {
            stopScan(session, scan, hooks);
            return false;
        }
    }
    session.reset();
    std::lock_guard lock(scan.mutex);
    scan.devices = std::move(devices);
    return true;
}

// Tells on standard error what went wrong in a scan; the lack of probes once.
void tellAbout(const WatchScan& scan, bool& unprobedTold) {
    if (scan.listed && !scan.end.listed) {
        tellOnStandardError(say(Message::ArpFailed));
    }
    if (scan.end.listed && !scan.end.probesSent && !unprobedTold) {
        tellOnStandardError(unprobedMessage());
        unprobedTold = true;
    }
}

// How many devices the scan found new; none when it was not recorded, so that it made no events.
std::optional<std::size_t> newDeviceEvents(const WatchScan& scan) {
    if (!scan.end.news) {
        return std::nullopt;
    }
    const std::vector<WatchEvent>& events = scan.end.news->events;
    const auto isNew = [](const WatchEvent& event) { return event.kind == WatchEventKind::New; };
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), isNew));
}

// The scan as the textfile collector reads it, on standard output or in the output file whole;
// false when it could not be written. A watch that did not scan (the interface lacks its
// address) says only that it is paused.
bool writeMetrics(const WatchCommand& command, const WatchScan& scan, bool paused) {
    std::string text;
    if (scan.end.listed) {
        const ScanListing listing{
            interfaceOfLabel(command.label),
            addressOfLabel(command.label),
            command.prefix,
            scan.started,
            std::chrono::duration_cast<std::chrono::milliseconds>(HistoryClock::now() - scan.started),
            scan.devices,
            [&command](const Device& device) {
                return command.vendorOf ? vendorCsvText(command.vendorOf(device.MAC)) : std::string();
            },
            scan.names,
            scan.history};
        text = listingPrometheus(listing, newDeviceEvents(scan));
    }
    text += watchPausedMetric(prefixNetwork(command.prefix), paused);
    // A file left as it was is tried again at the next scan; only standard output ends the watch.
    return writeListing(command.outputPath, text) || !command.outputPath.empty();
}

}  // namespace

int runWatch(const WatchCommand& command, History& history, EventHooks* hooks, StopSignals& stop) {
    WatchTarget target;
    target.label = command.label;
    target.prefix = command.prefix;
    target.interval = command.interval;
    target.grace = command.grace;
    target.lookUpNames = command.lookUpNames;
    target.keptAs = command.watchId;
    target.toldUpTo = history.lastEventId();  // what was kept before it began is no news of its
    target.vendorOf = command.vendorOf;
    WatchWorld world;
    world.defaultGateway = defaultGatewayOf;
    WatchPolicy policy(std::move(target), std::move(world));

    const std::string network = prefixNetwork(command.prefix);
    tellOnStandardError(
        say(Message::Watching, {network, interfaceOfLabel(command.label), durationText(command.interval)}));
    logInfo("watch", {{"network", network}, {"every", durationText(command.interval)}});
    int status = writeStandardOutput(eventHeader(command.format)) ? 0 : 1;
    bool unprobedTold = false;
    while (status == 0 && !stop.waitUntil(Clock::now() + policy.untilDue())) {
        WatchDue due = policy.due();
        std::vector<WatchEvent> told = std::move(due.tell);
        WatchScan scan;
        if (due.scan) {
            if (!scanOnce(policy.request(), history, stop, hooks, scan)) {
                break;
            }
            tellAbout(scan, unprobedTold);
            const std::vector<WatchEvent> more = policy.scanned(scan.end, history);
            told.insert(told.end(), more.begin(), more.end());
        }
        std::string text;
        for (const WatchEvent& event : told) {
            text += eventLine(command.format, event);
        }
        const bool metricsWritten = command.format != OutputFormat::Prometheus ||
                                    (due.scan && !scan.end.listed) ||
                                    writeMetrics(command, scan, policy.paused());
        if (!metricsWritten || !writeStandardOutput(text)) {
            status = 1;
            break;
        }
        if (hooks != nullptr) {
            hooks->run(told);
        }
        policy.told(history);  // after the lines are out: a crash before tells them again, never not
    }
    if (status != 0) {
        tellOnStandardError(say(Message::StandardOutputFailed, {std::strerror(errno)}));
    }
    if (hooks != nullptr) {
        hooks->stop();
    }
    logInfo("watch ended");
    return status;
}

}  // namespace lumo
