// What a scan takes from the world: the sweep, the names lookup and the gateway, which tests replace.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "discovery/gateway.h"
#include "discovery/sweep.h"
#include "identity/namespass.h"

namespace lumo {

// How a scan sweeps a prefix: scanSubnet's contract.
using SweepFunction =
    std::function<void(const std::string& subnet, ProgressChannel& progress, const SweepDone& done)>;

// How the names of a scan's devices are looked up. Releasing the handle it returns ends the
// lookup; every report comes before onEnd, which is called once the lookup has ended, on any
// thread (also before the handle is returned).
using NamesLookup = std::function<std::shared_ptr<void>(NamesPassRequest request, NameReport report,
                                                        std::function<void()> onEnd)>;

// scanSubnet with the probes this machine allows.
void sweepTheNetwork(const std::string& subnet, ProgressChannel& progress, const SweepDone& done);

// A names pass on a thread of its own.
std::shared_ptr<void> lookUpNamesOnTheNetwork(NamesPassRequest request, NameReport report,
                                              std::function<void()> onEnd);

struct ScanSeams {
    SweepFunction sweep = sweepTheNetwork;
    NamesLookup lookUpNames = lookUpNamesOnTheNetwork;  // empty: no names are looked up
    // The default route's next hop out of an interface; empty: no gateway.
    std::function<std::string(const std::string& ifaceName)> findGateway = defaultGatewayOf;
};

}  // namespace lumo
