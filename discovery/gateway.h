// The next hop of the default route out of an interface.
#pragma once

#include <string>

namespace lumo {

// "198.51.100.254" for the IPv4 default route's gateway on ifaceName; empty when there is none or
// the routing table cannot be read.
std::string defaultGatewayOf(const std::string& ifaceName);

}  // namespace lumo
