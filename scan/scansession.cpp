/*
 * Runs one scan on two threads: one sweeps the prefix and does all the work that follows, and the
 * other relays progress records from the channel to the progress report. After the sweep, run
 * waits until the relay has drained, then reports the listing. When the outcome is Listed, it
 * records the devices of the scanned prefix in the history, looks up names if the request asks for
 * them, and reports the watch events with names and vendors added. m_mutex and m_changed carry
 * three things between threads: the relay's drained flag, the end of the names pass and the
 * destructor's stop request.
 */
#include "scan/scansession.h"

#include "discovery/address.h"
#include "discovery/devicelist.h"
#include "discovery/interfaces.h"
#include "logging/logger.h"

#include <map>

namespace lumo {
namespace {}  // namespace

ScanSession::ScanSession(ScanRequest request, const RemarkMap& remarks, std::vector<Device>& devices,
                         History* history, ScanReports reports, ScanSeams seams)
    : m_request(std::move(request)),
      m_remarks(remarks),
      m_devices(devices),
      m_history(history),
      m_reports(std::move(reports)),
      m_seams(std::move(seams)) {
    // The relay runs until receive yields nothing; setting m_relayDrained under the mutex is what
    // lets run continue past its wait.
    m_relay = std::thread([this] {
        relayProgress(m_channel, [this](const scanProgress& record) {
            if (m_reports.progress) {
                m_reports.progress(record);
            }
        });
        std::lock_guard lock(m_mutex);
        m_relayDrained = true;
        m_changed.notify_all();
    });
    // The ended report runs on this sweep thread, before m_ended is set.
    m_sweep = std::thread([this] {
        run();
        if (m_reports.ended) {
            m_reports.ended();
        }
        m_ended = true;
    });
}

// Setting m_stopping under the mutex ends a names-pass wait in lookUpNames at once; both threads
// are then joined.
ScanSession::~ScanSession() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    wait();
}

// The joinable checks make a second call do nothing, such as the destructor's call after an
// explicit wait.
void ScanSession::wait() {
    for (std::thread* task : {&m_sweep, &m_relay}) {
        if (task->joinable()) {
            task->join();
        }
    }
}

void ScanSession::run() {
    ScanListed listed;
    listed.started = HistoryClock::now();
    // done is handed to the sweep; onScanDone fills m_devices and gives the outcome. If done is
    // never called, listed keeps the values it was built with.
    m_seams.sweep(m_request.prefix, m_channel, [&](const IpSet& onlineIps, bool probesSent) {
        listed.outcome =
            onScanDone(onlineIps, probesSent, m_request.ifaceName, m_channel, m_remarks, m_devices);
        listed.probesSent = probesSent;
        listed.answers = onlineIps.size();
    });
    m_channel.close();  // done closes it; a sweep that never called done must not hold the relay
    {
        // Every progress record is reported before what follows.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_relayDrained; });
    }
    if (m_reports.listed) {
        m_reports.listed(listed);
    }
    // Only a Listed outcome goes on to the history, the names and the events.
    if (listed.outcome != ScanStatus::Listed) {
        return;
    }

    // From the status record on, the front end may edit a remark in the list: only what it never
    // changes is read, once. The ARP table lists every interface's neighbours; the history and the
    // names keep to the network scanned.
    std::vector<Device> seen;
    seen.reserve(m_devices.size());
    for (const Device& device : m_devices) {
        if (isOnPrefix(device.IP, m_request.prefix)) {
            // Only IP, MAC and Online are carried over; the third field is left empty.
            seen.push_back({device.IP, device.MAC, {}, device.Online});
        }
    }
    std::optional<ScanNews> news;  // set once the network state is kept
    if (m_history != nullptr) {
        news = record(listed, seen);
    }
    // Without a names lookup the events are still reported, just without names.
    if (!m_request.lookUpNames || !m_seams.lookUpNames) {
        reportEvents(news, {});
        return;
    }
    const IdentityByDevice found = lookUpNames(seen);
    if (m_history != nullptr && !found.empty()) {
        m_history->recordNames(allRecords(found));
    }
    if (m_reports.namesEnded) {
        m_reports.namesEnded(found);
    }
    reportEvents(news, found);
}

