// One ICMP echo request to one address from this process's own socket.
#pragma once

#include <string>

#include "discovery/probes.h"

namespace lumo {

// ping, telling a probe that could get no socket (the process or the system is out of
// descriptors) apart from one that got no answer.
ProbeResult probeOnce(const std::string& ip);

// True when ip answered one echo request within one second. Every failure (no socket, no
// route, a malformed address) is simply no answer.
bool ping(const std::string& ip);

}  // namespace lumo
