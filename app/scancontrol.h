// A press of the scan button: the scanning layout, and the scan session whose reports the UI
// thread turns into the table, its names and what the history says.
#pragma once

#include "app/windowstate.h"

namespace lumo {

// Above the table when a scan could send no probe.
inline constexpr const char* kUnprobedNotice =
    "Online status could not be checked: no probe could be sent (see \"Probes for ordinary users\" in the "
    "README)/无法检查在线状态：无法发送探测（见 README 的“Probes for ordinary users”一节）";

void onScanTapped(WindowState& state);

// On the UI thread: the status record shows the table or the failure; the others change nothing.
void applyProgress(WindowState& state, const scanProgress& record);

}  // namespace lumo
