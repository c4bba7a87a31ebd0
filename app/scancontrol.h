// A press of the scan button: the scanning layout, and the scan session whose reports the UI
// thread turns into the table, its names and what the history says.
#pragma once

#include "app/windowstate.h"

namespace lumo {

void onScanTapped(WindowState& state);

// On the UI thread: the status record shows the table or the failure; the others change nothing.
void applyProgress(WindowState& state, const scanProgress& record);

}  // namespace lumo
