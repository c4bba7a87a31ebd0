// The names of the devices in the window: kept as they arrive, shown in batches.
#pragma once

#include <string>

#include "app/windowstate.h"

namespace lumo {

// On the UI thread: keeps a name found for device; the table shows it with the next batch.
void keepName(WindowState& state, const MacAtIp& device, NameSource source, const std::string& name);

// What is known of device's names; empty names when none.
const DeviceNames& namesOf(const WindowState& state, const Device& device);

}  // namespace lumo
