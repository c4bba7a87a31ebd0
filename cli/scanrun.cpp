#include "cli/scanrun.h"

#include "discovery/interfaces.h"
#include "scan/scansession.h"
#include "store/remarkfile.h"

namespace lumo {

ScanResult runScan(const ScanRun& run, const ScanStageReport& report) {
    ScanResult result;
    const RemarkMap remarks = loadRemarks();
    std::optional<History> history;
    if (run.keepHistory) {
        history.emplace();
        if (!history->isOn()) {
            result.historyOff = history->offReason();
        }
    }
    ScanReports reports;
    reports.progress = [&](const scanProgress& record) {
        if (record.Status == ScanStatus::Probed) {
            report(ScanStage::Probing, record.Current);
        }
    };
    reports.listed = [&](const ScanListed& listed) {
        result.outcome = listed.outcome;
        result.probesSent = listed.probesSent;
        result.started = listed.started;
        if (listed.outcome == ScanStatus::Listed && run.lookUpNames) {
            result.names.emplace();
            if (!result.devices.empty()) {
                report(ScanStage::Names, 0);
            }
        }
    };
    reports.recorded = [&](const RecordedScan& recorded) { result.history = recorded.devices; };
    reports.namesEnded = [&](const NamesByDevice& found) { result.names = found; };
    const auto start = std::chrono::steady_clock::now();
    ScanSession session({run.label, run.prefix, interfaceOfLabel(run.label), run.lookUpNames}, remarks,
                        result.devices, history ? &*history : nullptr, std::move(reports));
    session.wait();
    result.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return result;
}

}  // namespace lumo
