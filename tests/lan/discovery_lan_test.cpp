// The real probes, sweep and arp on the private test LAN (run through tests/lan/testlan.sh).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "discovery/devicelist.h"
#include "discovery/gateway.h"
#include "discovery/openfilelimit.h"
#include "discovery/ping.h"
#include "discovery/probehelper.h"
#include "discovery/sweep.h"
#include "logging/logger.h"
#include "process/childprocess.h"
#include "tests/lan/testlan.h"
#include "tests/support/nobody.h"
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
    testing::TempDir helperDir;
};

TEST_F(LanTest, PingAnswersOnlyForHostsThatEcho) {
    ASSERT_FALSE(lan.echoHosts.empty());
    EXPECT_TRUE(ping(lan.echoHosts.front()));
    EXPECT_TRUE(ping(lan.prefix + "1")) << "our own address answers like any other";
    EXPECT_FALSE(ping(lan.silentHost));
    EXPECT_FALSE(ping(lan.prefix + "200")) << "nobody there";
}

// The routing table the kernel keeps, read as a scan reads it.
TEST_F(LanTest, TheDefaultRoutesGatewayIsTheLansOnEth0Only) {
    ASSERT_FALSE(lan.gateway.empty());
    EXPECT_EQ(defaultGatewayOf("eth0"), lan.gateway);
    EXPECT_EQ(defaultGatewayOf("lo"), "");
    EXPECT_EQ(defaultGatewayOf("eth9"), "");
}

TEST_F(LanTest, WithoutUnprivilegedSocketsRootFallsBackToRaw) {
    testing::ScopedSysctl closed("/proc/sys/net/ipv4/ping_group_range", "1\t0");
    ASSERT_EQ(::geteuid(), 0u) << "the fallback needs root or CAP_NET_RAW";
    setProbeHelperPath("");  // so a pass cannot come from the helper
    EXPECT_EQ(openSweepProbes({}).error, "");
    EXPECT_TRUE(ping(lan.echoHosts.front()));
    EXPECT_FALSE(ping(lan.silentHost));
    setProbeHelperPath(std::nullopt);
}

// An ordinary user's sweep: Debian's closed ping_group_range, no capability, and the probe helper
// given by probeHelper (empty: none). The child exits 0 when the log and the answers are as
// expected, with anything it wants said in the log.
struct NobodySweep {
    std::string log;
    int exitStatus = -1;
};

NobodySweep sweepAsNobody(const testing::TestLan& lan, const std::string& probeHelper,
                          const std::function<bool(const IpSet& online, bool probesSent)>& expected) {
    testing::ScopedSysctl closed("/proc/sys/net/ipv4/ping_group_range", "1\t0");
    testing::TempDir logDir;
    const std::string logPath = logDir.file("lumo.log");
    ::chmod(logDir.path().c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!testing::becomeNobody() || !openLogFile(logPath).empty()) {
            ::_exit(3);
        }
        setProbeHelperPath(probeHelper);
        ProgressChannel channel;
        testing::ProgressCollector relay(channel);
        IpSet online{"unset"};
        bool sent = true;
        scanSubnet(lan.prefix, channel, [&](const IpSet& answered, bool probesSent) {
            online = answered;
            sent = probesSent;
            channel.close();
        });
        ::_exit(relay.records().size() == 254 && expected(online, sent) ? 0 : 4);
    }
    int status = 0;
    NobodySweep result;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    result.log = testing::readFile(logPath);
    return result;
}

TEST_F(LanTest, WithNoSocketAllowedEachScanSaysSoOnceAndWhy) {
    struct Case {
        std::string helper;
        std::string why;
    };
    const Case cases[] = {
        {"", "lumo-probe not found"},
        {LUMO_PROBE_HELPER, "raw ICMP socket: Operation not permitted"},  // as built: no capability
    };
    for (const Case& c : cases) {
        const NobodySweep sweep = sweepAsNobody(lan, c.helper, [](const IpSet& online, bool probesSent) {
            return online.empty() && !probesSent;
        });
        EXPECT_EQ(sweep.exitStatus, 0) << sweep.log;
        int warnings = 0;
        for (std::size_t at = 0; (at = sweep.log.find("no probe can be sent", at)) != std::string::npos;
             ++at) {
            ++warnings;
        }
        EXPECT_EQ(warnings, 1) << sweep.log;
        EXPECT_NE(sweep.log.find(c.why), std::string::npos) << sweep.log;
        EXPECT_NE(sweep.log.find("net.ipv4.ping_group_range"), std::string::npos) << sweep.log;
        // The capability goes to the helper, never to lumo itself: with no helper, no setcap at all.
        int setcaps = 0;
        for (std::size_t at = 0; (at = sweep.log.find("setcap", at)) != std::string::npos; ++at) {
            ++setcaps;
        }
        EXPECT_EQ(setcaps, c.helper.empty() ? 0 : 1) << sweep.log;
        if (!c.helper.empty()) {
            EXPECT_NE(sweep.log.find(setcapCommand(c.helper)), std::string::npos) << sweep.log;
        }
    }
}

