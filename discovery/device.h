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

// What a progress message stands for: one probed address, or how the scan ended.
enum class ScanStatus {
    Probed,     // IP is the address a probe has just finished with
    Listed,     // the status message: the device list is ready
    ArpFailed,  // the status message: the ARP table could not be read
};

// One message on a scan's progress channel: a probed address, or the final status text. Readers
// decide on Status; IP carries the status text in the last message for whoever shows it.
struct scanProgress {
    std::string IP;
    int Current = 0;
    int Total = 0;
    ScanStatus Status = ScanStatus::Probed;
    bool Unprobed = false;  // in the status message: no probe could be sent, so Online says nothing
};

// The addresses that answered, exactly as probed.
using IpSet = std::unordered_set<std::string>;

}  // namespace lumo
