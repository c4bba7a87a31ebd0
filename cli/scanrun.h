// One scan as lumo-scan runs it: the scan session, waited for, with what it reported.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "discovery/device.h"
#include "history/history.h"
#include "identity/names.h"

namespace lumo {

struct ScanRun {
    std::string label;   // "eth0 (198.51.100.1)"
    std::string prefix;  // "198.51.100."
    bool lookUpNames = true;
    HistoryUse history = HistoryUse::IfPresent;
};

enum class ScanStage { Probing, Names };

// Told of each probe that ends (probed counts 1 … 254) and of the names pass starting, on any thread.
using ScanStageReport = std::function<void(ScanStage stage, int probed)>;

struct ScanResult {
    ScanStatus outcome = ScanStatus::ArpFailed;  // Listed, or the ARP table could not be read
    bool probesSent = false;
    std::chrono::system_clock::time_point started;
    std::chrono::milliseconds duration{0};  // from the sweep's start to the names pass's end
    std::vector<Device> devices;
    std::optional<NamesByDevice> names;  // none when names were not looked up
    std::optional<ScanHistory> history;  // none without a history, or when it was not recorded
    std::string historyOff;              // why the history asked for is off; empty when it is on
    bool historyReadOnly = false;        // it is a newer lumo's: read, and the scan not recorded
};

// Whether use has the working directory's history opened: IfPresent only when something stands at
// its name.
bool keepsHistory(HistoryUse use);

// The remarks come from the working directory's remark file, which is only read; the history is
// the working directory's too, when run.history asks for it.
ScanResult runScan(const ScanRun& run, const ScanStageReport& report);

}  // namespace lumo
