// What a watch does to the table: takes a new list in without moving the selection or copying,
// and brings a device's row to the user when a notice asks for it.
#pragma once

#include <string>
#include <vector>

#include "app/windowstate.h"

namespace lumo {

// devices become the table's list, with the remarks as they are now; the selected and the current
// cell stay on their device where it is still listed, and nothing is copied.
void swapInList(WindowState& state, const std::vector<Device>& devices);

// "Show/查看" on a notice: the window comes up with the device's row (its MAC in the history's
// form) selected, copying nothing, while the table shows the watched prefix.
void showDeviceRow(WindowState& state, const std::string& watchedPrefix, const MacAtIp& device);

}  // namespace lumo