std::optional<ScanNews> ScanSession::record(const ScanListed& listed, const std::vector<Device>& seen) {
    NetworkScan networkScan{listed.started, m_request.prefix, {}, {}, seen};
    // The default route of the interface scanned: the label names it, whichever was picked (the
    // ARP reader's interface is the first one's).
    const std::string scanned = interfaceOfLabel(m_request.label);
    // With no findGateway, the gateway is left empty.
    networkScan.gatewayIp = m_seams.findGateway
                                ? m_seams.findGateway(scanned.empty() ? m_request.ifaceName : scanned)
                                : std::string();
    for (const Device& device : seen) {
        if (device.IP == networkScan.gatewayIp) {
            // The first seen device at the gateway's IP supplies its MAC in the history's form, or
            // empty when historyMacKey cannot form one.
            networkScan.gatewayMac = historyMacKey(device.MAC).value_or("");
            break;
        }
    }
    ScanNews news;
    news.gatewayIp = networkScan.gatewayIp;
    news.gatewayMac = networkScan.gatewayMac;
    ScanRecord scan{m_request.label,   m_request.prefix, listed.started,
                    listed.probesSent, listed.answers,   seen};
    // Captures news and networkScan by reference. When the history calls it with a network whose
    // id is the watched one, that network's gateway MAC and vouch go into news; an id of 0 never
    // matches.
    scan.networkStep = [&](std::vector<KnownNetwork>& networksOfPrefix, std::vector<WatchEvent>& events) {
        for (const KnownNetwork& network : networksOfPrefix) {
            if (network.id != 0 && network.id == m_request.watchedNetwork) {
                news.watchedGatewayMac = network.gatewayMac;
                news.watched = vouchOf(network, networkScan);
            }
        }
        return stepNetworks(networksOfPrefix, networkScan, m_request.grace, events);
    };
    std::optional<RecordedScan> recorded = m_history->record(scan);
    if (recorded && m_reports.recorded) {
        m_reports.recorded(*recorded);
    }
    // With no recorded scan or a network id of 0, the result is nullopt and reportEvents reports
    // nothing.
    if (!recorded || recorded->networkId == 0) {
        return std::nullopt;
    }
    news.networkId = recorded->networkId;
    news.lastEventId = recorded->lastEventId;
    news.events = std::move(recorded->events);
    return news;
}

void ScanSession::reportEvents(std::optional<ScanNews>& news, const IdentityByDevice& found) {
    if (!news) {
        return;
    }
    // Keyed by MAC and IP together, so an event gets a name only when one was found for the same
    // MAC at the same address; a device whose MAC has no history form gets none.
    std::map<MacAtIp, std::string> names;  // by the history's form of the MAC
    for (const auto& [device, namesOfDevice] : namesByDevice(found)) {
        if (const std::optional<std::string> key = historyMacKey(device.first)) {
            names.emplace(MacAtIp{*key, device.second}, namesOfDevice.first());
        }
    }
    bool named = false;
    for (WatchEvent& event : news->events) {
        // Every event gets a vendor field, empty when the request has no vendorOf.
        event.vendor = m_request.vendorOf ? vendorCsvText(m_request.vendorOf(event.mac)) : std::string();
        if (const auto name = names.find({event.mac, event.ip}); name != names.end()) {
            event.name = name->second;
            named = true;
        }
        logWatchEvent(event);
    }
    // Names are written back to the history only when at least one event received one.
    if (named) {
        m_history->nameEvents(news->events);
    }
    if (m_reports.events) {
        m_reports.events(*news);
    }
}

IdentityByDevice ScanSession::lookUpNames(const std::vector<Device>& devices) {
    IdentityByDevice found;
    if (devices.empty()) {
        return found;
    }
    // What is found for an address belongs to every device listed there.
    const DevicesByAddress byAddress = devicesByAddress(devices);
    NamesPassRequest request;
    request.ips = byAddress.ips;
    request.localAddress = addressOfLabel(m_request.label);
    // Set by onEnd, which may run on any thread, even before the handle is returned; reading and
    // writing it under m_mutex makes either order work.
    bool passEnded = false;
    std::shared_ptr<void> pass = m_seams.lookUpNames(
        std::move(request),
        [&](const std::string& ip, IdentitySource source, IdentityKind kind, const std::string& value) {
            // One timestamp serves as both the first-heard and last-heard time of the record.
            const auto heard = HistoryClock::now();
            const auto [first, last] = byAddress.macsAt.equal_range(ip);
            for (auto at = first; at != last; ++at) {
                // Where what the pass heard becomes a device's record.
                const IdentityRecord record{at->second, ip, source, kind, value, heard, heard};
                {
                    // found is guarded because reports arrive on the pass's thread.
                    std::lock_guard lock(m_mutex);
                    keepRecord(found[{record.mac, record.ip}], record);
                }
                if (m_reports.named) {
                    m_reports.named(record);
                }
            }
        },
        [&] {
            std::lock_guard lock(m_mutex);
            passEnded = true;
            m_changed.notify_all();
        });
    {
        std::unique_lock lock(m_mutex);
        // The wait ends when the pass calls onEnd or when the destructor sets m_stopping.
        m_changed.wait(lock, [&] { return passEnded || m_stopping; });
    }
    pass.reset();  // ends a pass that still runs; it reports nothing after this
    // Held while found is returned, so it is copied out under the same lock that the reports take.
    std::lock_guard lock(m_mutex);
    return found;
}

// Returns once receive gives nothing; run closes the channel after the sweep, so this loop ends
// even if done never closed it.
void relayProgress(ProgressChannel& progressChan, const std::function<void(const scanProgress&)>& handOver) {
    while (const std::optional<scanProgress> record = progressChan.receive()) {
        handOver(*record);
    }
}

}  // namespace lumo
