#include "cli/scanrun.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "discovery/devicelist.h"
#include "discovery/interfaces.h"
#include "discovery/sweep.h"
#include "identity/namespass.h"
#include "store/remarkfile.h"

namespace lumo {
namespace {

using FoundNames = std::map<std::pair<std::string, std::string>, DeviceNames>;

// Every name the pass finds, by MAC and address, once it has ended.
FoundNames lookUpNames(const std::vector<Device>& devices, const std::string& localAddress) {
    const DevicesByAddress byAddress = devicesByAddress(devices);
    NamesPassRequest request;
    request.ips = byAddress.ips;
    request.localAddress = localAddress;
    const auto limit = request.limit;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
    FoundNames found;
    NamesPass pass(
        std::move(request),
        [&](const std::string& ip, NameSource source, const std::string& name) {
            std::lock_guard lock(mutex);
            const auto [first, last] = byAddress.macsAt.equal_range(ip);
            for (auto at = first; at != last; ++at) {
                found[{at->second, ip}].of(source) = name;
            }
        },
        [&](const NamesPassSummary&) {
            std::lock_guard lock(mutex);
            ended = true;
            endedChanged.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        endedChanged.wait_for(lock, limit + std::chrono::seconds(1), [&] { return ended; });
    }
    return found;  // the pass, ended by now or cancelled here, reports nothing more
}

}  // namespace

ScanOutcome runScan(const ScanRun& run, const ScanStageReport& report) {
    ScanOutcome outcome;
    outcome.started = std::chrono::system_clock::now();
    const RemarkMap remarks = loadRemarks();

    ProgressChannel channel;
    std::thread relay([&] {
        while (const std::optional<scanProgress> record = channel.receive()) {
            if (record->IP != kStatusScanDone && record->IP != kStatusArpFailed) {
                report(ScanStage::Probing, record->Current);
            }
        }
    });
    std::size_t answers = 0;
    scanSubnet(run.prefix, channel, [&](const IpSet& online, bool probesSent) {
        outcome.probesSent = probesSent;
        answers = online.size();
        outcome.listed =
            onScanDone(online, probesSent, interfaceOfLabel(run.label), channel, remarks, outcome.devices);
    });
    relay.join();
    if (!outcome.listed) {
        return outcome;
    }

    std::optional<History> history;
    if (run.keepHistory) {
        history.emplace();
        if (std::optional<RecordedScan> recorded = history->record(
                {run.label, run.prefix, outcome.started, outcome.probesSent, answers, outcome.devices})) {
            outcome.history = std::move(recorded->devices);
        }
    }
    if (run.lookUpNames) {
        FoundNames found;
        if (!outcome.devices.empty()) {
            report(ScanStage::Names, 0);
            found = lookUpNames(outcome.devices, addressOfLabel(run.label));
        }
        if (history) {
            std::vector<NamedDevice> named;
            for (const auto& [key, names] : found) {
                named.push_back({key.first, key.second, names});
            }
            history->recordNames(named, HistoryClock::now());
        }
        outcome.names = std::move(found);
    }
    return outcome;
}

}  // namespace lumo
