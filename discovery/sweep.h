// The sweep of a /24 prefix: 254 echo probes at once, one progress message per address.
#pragma once

#include <functional>
#include <string>

#include "discovery/channel.h"
#include "discovery/device.h"
#include "discovery/probes.h"

namespace lumo {

inline constexpr int kSweepTotal = 254;

using ProgressChannel = Channel<scanProgress>;
// probesSent is false when no probe could leave this machine: onlineIps is then empty and says
// nothing about which hosts are up.
using SweepDone = std::function<void(const IpSet& onlineIps, bool probesSent)>;

// Probes subnet + 1 … subnet + 254 ("192.168.1." + "7"), all at once, sends one record per address
// on progress as each probe ends (Current counting 1 … 254), then calls done with the addresses
// that answered, on the calling thread. Does not close progress. Without a probe of the caller's,
// the probes come from openSweepProbes, which may log why none can be sent, once per sweep.
void scanSubnet(const std::string& subnet, ProgressChannel& progress, const SweepDone& done,
                const ProbeFunction& probe = {});

}  // namespace lumo
