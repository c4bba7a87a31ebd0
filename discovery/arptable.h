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

// Runs "arp -a -n" and parses its output as it comes. ifaceName is not used to filter: every
// interface's entries are listed. An arp that does not end within 5 seconds, or prints more than
// 16 MiB, is killed with everything it started, and the read fails.
ArpTable getArpTable(const std::string& ifaceName);

// Both line shapes: "? (192.168.1.1) at 0:11:22:aa:bb:cc on en0 …" and
// "192.168.1.1 ether 00:11:22:33:44:55 C eth0". Unusable entries are skipped; a line of 65,536
// bytes or more ends the reading.
std::vector<Device> parseArpOutput(std::string_view output);

// parseArpOutput a piece at a time, holding no more than the line being read.
class ArpOutputParser {
public:
    // False once a line of 65,536 bytes or more has ended the reading.
    bool feed(std::string_view chunk);
    // The devices, the last line taken even without its line feed.
    std::vector<Device> finish();

private:
    void takeLine();

    std::string m_line;
    std::vector<Device> m_devices;
    bool m_stopped = false;
};

}  // namespace lumo
