// The names of the devices in the window: looked up after each scan, shown as they arrive.
#pragma once

#include <QString>

#include "app/windowstate.h"

namespace lumo {

// The real lookup: a names pass on a thread of its own.
std::shared_ptr<void> lookUpNamesOnTheNetwork(NamesPassRequest request, NameReport report,
                                              std::function<void()> onEnd);

// Starts the names pass over the devices of the scan that has just ended, ending one still running.
void startNamesPass(WindowState& state);

// Ends a names pass still running: a new scan has begun.
void stopNamesPass(WindowState& state);

// What is known of device's names; empty names when none.
const DeviceNames& namesOf(const WindowState& state, const Device& device);

// What the IP cell's tooltip says of device: its names, one line per source
// ("nas.example.test (DNS)"), then what the history knows ("New/新设备" or "First seen/首次发现 …",
// and "Was …/曾用地址 …" when the MAC had another address).
QString addressDescription(const WindowState& state, const Device& device);

}  // namespace lumo
