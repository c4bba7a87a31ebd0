// The sweep of a /24 prefix: 254 echo probes at once, one progress message per address.
#pragma once

#include <functional>
#include <string>

#include "discovery/channel.h"
#include "discovery/device.h"

namespace lumo {

inline constexpr int kSweepTotal = 254;

using ProgressChannel = Channel<scanProgress>;
using ProbeFunction = std::function<bool(const std::string& ip)>;
using SweepDone = std::function<void(const IpSet& onlineIps)>;

// Probes subnet + 1 … subnet + 254 ("192.168.1." + "7"), all at once, sends one record per address
// on progress as each probe ends (Current counting 1 … 254), then calls done with the addresses
// that answered, on the calling thread. Does not close progress.
void scanSubnet(const std::string& subnet, ProgressChannel& progress, const SweepDone& done,
                const ProbeFunction& probe = {});

}  // namespace lumo
