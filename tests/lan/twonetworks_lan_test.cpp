// A scanner with two interfaces, as a laptop on Ethernet and Wi-Fi: the ARP table holds the other
// network's neighbour too. The window's list keeps it; the history and lumo-scan keep to the
// network scanned. (That the names pass is asked only about it, the scan session's core test shows.)
#include <algorithm>

#include <gtest/gtest.h>

#include "discovery/openfilelimit.h"
#include "logging/logger.h"
#include "scan/scansession.h"
#include "tests/lan/clirun.h"
#include "tests/lan/testlan.h"

namespace lumo {
namespace {

TEST(TwoNetworksOnTheLan, OnlyTheScannedNetworkIsRecordedNamedAndListed) {
    const testing::TestLan lan = testing::testLanFromEnvironment();
    if (const std::string why = lan.whyNotInside(); !why.empty()) {
        GTEST_SKIP() << "refusing to probe outside the test LAN: " << why;
    }
    if (lan.secondPrefix.empty() || lan.secondHostIp.empty()) {
        GTEST_SKIP() << "the test LAN was started without LUMO_TESTLAN_SECOND=1";
    }
    raiseOpenFileLimit();
    discardLog();
    testing::TempDir directory;
    {
        History history(directory.file(kHistoryFileName));
        ASSERT_TRUE(history.isOn()) << history.offReason();
        const RemarkMap remarks;
        std::vector<Device> devices;
        ScanSession session({"eth0 (" + lan.prefix + "1)", lan.prefix, "eth0", true}, remarks, devices,
                            &history, {});
        session.wait();
        const auto other = std::find_if(devices.begin(), devices.end(),
                                        [&](const Device& device) { return device.IP == lan.secondHostIp; });
        ASSERT_NE(other, devices.end()) << "the window's table lists every entry of the ARP table";
        EXPECT_EQ(other->MAC, lan.secondHostMac);
        EXPECT_EQ(history.knownDevices(lan.prefix).size(), lan.macOf.size());
        EXPECT_TRUE(history.knownDevices(lan.secondPrefix).empty());
    }

    testing::giveToNobody(directory);
    const testing::CliRun run =
        testing::runAsNobody(directory, {"--interface=eth0", "--no-history", "-f", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(lan.secondHostIp), std::string::npos) << run.out;
    for (const auto& [ip, mac] : lan.macOf) {
        EXPECT_NE(run.out.find(mac), std::string::npos) << ip;
    }
}

}  // namespace
}  // namespace lumo