TEST_F(LanTest, TheProbeHelperProbesForAnOrdinaryUser) {
    const std::string helper = testing::privilegedHelperCopy(helperDir);
    if (helper.empty()) {
        GTEST_SKIP() << "cannot give a copy of lumo-probe cap_net_raw here (setcap, extended attributes)";
    }
    IpSet expected(lan.echoHosts.begin(), lan.echoHosts.end());
    expected.insert(lan.prefix + "1");
    const NobodySweep sweep = sweepAsNobody(
        lan, helper, [&](const IpSet& online, bool probesSent) { return probesSent && online == expected; });
    EXPECT_EQ(sweep.exitStatus, 0) << sweep.log;
    EXPECT_EQ(sweep.log, "") << "nothing to warn about";
}

// Short of descriptors or threads, probes wait their turn: every host is still found, and the log
// says once that the sweep had to wait.
TEST_F(LanTest, UnderLowLimitsEveryHostIsStillFound) {
    struct Case {
        const char* name;
        int resource;
        bool asNobody;  // root is not held to RLIMIT_NPROC
    };
    const Case cases[] = {{"64 descriptors", RLIMIT_NOFILE, false}, {"64 processes", RLIMIT_NPROC, true}};
    IpSet expected(lan.echoHosts.begin(), lan.echoHosts.end());
    expected.insert(lan.prefix + "1");
    for (const Case& c : cases) {
        testing::TempDir logDir;
        const std::string logPath = logDir.file("lumo.log");
        ::chmod(logDir.path().c_str(), 0777);
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const rlimit low{64, 64};
            if (::setrlimit(c.resource, &low) != 0 || (c.asNobody && !testing::becomeNobody()) ||
                !openLogFile(logPath).empty()) {
                ::_exit(3);
            }
            raiseOpenFileLimit();
            ProgressChannel channel;
            testing::ProgressCollector relay(channel);
            IpSet online;
            const auto started = std::chrono::steady_clock::now();
            scanSubnet(lan.prefix, channel, [&](const IpSet& answered, bool) {
                online = answered;
                channel.close();
            });
            const auto took = std::chrono::steady_clock::now() - started;
            std::fprintf(stderr, "%s: sweep took %.2f s\n", c.name,
                         std::chrono::duration<double>(took).count());
            ::_exit(relay.records().size() == 254 && online == expected ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string log = testing::readFile(logPath);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << "\n" << log;
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = log.find("had to wait", at)) != std::string::npos; ++at) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << c.name << "\n" << log;
    }
}

// Echo requests this namespace has sent, through any interface, loopback included.
long echoRequestsSent() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    for (std::string line; std::getline(snmp, line);) {
        if (line.rfind("Icmp: ", 0) == 0) {
            (names.empty() ? names : values) = line;
        }
    }
    std::istringstream nameWords(names);
    std::istringstream valueWords(values);
    for (std::string name, value; nameWords >> name && valueWords >> value;) {
        if (name == "OutEchos") {
            return std::stol(value);
        }
    }
    return -1L;
}

