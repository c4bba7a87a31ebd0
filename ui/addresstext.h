// What the IP cell's tooltip and accessible description say of a device.
#pragma once

#include <QString>

#include "history/history.h"
#include "identity/names.h"

namespace lumo {

// Its names, one line per source ("nas.example.test (DNS)", the name in a bidirectional isolate), then what
// the history knows of it when history is set: "New/新设备" or "First seen/首次发现 …", and "Was …/曾用地址
// …" when the MAC had another address before. A device whose ip is not on scannedPrefix (another
// interface's neighbour in the ARP table) is said to be outside the scanned network instead: it is
// neither named nor kept in the history.
QString addressDescription(const std::string& ip, const std::string& scannedPrefix, const DeviceNames& names,
                           const DeviceHistory* history);

}  // namespace lumo
