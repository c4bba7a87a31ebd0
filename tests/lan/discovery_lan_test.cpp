// The real probes, sweep and arp on the private test LAN (run through tests/lan/testlan.sh).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "discovery/devicelist.h"
#include "discovery/openfilelimit.h"
#include "discovery/ping.h"
#include "discovery/sweep.h"
#include "logging/logger.h"
#include "tests/lan/testlan.h"
#include "tests/support/progresscollector.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

class LanTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = lan.whyNotInside();
        if (!why.empty()) {
            GTEST_SKIP() << "refusing to probe outside the test LAN: " << why;
        }
        raiseOpenFileLimit();
    }

    testing::TestLan lan = testing::testLanFromEnvironment();
};

// Writes a sysctl of this (test LAN) namespace for the test's lifetime.
class ScopedSysctl {
public:
    ScopedSysctl(std::string path, const std::string& value) : m_path(std::move(path)) {
        std::getline(std::ifstream(m_path), m_previous);
        std::ofstream(m_path) << value;
    }
    ~ScopedSysctl() { std::ofstream(m_path) << m_previous; }

private:
    std::string m_path;
    std::string m_previous;
};

TEST_F(LanTest, PingAnswersOnlyForHostsThatEcho) {
    ASSERT_FALSE(lan.echoHosts.empty());
    EXPECT_TRUE(ping(lan.echoHosts.front()));
    EXPECT_TRUE(ping(lan.prefix + "1")) << "our own address answers like any other";
    EXPECT_FALSE(ping(lan.silentHost));
    EXPECT_FALSE(ping(lan.prefix + "200")) << "nobody there";
}

TEST_F(LanTest, WithoutUnprivilegedSocketsRootFallsBackToRaw) {
    ScopedSysctl closed("/proc/sys/net/ipv4/ping_group_range", "1\t0");
    ASSERT_EQ(::geteuid(), 0u) << "the fallback needs root or CAP_NET_RAW";
    EXPECT_EQ(echoSocketProblem(), "");
    EXPECT_TRUE(ping(lan.echoHosts.front()));
    EXPECT_FALSE(ping(lan.silentHost));
}

TEST_F(LanTest, WithNoSocketAllowedEachScanSaysSoOnce) {
    ScopedSysctl closed("/proc/sys/net/ipv4/ping_group_range", "1\t0");
    testing::TempDir logDir;
    const std::string logPath = logDir.file("lumo.log");
    ASSERT_EQ(::chmod(logDir.path().c_str(), 0777), 0);

    // A child without root or capabilities: neither kind of ICMP socket opens for it.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || !openLogFile(logPath).empty()) {
            ::_exit(3);
        }
        ProgressChannel channel;
        testing::ProgressCollector relay(channel);
        IpSet online{"unset"};
        scanSubnet(lan.prefix, channel, [&](const IpSet& answered) {
            online = answered;
            channel.close();
        });
        ::_exit(online.empty() && relay.records().size() == 254 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::ifstream log(logPath);
    int warnings = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find("ping_group_range") != std::string::npos && line.find("setcap") != std::string::npos) {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 1);
}

TEST_F(LanTest, SweepThenArpGivesTheLanSortedWithAnswers) {
    testing::TempDir logDir;
    ASSERT_EQ(openLogFile(logDir.file("lumo.log")), "");

    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    IpSet online;
    std::vector<Device> devices;
    const RemarkMap remarks = {{lan.macOf.at(lan.silentHost), "quiet one"}};
    const auto started = std::chrono::steady_clock::now();
    scanSubnet(lan.prefix, channel, [&](const IpSet& answered) {
        online = answered;
        onScanDone(answered, "eth0", channel, remarks, devices);
    });
    const auto took = std::chrono::steady_clock::now() - started;
    const std::vector<scanProgress>& records = relay.records();

    IpSet expected(lan.echoHosts.begin(), lan.echoHosts.end());
    expected.insert(lan.prefix + "1");
    EXPECT_EQ(online, expected);

    ASSERT_EQ(records.size(), 255u);
    for (int i = 0; i < 254; ++i) {
        EXPECT_EQ(records[i].Current, i + 1);
    }
    EXPECT_EQ(records.back().IP, "扫描完成");

    ASSERT_EQ(devices.size(), lan.macOf.size()) << "one device per host, no <incomplete> phantoms";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Device& device = devices[i];
        EXPECT_EQ(lan.macOf.at(device.IP), device.MAC);
        EXPECT_EQ(device.Online, device.IP != lan.silentHost) << device.IP;
        EXPECT_EQ(device.Remark, device.IP == lan.silentHost ? "quiet one" : "");
        if (i > 0) {
            EXPECT_TRUE(ipLess(devices[i - 1].IP, device.IP));
        }
    }
    EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
}  // namespace lumo
