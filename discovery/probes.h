// Where a sweep's answers come from: this process's own echo sockets where the system allows
// them, else the privileged probe helper.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumo {

enum class ProbeResult {
    Answered,       // a reply came within the second
    NoAnswer,       // none came, or the probe failed
    CouldNotStart,  // no socket could be had just now (out of descriptors): worth another try
};

// One address's probe: one echo request, and a second to answer it.
using ProbeFunction = std::function<ProbeResult(const std::string& ip)>;

struct SweepProbes {
    ProbeFunction probe;  // always callable; says no for every address when no probe can be sent
    std::string error;    // empty when probes can be sent, else one line naming the cause and the fix
};

// The probes for one sweep of addresses. The helper, when it is used, probes all of them at once
// and ends with the last copy of probe.
SweepProbes openSweepProbes(const std::vector<std::string>& addresses);

}  // namespace lumo
