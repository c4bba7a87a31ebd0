// A press of the scan button: the scanning layout, the sweep in the background, and the relay of
// its progress to the UI thread.
#pragma once

#include <functional>

#include "app/windowstate.h"
#include "discovery/sweep.h"

namespace lumo {

void onScanTapped(WindowState& state);

// Records a scan that ended with its list in the history, on the scan's thread, and hands what the
// history says of its devices to the window.
void recordScan(WindowState& state, QMainWindow* window, const ScanRecord& scan);

// Receives until the channel is closed and drained, handing each record on without waiting.
void relayProgress(ProgressChannel& progressChan, const std::function<void(const scanProgress&)>& handOver);

// On the UI thread: the status record shows the table or the failure; the others change nothing.
void applyProgress(WindowState& state, const scanProgress& record);

}  // namespace lumo
