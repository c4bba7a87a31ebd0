/*
 * Tests the arp reader. parseArpOutput is run on the shapes of arp lines it knows and against its
 * per-line length limit. getArpTable is run with fake arp programs, covering its arguments and
 * environment, its failure texts, where it looks for arp, and how it cuts off a program that will
 * not end or stop writing. FakeProgram, ScopedPath and ScopedSystemDirectories set up the program
 * and the search paths for the length of a scope.
 */
#include "discovery/arptable.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process/program.h"
#include "tests/support/fakeprogram.h"

namespace lumo {
namespace {

using testing::FakeProgram;
using testing::ScopedPath;

struct Pair {
    std::string ip;
    std::string mac;
    bool operator==(const Pair&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pair& pair) {
    return out << pair.ip << " / " << pair.mac;
}

// Reduces parsed devices to address pairs, and checks along the way that parsing leaves every
// Remark empty and Online false.
std::vector<Pair> pairsOf(const std::vector<Device>& devices) {
    std::vector<Pair> pairs;
    for (const Device& device : devices) {
        EXPECT_TRUE(device.Remark.empty());
        EXPECT_FALSE(device.Online);
        pairs.push_back({device.IP, device.MAC});
    }
    return pairs;
}

// A line of exactly length bytes (before any line feed) that still parses.
std::string lineOfLength(const std::string& entry, std::size_t length) {
    return entry + std::string(length - entry.size(), 'x');
}

struct ParseCase {
    const char* name;
    std::string output;
    std::vector<Pair> devices;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class ArpParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ArpParseTest, Parses) {
    EXPECT_EQ(pairsOf(parseArpOutput(GetParam().output)), GetParam().devices);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArpParseTest,
    ::testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"bsd_entry",
                  "? (192.168.1.1) at 0:11:22:aa:bb:cc on en0 ifscope [ethernet]\n",
                  {{"192.168.1.1", "0:11:22:aa:bb:cc"}}},
        ParseCase{"bsd_incomplete", "? (192.168.1.7) at (incomplete) on en0 ifscope [ethernet]\n", {}},
        ParseCase{"linux_incomplete", "? (192.168.1.9) at <incomplete> on eth0\n", {}},
        ParseCase{"mdns_and_ssdp_skipped",
                  "? (224.0.0.251) at 1:0:5e:0:0:fb on en0 ifscope permanent [ethernet]\n"
                  "? (239.255.255.250) at 1:0:5e:7f:ff:fa on en0 ifscope permanent [ethernet]\n",
                  {}},
        ParseCase{"other_multicast_and_broadcast_listed",
                  "? (224.0.0.1) at 1:0:5e:0:0:1 on en0 ifscope permanent [ethernet]\n"
                  "? (192.168.1.255) at ff:ff:ff:ff:ff:ff on en0 ifscope [ethernet]\n",
                  {{"224.0.0.1", "1:0:5e:0:0:1"}, {"192.168.1.255", "ff:ff:ff:ff:ff:ff"}}},
        ParseCase{"linux_named_host",
                  "router.lan (192.168.1.1) at 00:11:22:33:44:55 [ether] on eth0",
                  {{"192.168.1.1", "00:11:22:33:44:55"}}},
        ParseCase{"second_shape",
                  "192.168.1.1 ether 00:11:22:33:44:55 C eth0\n",
                  {{"192.168.1.1", "00:11:22:33:44:55"}}},
        ParseCase{"second_shape_unicode_space", "10.0.0.1\u3000ether\u00a0aa:bb C", {{"10.0.0.1", "aa:bb"}}},
        ParseCase{"one_or_two_fields", "192.168.1.1\n192.168.1.1 ether\n", {}},
        ParseCase{"header_line", "Address HWtype HWaddress Flags Mask Iface\n", {{"Address", "HWaddress"}}},
        ParseCase{"at_without_on_uses_fields", "? (10.0.0.1) at aa:bb", {{"?", "at"}}},
        ParseCase{
            "last_at_and_last_brackets_win", "(1.1.1.1) at aa at bb on (2.2.2.2) x", {{"2.2.2.2", "bb"}}},
        ParseCase{"double_space_gives_empty_mac", "? (10.0.0.1) at  on eth0", {}},
        ParseCase{"empty_brackets", "? () at aa:bb on eth0", {}},
        ParseCase{"crlf_and_final_cr",
                  "? (10.0.0.1) at aa:01 on eth0\r\n? (10.0.0.2) at aa:02 on eth0\r",
                  {{"10.0.0.1", "aa:01"}, {"10.0.0.2", "aa:02"}}},
        ParseCase{"line_of_65535_bytes_is_read",
                  lineOfLength("? (10.0.0.1) at aa:01 on eth0 ", 65535) + "\n? (10.0.0.2) at aa:02 on e",
                  {{"10.0.0.1", "aa:01"}, {"10.0.0.2", "aa:02"}}},
        ParseCase{"line_of_65536_bytes_ends_reading",
                  "? (10.0.0.1) at aa:01 on eth0\n" + lineOfLength("? (10.0.0.2) at aa:02 on eth0 ", 65536) +
                      "\n? (10.0.0.3) at aa:03 on eth0\n",
                  {{"10.0.0.1", "aa:01"}}},
        ParseCase{"cr_counts_toward_the_limit",
                  lineOfLength("? (10.0.0.2) at aa:02 on eth0 ", 65535) + "\r\n? (10.0.0.3) at aa:03 on e",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The script exits 9 unless its arguments are exactly -a and -n and LC_ALL is C, so the interface
// name is not passed to arp. It exits 8 if a line can be read from its standard input. Its
// standard error must reach neither the devices nor the error text.
TEST(ArpCommand, RunsArpDashANumericInTheCLocale) {
    FakeProgram arp("arp",
                    "[ \"$1\" = -a ] && [ \"$2\" = -n ] && [ \"$#\" = 2 ] && [ \"$LC_ALL\" = C ] || exit 9\n"
                    "read line && exit 8\n"  // standard input must be empty
                    "echo noise >&2\n"
                    "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'");
    const ArpTable table = getArpTable("eth0");
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(pairsOf(table.devices), (std::vector<Pair>{{"198.51.100.11", "02:00:00:00:01:01"}}));
}

// A non-zero exit throws away the entry already printed. The error names the exit status, the
// killing signal, or, with an empty PATH and no system directories, the missing program.
TEST(ArpCommand, FailureTextsSayWhatWentWrong) {
    {
        FakeProgram arp("arp", "echo '? (10.0.0.1) at aa on eth0'; exit 3");
        const ArpTable table = getArpTable("eth0");
        EXPECT_EQ(table.error, "执行 arp 命令失败: exit status 3");
        EXPECT_TRUE(table.devices.empty());
    }
    {
        FakeProgram arp("arp", "kill -9 $$");
        EXPECT_EQ(getArpTable("eth0").error, "执行 arp 命令失败: signal: Killed");
    }
    {
        testing::TempDir empty;
        ScopedPath path(empty.path().string());
        testing::ScopedSystemDirectories none({});
        EXPECT_EQ(getArpTable("eth0").error,
                  "执行 arp 命令失败: exec: \"arp\": executable file not found in $PATH");
    }
}

// ".", "bin" and the empty entries all lead to scripts that exist under the working directory, yet
// neither is found: relative and empty entries are passed over.
TEST(ArpCommand, RelativePathEntriesAreNeverSearched) {
    testing::InTempDir cwd;
    testing::writeScript("arp", "echo '? (10.0.0.1) at aa on eth0'");
    std::filesystem::create_directory("bin");
    testing::writeScript("bin/arp", "echo '? (10.0.0.1) at aa on eth0'");
    ScopedPath path(".:bin::");
    testing::ScopedSystemDirectories none({});
    EXPECT_EQ(findOnPath("arp"), std::nullopt);
    EXPECT_NE(getArpTable("eth0").error.find("not found"), std::string::npos);
}

// The first directory's arp is written as a plain file rather than a script, and the search passes
// on to the second.
TEST(ArpCommand, NonExecutableFilesAreSkippedOnTheWay) {
    testing::TempDir first;
    testing::TempDir second;
    testing::writeFile(first.file("arp"), "not a program");
    testing::writeScript(second.file("arp"), "true");
    ScopedPath path(first.path().string() + ":" + second.path().string());
    EXPECT_EQ(findOnPath("arp"), second.file("arp"));
}

// Debian keeps arp in /usr/sbin, which an ordinary user's PATH does not hold.
TEST(ArpCommand, OutsidePathTheSystemDirectoriesAreSearchedAfterIt) {
    testing::TempDir onPath;
    testing::TempDir sbin;
    testing::TempDir otherSbin;
    testing::writeScript(sbin.file("arp"), "echo '? (10.0.0.1) at aa:01 on eth0'");
    testing::writeScript(otherSbin.file("arp"), "echo '? (10.0.0.2) at aa:02 on eth0'");
    testing::ScopedSystemDirectories system(
        {"relative/sbin", sbin.path().string(), otherSbin.path().string()});
    {
        ScopedPath path(onPath.path().string());
        EXPECT_EQ(pairsOf(getArpTable("eth0").devices), (std::vector<Pair>{{"10.0.0.1", "aa:01"}}));
    }
    testing::writeScript(onPath.file("arp"), "echo '? (10.0.0.3) at aa:03 on eth0'");
    ScopedPath path(onPath.path().string());
    EXPECT_EQ(pairsOf(getArpTable("eth0").devices), (std::vector<Pair>{{"10.0.0.3", "aa:03"}}))
        << "PATH comes first";
}

// An arp that will not end, or will not stop talking, is cut off; nothing it started lives on.
struct UnrulyArp {
    const char* name;
    std::string script;               // writes the pids it leaves behind to $PIDS
    std::vector<std::string> errors;  // any of these; none: the entry printed before is read
    std::chrono::seconds atMost;
};

void PrintTo(const UnrulyArp& c, std::ostream* out) {
    *out << c.name;
}

class UnrulyArpTest : public ::testing::TestWithParam<UnrulyArp> {};

// Gone, or a zombie, within a second: a SIGKILL takes effect soon, not at once.
bool isGone(const std::string& pid) {
    // The process state follows the last ')' of the stat line, since the command name in brackets
    // may itself contain ')'. An empty read counts as gone. 100 tries, 10 ms apart, make up the
    // one second.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string stat = testing::readFile("/proc/" + pid + "/stat");
        const std::size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// PIDS is set before the fake arp starts, so its script can record the processes it leaves; each
// recorded pid is checked afterwards with isGone.
TEST_P(UnrulyArpTest, IsCutOffAndTakesEverythingItStartedAlong) {
    testing::TempDir scratch;
    const std::string pids = scratch.file("pids");
    ::setenv("PIDS", pids.c_str(), 1);
    FakeProgram arp("arp", GetParam().script);
    const auto started = std::chrono::steady_clock::now();
    const ArpTable table = getArpTable("eth0");
    const auto took = std::chrono::steady_clock::now() - started;
    ::unsetenv("PIDS");

    // For the time-out cases, the allowance of 7 s stays above the 5 s time-out.
    EXPECT_LT(took, GetParam().atMost);
    if (GetParam().errors.empty()) {
        EXPECT_EQ(table.error, "");
        EXPECT_EQ(pairsOf(table.devices), (std::vector<Pair>{{"10.0.0.1", "aa:01"}}));
    } else {
        std::vector<std::string> expected;
        for (const std::string& error : GetParam().errors) {
            expected.push_back("执行 arp 命令失败: " + error);
        }
        // In "floods" either error may come first, so any listed one is accepted.
        EXPECT_NE(std::find(expected.begin(), expected.end(), table.error), expected.end()) << table.error;
        EXPECT_TRUE(table.devices.empty());
    }
    std::istringstream left(testing::readFile(pids));
    for (std::string pid; left >> pid;) {
        EXPECT_TRUE(isGone(pid)) << "still running: " << pid;
    }
}

const std::string kEntry = "echo '? (10.0.0.1) at aa:01 on eth0'\n";

// never_ends and closes_its_output_and_stays show that the end of output alone does not end the
// wait for exit. talks_slowly_for_ever shows that steady output does not put the time-out off. In
// leaves_a_child_holding_the_pipe, arp exits at once while its background sleep keeps the pipe
// open, yet the entry is read within 2 s. prints_a_line_too_long_then_floods writes 70000 bytes
// without a line feed, past the 65535-byte limit, so reading ends with the earlier entry and no
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnrulyArpTest,
    ::testing::Values(
        UnrulyArp{"never_ends",
                  kEntry + "echo $$ >> \"$PIDS\"; sleep 60",
                  {"timed out after 5 s"},
                  std::chrono::seconds(7)},
        UnrulyArp{"closes_its_output_and_stays",
                  kEntry + "echo $$ >> \"$PIDS\"; exec >&-; sleep 60",
                  {"timed out after 5 s"},
                  std::chrono::seconds(7)},
        UnrulyArp{"talks_slowly_for_ever",
                  "echo $$ >> \"$PIDS\"; while :; do echo '? (10.0.0.1) at aa:01 on eth0'; sleep 0.1; done",
                  {"timed out after 5 s"},
                  std::chrono::seconds(7)},
        UnrulyArp{"leaves_a_child_holding_the_pipe",
                  kEntry + "sleep 60 & echo $! >> \"$PIDS\"",
                  {},
                  std::chrono::seconds(2)},
        // A sanitizer build may parse slowly enough to reach the time-out first.
        UnrulyArp{"floods",
                  "echo $$ >> \"$PIDS\"; yes '? (10.0.0.1) at aa:01 on eth0'",
                  {"output larger than 16 MiB", "timed out after 5 s"},
                  std::chrono::seconds(7)},
        UnrulyArp{"prints_a_line_too_long_then_floods",
                  kEntry + "echo $$ >> \"$PIDS\"; head -c 70000 /dev/zero | tr '\\0' x; yes",
                  {},
                  std::chrono::seconds(2)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
