// The records that travel between discovery and the window.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace lumo {

struct Device {
    std::string IP;   // as the ARP table printed it
    std::string MAC;  // as printed, not normalised
    std::string Remark;
    bool Online = false;  // answered the last sweep
};

// One message on a scan's progress channel: a probed address, or the final status text.
struct scanProgress {
    std::string IP;
    int Current = 0;
    int Total = 0;
    bool Unprobed = false;  // in the status message: no probe could be sent, so Online says nothing
};

// The addresses that answered, exactly as probed.
using IpSet = std::unordered_set<std::string>;

}  // namespace lumo
