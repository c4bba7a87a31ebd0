/*
 * Tests ipLess and sortByIp, which order devices by address, and onScanDone, which reads the ARP
 * table after a sweep and builds the device list. ipLess compares dotted IPv4 addresses, including
 * IPv4-mapped ones, octet by octet and falls back to text comparison for everything else. Mixing
 * the two comparisons can form cycles, which sortByIp must survive without reading out of bounds.
 * ScanDoneTest puts a scripted FakeProgram in place of arp, collects the progress records sent on
 * a channel, and reads a per-test log file to check the order of steps.
 */
#include "discovery/devicelist.h"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "logging/logger.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/progresscollector.h"

namespace lumo {
namespace {

using testing::FakeProgram;

// One ordering case: whether a sorts before b.
struct OrderCase {
    std::string a;
    std::string b;
    bool less;
};

// Lets gtest show a failing case as "a vs b" instead of raw bytes.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.a << " vs " << c.b;
}

class IpLessTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(IpLessTest, Orders) {
    EXPECT_EQ(ipLess(GetParam().a, GetParam().b), GetParam().less) << GetParam().a << " < " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IpLessTest,
    ::testing::Values(
        OrderCase{"192.168.1.9", "192.168.1.10", true}, OrderCase{"192.168.1.10", "192.168.1.9", false},
        OrderCase{"10.0.0.1", "10.0.0.1", false}, OrderCase{"9.255.255.255", "10.0.0.0", true},
        OrderCase{"::ffff:10.0.0.9", "10.0.0.10", true}, OrderCase{"10.0.0.10", "::ffff:10.0.0.9", false},
        OrderCase{"10.0.0.010", "10.0.0.9", true},  // leading zero: text
        OrderCase{"10.0.0.9", "10.0.0.010", false}, OrderCase{"fe80::2", "fe80::10", false},  // IPv6: text
        OrderCase{"fe80::1%eth0", "10.0.0.1", false},  // zone: not an address
        OrderCase{"router", "10.0.0.1", false}, OrderCase{"abc", "abd", true}),
    [](const auto& info) {  // a test's name holds letters, digits and '_' alone
        std::string name = info.param.a + "_vs_" + info.param.b;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST(SortByIp, StaysInBoundsWhenTheOrderHasCycles) {
    // 10.0.0.9 < 10.0.0.10 by octets, 10.0.0.10 < 10.0.0.1x and 10.0.0.1x < 10.0.0.9 as text.
    ASSERT_TRUE(ipLess("10.0.0.9", "10.0.0.10"));
    ASSERT_TRUE(ipLess("10.0.0.10", "10.0.0.1x"));
    ASSERT_TRUE(ipLess("10.0.0.1x", "10.0.0.9"));
    std::vector<Device> devices;
    // Two hundred rounds of six addresses give 1200 devices in repeated cyclic groups. The MAC
    // field holds the round number so entries differ.
    for (int round = 0; round < 200; ++round) {
        for (const char* ip : {"10.0.0.9", "10.0.0.1x", "10.0.0.10", "10.0.0.100", "10.0.0.1y", "10.0.0.2"}) {
            devices.push_back({ip, std::to_string(round), {}, false});
        }
    }
    const std::size_t count = devices.size();
    sortByIp(devices);  // AddressSanitizer catches a read past the end
    // The sort must neither drop nor add entries.
    EXPECT_EQ(devices.size(), count);
}

class ScanDoneTest : public ::testing::Test {
protected:
    // Each test logs to its own temporary file, and openLogFile returns an empty string on
    // success.
    void SetUp() override { ASSERT_EQ(openLogFile(m_log.file("lumo.log")), ""); }

    // Runs the completion step with a relay collecting what it sends.
    std::vector<scanProgress> complete(const IpSet& online, const RemarkMap& remarks) {
        ProgressChannel channel;
        // The relay collects what onScanDone sends on the channel, and records() hands it back
        // once the call has returned.
        testing::ProgressCollector relay(channel);
        onScanDone(online, true, "eth0", channel, remarks, devices);
        return relay.records();
    }

    // Each text stands in the log, after the one before it.
    void expectLoggedInOrder(const std::vector<std::string>& texts) const {
        const std::string log = testing::readFile(m_log.file("lumo.log"));
        // The search resumes past each match, so a text that appears only before the previous one
        // fails as out of order.
        std::size_t from = 0;
        for (const std::string& text : texts) {
            const std::size_t at = log.find(text, from);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text << "\nin:\n" << log;
            from = at + text.size();
        }
    }

    std::vector<Device> devices;

private:
    testing::TempDir m_log;
};

TEST_F(ScanDoneTest, JoinsRemarksAndAnswersAndSortsByAddress) {
    // The fake arp prints four entries: one address twice with two MACs on eth0, one more on eth0
    // and one on eth1.
    FakeProgram arp("arp",
                    "echo '? (198.51.100.10) at 02:00:00:00:00:0a on eth0'\n"
                    "echo '? (10.9.9.9) at 02:00:00:00:00:99 on eth1'\n"
                    "echo '? (198.51.100.9) at 02:00:00:00:00:09 on eth0'\n"
                    "echo '? (198.51.100.9) at 02:00:00:00:00:19 on eth0'");
    const auto records = complete({"198.51.100.9", "198.51.100.10", "198.51.100.77"},
                                  {{"02:00:00:00:00:0a", "printer"}, {"02:00:00:00:00:99", "nas"}});

    // A single completion record is sent, with Current and Total both at 254.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].IP, "扫描完成");
    EXPECT_EQ(records[0].Status, ScanStatus::Listed);
    EXPECT_EQ(records[0].Current, 254);
    EXPECT_EQ(records[0].Total, 254);

    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].IP, "10.9.9.9");
    EXPECT_EQ(devices[0].Remark, "nas");
    EXPECT_FALSE(devices[0].Online) << "outside the swept prefix";
    EXPECT_EQ(devices[1].IP, "198.51.100.9");
    EXPECT_EQ(devices[2].IP, "198.51.100.9");
    EXPECT_TRUE(devices[1].Online && devices[2].Online);
    EXPECT_EQ(devices[3].IP, "198.51.100.10");
    EXPECT_EQ(devices[3].Remark, "printer");
    EXPECT_TRUE(devices[3].Online);

    expectLoggedInOrder(
        {"msg=\"start arp\"\n", "msg=\"end arp\"\n", "msg=\"扫描完成，共找到 4 个设备\\n\"\n"});
}

TEST_F(ScanDoneTest, ArpFailureIsLoggedAndReported) {
    // A nonzero exit of arp yields one failure record with ArpFailed, no devices, and a logged
    // error that carries the exit status.
    FakeProgram arp("arp", "exit 2");
    const auto records = complete({"198.51.100.9"}, {});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].IP, "读取 ARP 表失败");
    EXPECT_EQ(records[0].Status, ScanStatus::ArpFailed);
    EXPECT_TRUE(devices.empty());
    expectLoggedInOrder({"msg=\"start arp\"\n", "msg=\"end arp\"\n",
                         "msg=\"读取 ARP 表失败\" err=\"执行 arp 命令失败: exit status 2\"\n"});
}

}  // namespace
}  // namespace lumo
