// The next hop of the default route out of an interface.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

// "198.51.100.254" for the IPv4 default route's gateway on ifaceName; empty when there is none or
// the routing table cannot be read.
std::string defaultGatewayOf(const std::string& ifaceName);

// The same from the text of Linux's /proc/net/route: of the default routes through a gateway on
// ifaceName that are up, the one of the lowest metric.
std::string defaultGatewayInRoutes(std::string_view procNetRoute, const std::string& ifaceName);

}  // namespace lumo
