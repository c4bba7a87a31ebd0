// The default route's gateway, read from the routing table's text as Linux prints it.
#include "discovery/gateway.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Two default routes on eth0 (the lower metric wins, whichever comes first), one on wlan0, a
// network route, a default route that is down, and one without a gateway. Addresses are printed
// as the host's numbers: 0100A8C0 is 192.168.0.1.
const char* const kRoutes =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\tFE6433C6\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
    "eth0\t00000000\t016433C6\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
    "eth0\t006433C6\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
    "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
    "eth1\t00000000\t0200000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth2\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth3\t00000000\tnonsense\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";

TEST(GatewayTest, TheDefaultRouteOfTheInterfaceWithTheLowestMetric) {
    const std::pair<const char*, const char*> cases[] = {
        {"eth0", "198.51.100.1"},
        {"wlan0", "192.168.0.1"},
        {"eth1", ""},
        {"eth2", ""},
        {"eth3", ""},
        {"eth", ""},
    };
    for (const auto& [iface, gateway] : cases) {
        EXPECT_EQ(defaultGatewayInRoutes(kRoutes, iface), gateway) << iface;
    }
    EXPECT_EQ(defaultGatewayInRoutes("", "eth0"), "");
    EXPECT_EQ(defaultGatewayInRoutes("Iface\tDestination\n", "eth0"), "");
}

}  // namespace
}  // namespace lumo