// The helper may probe the hosts of one /24 and nothing else. Run as root, it could send to all of
// these; every refusal comes before the first packet, and says what it refused on one line.
TEST_F(LanTest, TheProbeHelperRefusesAnythingButTheHostsOfOneNetworkAndSendsNothing) {
    const std::string good = lan.echoHosts.front();
    std::vector<std::string> tooMany;
    for (int host = 1; host <= 255; ++host) {
        tooMany.push_back(lan.prefix + std::to_string(host % 250 + 1));
    }
    const std::vector<std::vector<std::string>> refused = {
        {},
        {good, good + "; reboot"},
        {"198.51.100.011"},
        {"198.51.100.256"},
        {"198.51.100"},
        {" 198.51.100.11"},
        {"::1"},
        {"localhost"},
        {"0x7f.0.0.1"},
        {""},
        tooMany,
        {"224.0.0.1"},
        {good, "239.255.255.250"},
        {"255.255.255.255"},
        {lan.prefix + "255"},
        {lan.prefix + "0"},
        {"127.0.0.1"},
        {good, "127.0.0.2"},
        {"0.0.0.0"},
        {"0.1.2.3"},
        {"240.0.0.1"},
        {good, "198.51.101.11"},
        {good, lan.prefix + "12", good},
        {good + "\n198.51.100.12 up"},
    };
    const long before = echoRequestsSent();
    ASSERT_GE(before, 0);
    for (const std::vector<std::string>& args : refused) {
        const std::string shown = args.empty() ? "(none)" : args.back();
        ChildProcess helper({LUMO_PROBE_HELPER, args, {}, true});
        std::string output;
        while (helper.readSome(output, ChildProcess::Clock::now() + std::chrono::seconds(3)) ==
               ChildProcess::Read::Data) {
        }
        EXPECT_EQ(output.rfind("error ", 0), 0u) << shown << ": " << output;
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
        EXPECT_EQ(helper.wait(), "exit status 2") << shown;
    }
    EXPECT_EQ(echoRequestsSent(), before);
}

// With fs.suid_dumpable at 1, as admins set it to get core dumps (tests/lan/suid_dumpable.sh does),
// the helper run by an ordinary user keeps its raw socket to itself: its /proc/PID/fd stays root's,
// and pidfd_getfd from the same user's process is refused.
TEST_F(LanTest, NobodyTakesTheProbeHelpersSocket) {
    if (testing::readFile("/proc/sys/fs/suid_dumpable") != "1\n") {
        GTEST_SKIP() << "needs fs.suid_dumpable at 1: run through tests/lan/suid_dumpable.sh";
    }
    const std::string helper = testing::privilegedHelperCopy(helperDir);
    if (helper.empty()) {
        GTEST_SKIP() << "cannot give a copy of lumo-probe cap_net_raw here (setcap, extended attributes)";
    }
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(report[0]);
        if (!testing::becomeNobody()) {
            ::_exit(3);
        }
        // The silent host keeps the helper waiting for its answer while we look.
        ChildProcess run({helper, {lan.silentHost}, {}, true});
        std::string line;
        if (run.readLine(line, ChildProcess::Clock::now() + std::chrono::seconds(2)) !=
                ChildProcess::Read::Data ||
            line != "ready") {
            ::_exit(4);
        }
        struct stat fds {};
        const int statResult = ::stat(("/proc/" + std::to_string(run.pid()) + "/fd").c_str(), &fds);
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, run.pid(), 0));
        const int taken = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, 3, 0));
        const int takeErrno = errno;
        const std::string said = "stat=" + std::to_string(statResult) +
                                 " owner=" + std::to_string(fds.st_uid) +
                                 " pidfd=" + std::to_string(pidfd >= 0) + " getfd=" + std::to_string(taken) +
                                 " errno=" + std::to_string(takeErrno) + "\n";
        (void)!::write(report[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(said, "stat=0 owner=0 pidfd=1 getfd=-1 errno=" + std::to_string(EPERM) + "\n");
}

TEST_F(LanTest, SweepThenArpGivesTheLanSortedWithAnswers) {
    if (const char* deadResolver = std::getenv("LUMO_TESTLAN_DEAD_RESOLVER")) {
        ASSERT_NE(testing::readFile("/etc/resolv.conf").find(deadResolver), std::string::npos)
            << "the name server of this run should be the dead one";
    }
    testing::TempDir logDir;
    ASSERT_EQ(openLogFile(logDir.file("lumo.log")), "");

    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    IpSet online;
    std::vector<Device> devices;
    const RemarkMap remarks = {{lan.macOf.at(lan.silentHost), "quiet one"}};
    const auto started = std::chrono::steady_clock::now();
    scanSubnet(lan.prefix, channel, [&](const IpSet& answered, bool probesSent) {
        online = answered;
        onScanDone(answered, probesSent, "eth0", channel, remarks, devices);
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
    // About a second; the bound leaves room for sanitizer builds on a busy machine, and is still far
    // below what a single name lookup on a dead resolver costs (5 s, retried).
    EXPECT_LT(took, std::chrono::seconds(8));
}

}  // namespace
}  // namespace lumo
