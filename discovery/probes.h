// Where a sweep's answers come from: this process's own echo sockets where the system allows
// them, else the privileged probe helper.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumo {

// One address's answer: true when it replied to one echo request within a second.
using ProbeFunction = std::function<bool(const std::string& ip)>;

struct SweepProbes {
    ProbeFunction probe;  // always callable; says no for every address when no probe can be sent
    std::string problem;  // empty when probes can be sent, else one line naming the cause and the fix
};

// The probes for one sweep of addresses. The helper, when it is used, probes all of them at once
// and ends with the last copy of probe.
SweepProbes openSweepProbes(const std::vector<std::string>& addresses);

}  // namespace lumo
