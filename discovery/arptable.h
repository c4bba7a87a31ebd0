// The system ARP table, read from the output of "arp -a".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "discovery/device.h"

namespace lumo {

struct ArpTable {
    std::vector<Device> devices;  // in the order of the output, Remark empty, Online false
    std::string error;
};

// Runs "arp -a" and parses its output. ifaceName is not used to filter: every interface's entries
// are listed.
ArpTable getArpTable(const std::string& ifaceName);

// Both line shapes: "? (192.168.1.1) at 0:11:22:aa:bb:cc on en0 …" and
// "192.168.1.1 ether 00:11:22:33:44:55 C eth0". Unusable entries are skipped; a line of 65,536
// bytes or more ends the reading.
std::vector<Device> parseArpOutput(std::string_view output);

}  // namespace lumo
