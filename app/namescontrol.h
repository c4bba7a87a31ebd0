// The names of the devices in the window: kept as they arrive, shown in batches.
#pragma once

#include <string>

#include "app/windowstate.h"

namespace lumo {

// On the UI thread: keeps what a source said of a device; the table shows it with the next batch.
void keepName(WindowState& state, const IdentityRecord& record);

// What is known of device's names; empty names when none.
DeviceNames namesOf(const WindowState& state, const Device& device);

}  // namespace lumo
