// One scan from the sweep to the names, the same for every front end: the sweep and the relay of
// its progress, the completion step, the history's record, the names pass and the record of its
// names. Each step is reported through callbacks; front ends only turn them into what they show.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device.h"
#include "discovery/sweep.h"
#include "history/history.h"
#include "identity/names.h"
#include "identity/vendors.h"
#include "scan/scanseams.h"
#include "scan/watchevents.h"
#include "store/remarkmap.h"

namespace lumo {

struct ScanRequest {
    std::string label;      // "eth0 (198.51.100.1)": kept with the scan; names are asked from its address
    std::string prefix;     // "198.51.100.": what the sweep probes
    std::string ifaceName;  // handed to the ARP reader
    bool lookUpNames = true;
    std::chrono::seconds grace = kDefaultGrace;  // how long a device is absent before it is gone
    std::function<MacVendor(const std::string& mac)> vendorOf{};  // the events' makers; empty: none
    // The network a watch of this scan's prefix watches (its history id); 0: none. The news then
    // says how that network stood in the scan, whichever network the scan was.
    std::int64_t watchedNetwork = 0;
};

// How the completion step ended.
struct ScanListed {
    ScanStatus outcome = ScanStatus::ArpFailed;  // Listed or ArpFailed
    bool probesSent = false;
    std::size_t answers = 0;  // addresses that answered the sweep
    HistoryClock::time_point started;
};

// What a recorded scan tells a watch: the events of its network as the history keeps them, each
// with its maker and name, and how its network was chosen.
struct ScanNews {
    std::vector<WatchEvent> events;
    std::int64_t networkId = 0;    // the network the scan was recorded in
    std::int64_t lastEventId = 0;  // the last event kept of any network, once the scan's were
    std::string gatewayIp;         // the scan's, empty when the interface has no default route
    std::string gatewayMac;        // the MAC the gateway answered from; empty when not listed
    // The request's watchedNetwork as the scan found it: its gateway's MAC as it last knew it, and
    // its known devices and how many of them the scan listed.
    std::string watchedGatewayMac;
    NetworkVouch watched;
};

// Each is called on one of the session's threads, in this order, and may be left empty.
struct ScanReports {
    // Every record of the scan's progress channel in the order sent, the status record last.
    std::function<void(const scanProgress& record)> progress;
    // The completion step has ended; with Listed the device list is filled.
    std::function<void(const ScanListed& listed)> listed;
    // What the history says of the listed devices on the scanned network (the others are neither
    // recorded nor named), once the scan is recorded in it.
    std::function<void(const RecordedScan& recorded)> recorded;
    // One thing a source said of one device (its MAC as the device list printed it), as it arrives.
    std::function<void(const IdentityRecord& record)> named;
    // The names pass has ended (by itself, at its limit, or stopped early): all that it heard.
    std::function<void(const IdentityByDevice& found)> namesEnded;
    // What changed on the scan's network, last (after namesEnded, or after recorded when no names
    // pass runs), only when the scan was recorded with network state. The events carry the names
    // the pass found, and are named so in the history too.
    std::function<void(const ScanNews& news)> events;
    // The session has nothing more to report: every time, whatever it reported before.
    std::function<void()> ended;
};

class ScanSession {
public:
    // Starts the scan at once. remarks and devices belong to the caller and must outlive the
    // session: the completion step reads the one and fills the other (empty before) on the
    // session's thread; after the status record the caller may change a device's Remark, which the
    // session never reads again. history may be null: nothing is recorded then.
    ScanSession(ScanRequest request, const RemarkMap& remarks, std::vector<Device>& devices, History* history,
                ScanReports reports, ScanSeams seams = {});
    // Ends a names pass that still runs, and waits for the session's threads: a sweep under way
    // finishes first.
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Waits until every step has ended and been reported.
    void wait();
    // True once every step has ended and been reported.
    bool ended() const { return m_ended; }

private:
    void run();
    // Records the scan and steps its network: the news, or nullopt without network state.
    std::optional<ScanNews> record(const ScanListed& listed, const std::vector<Device>& seen);
    IdentityByDevice lookUpNames(const std::vector<Device>& devices);
    // Names each event's device, logs it, and reports them all.
    void reportEvents(std::optional<ScanNews>& news, const IdentityByDevice& found);

    const ScanRequest m_request;
    const RemarkMap& m_remarks;
    std::vector<Device>& m_devices;
    History* const m_history;
    const ScanReports m_reports;
    const ScanSeams m_seams;
    ProgressChannel m_channel;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_relayDrained = false;
    std::atomic<bool> m_ended{false};
    std::thread m_relay;  // the channel's only reader
    std::thread m_sweep;  // every step but the relay, in order
};

// Receives until the channel is closed and drained, handing each record on without waiting.
void relayProgress(ProgressChannel& progressChan, const std::function<void(const scanProgress&)>& handOver);

}  // namespace lumo
