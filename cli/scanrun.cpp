/*
 * Runs one scan synchronously for the command line. It loads the remarks, opens the history when
 * asked, and starts a ScanSession whose report callbacks fill a ScanResult. It then waits for the
 * session to end, measures the run and drops the devices that are off the scanned prefix.
 */
#include "cli/scanrun.h"

#include <filesystem>

#include "discovery/address.h"
#include "discovery/interfaces.h"
#include "scan/scansession.h"
#include "store/remarkfile.h"

namespace lumo {

// Always and Never decide directly. IfPresent uses symlink_status, which does not follow links,
// and the error_code keeps it from throwing. Any result other than not_found, including a failed
// lookup, counts as present.
bool keepsHistory(HistoryUse use) {
    if (use != HistoryUse::IfPresent) {
        return use == HistoryUse::Always;
    }
    // Anything at the name counts, a link too: the history then says why it cannot be used.
    std::error_code failed;
    return std::filesystem::symlink_status(kHistoryFileName, failed).type() !=
           std::filesystem::file_type::not_found;
}

ScanResult runScan(const ScanRun& run, const ScanStageReport& report) {
    ScanResult result;
    const RemarkMap remarks = loadRemarks();
    std::optional<History> history;
    if (keepsHistory(run.history)) {
        history.emplace();
        // The history is still handed to the session; historyOff only carries why it is off.
        if (!history->isOn()) {
            result.historyOff = history->offReason();
        }
        result.historyReadOnly = history->isOn() && history->isReadOnly();
    }
    ScanReports reports;
    // Only Probed records are passed on, as the count of probes done so far.
    reports.progress = [&](const scanProgress& record) {
        if (record.Status == ScanStatus::Probed) {
            report(ScanStage::Probing, record.Current);
        }
    };
    reports.listed = [&](const ScanListed& listed) {
        result.outcome = listed.outcome;
        result.probesSent = listed.probesSent;
        result.started = listed.started;
        // An empty names map is set as soon as the listing succeeds with names wanted. A names
        // pass that reports nothing then still leaves a map rather than none.
        if (listed.outcome == ScanStatus::Listed && run.lookUpNames) {
            result.names.emplace();
            if (!result.devices.empty()) {
                report(ScanStage::Names, 0);
            }
        }
    };
    reports.recorded = [&](const RecordedScan& recorded) { result.history = recorded.devices; };
    reports.namesEnded = [&](const IdentityByDevice& found) { result.names = namesByDevice(found); };
    // A steady clock keeps the duration free of wall-clock changes.
    const auto start = std::chrono::steady_clock::now();
    ScanSession session({run.label, run.prefix, interfaceOfLabel(run.label), run.lookUpNames}, remarks,
                        result.devices, history ? &*history : nullptr, std::move(reports));
    // The callbacks capture result and run by reference, so the session has to be finished before
    // this function returns.
    session.wait();
    result.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The ARP table lists every interface's neighbours: lumo-scan lists the network it scanned.
    std::erase_if(result.devices, [&](const Device& device) { return !isOnPrefix(device.IP, run.prefix); });
    return result;
}

}  // namespace lumo
