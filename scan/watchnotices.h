// What a watching window tells the user of a scan's events, as plain text.
#pragma once

#include <string>
#include <vector>

#include "identity/names.h"
#include "scan/watchevents.h"

namespace lumo {

struct WatchNotice {
    std::string summary;  // no network text: the event's kind, or a count
    std::string body;     // plain text, one device: name, IP, MAC, maker or "Locally administered"
    MacAtIp device;       // the row "Show/查看" selects, as the history keeps the MAC; empty for a count
};

// New devices, gone and back of devices the user asked about, the gateway, a pause, a resumption
// and events missed always; more than three new devices in one scan give one notice that counts
// them.
std::vector<WatchNotice> noticesOf(const std::vector<WatchEvent>& events);

}  // namespace lumo
