// lumo-scan --watch on the private test LAN, as an ordinary user: a host that comes, goes, comes
// back and moves, told once each as JSON lines; the runs of --exec and what they see, a device
// name written to break out of a shell among it; and a SIGTERM that ends it all at once.
#include <signal.h>
#include <sys/wait.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lan/clirun.h"
#include "tests/lan/forgedanswers.h"
#include "tests/lan/testlan.h"
#include "tests/lan/watchlan.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::countOf;
using testing::ended;
using testing::hasEvent;
using testing::Lines;
using testing::linesOf;
using testing::shell;
using testing::waitFor;

// A device name made to run something wherever a hook pastes it into a shell.
const std::string kHostileName = "$(touch pwned);touch pwned2\nx.local";
// What lumo keeps of it: the line feed, a control character, dropped.
const std::string kKeptHostileName = "$(touch pwned);touch pwned2x.local";

const std::regex kRfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");

// Records what a run sees (its event, arguments, input, descriptors), then stays with a child of
// its own, as a hook that never ends: its run is ended at 10 s, or by the watch's end. Its
// descriptors are the shell's before any of its own: a subshell redirects into a file in its own
// process, where a pipe to sed would be the shell's too until the shell has handed both ends on,
// and the shell redirects a command's output in its own process.
// clang-format off
constexpr const char* kHook = R"SH(#!/bin/sh
record="$PWD/hook.$LUMO_EVENT"
(ls -l /proc/$$/fd) > "$record.ls"
sed -n 's/.* \([0-9][0-9]*\) -> \(.*\)$/fd \1 \2/p' "$record.ls" > "$record.fds"
sleep 600 &
echo "$$ $!" > "$record.pids"
{
    env | grep '^LUMO_' | sort
    echo "args=$#"
    echo "input=$(cat)"
    cat "$record.fds"
} > "$record.tmp"
mv "$record.tmp" "$record"
wait
)SH";
// clang-format on

class WatchLanTest : public testing::WatchLanFixture {
protected:
    std::string hook() const {
        const std::string path = directory.file("hook.sh");
        std::ofstream(path) << kHook;
        ::chown(path.c_str(), testing::kNobody, testing::kNobody);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    std::map<std::string, std::string> recordOf(const std::string& event) const {
        std::map<std::string, std::string> record;
        for (const std::string& line : linesOf(directory.file("hook." + event))) {
            const auto equals = line.find('=');
            if (line.rfind("fd ", 0) == 0) {
                record[line.substr(0, line.find(' ', 3))] = line.substr(line.find(' ', 3) + 1);
            } else if (equals != std::string::npos) {
                record[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return record;
    }
};

TEST_F(WatchLanTest, AHostThatComesGoesReturnsAndMovesIsToldOnceEach) {
    const std::string host = lan.prefix + "15";
    const std::string moved = lan.prefix + "20";
    const std::string mac = lan.macOf.at(host);
    ASSERT_TRUE(setLink(host, "down") && forgetNeighbour(host)) << "absent from the network's first scan";
    const std::string out = directory.file("events");
    const std::string log = directory.file("watch.log");
    const pid_t watch = testing::startAsNobody(
        directory, {"--watch=10s", "--grace=0", "--exec", hook(), "--log", log}, out, directory.file("err"));

    ASSERT_TRUE(waitFor(
        log, [](const Lines& lines) { return countOf(lines, "end arp") >= 1; }, std::chrono::seconds(30)))
        << "the first scan ends";
    ASSERT_TRUE(setLink(host, "up"));
    testing::ForgedMdnsResponder responder(lan.namespaceOf.at(host), host, kHostileName);
    ASSERT_TRUE(responder.listening()) << std::strerror(errno);
    ASSERT_TRUE(waitFor(out, hasEvent("new"), std::chrono::seconds(40)))
        << testing::readFile(directory.file("err"));
    ASSERT_TRUE(setLink(host, "down") && forgetNeighbour(host));
    ASSERT_TRUE(waitFor(out, hasEvent("gone"), std::chrono::seconds(40))) << "after two scans without it";
    ASSERT_TRUE(setLink(host, "up"));
    ASSERT_TRUE(waitFor(out, hasEvent("back"), std::chrono::seconds(30)));
    const std::string ns = lan.namespaceOf.at(host);
    ASSERT_TRUE(shell("ip -n " + ns + " addr flush dev eth0 && ip -n " + ns + " addr add " + moved +
                      "/24 brd + dev eth0") &&
                forgetNeighbour(host));
    ASSERT_TRUE(waitFor(out, hasEvent("moved"), std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor(
        directory.file("hook.moved"), [](const Lines& lines) { return !lines.empty(); },
        std::chrono::seconds(10)))
        << "the last run has started, and never ends by itself";

    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(watch, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(watch, &status, 0), watch);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    std::cout << "SIGTERM to exit: " << took.count() << " ms\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took, std::chrono::seconds(2)) << "about a second at most";
    for (const std::string& pid :
         testing::words(testing::readFile(directory.file("hook.moved.pids")).c_str())) {
        EXPECT_TRUE(ended(std::stoi(pid))) << "the run and its child are killed: " << pid;
    }

    // One line per event, and only the host's: the others stayed as they were.
    const Lines lines = linesOf(out);
    std::vector<std::string> events;
    for (const std::string& line : lines) {
        const nlohmann::json event = nlohmann::json::parse(line);
        events.push_back(event.at("event"));
        EXPECT_EQ(event.at("mac"), mac) << line;
        EXPECT_EQ(event.at("network"), lan.prefix + "0/24") << line;
        EXPECT_EQ(event.at("ip"), event.at("event") == "moved" ? moved : host) << line;
        EXPECT_EQ(event.contains("earlier_ip"), event.at("event") == "moved") << line;
        EXPECT_EQ(event.at("vendor"), "locally administered") << line;
        EXPECT_TRUE(std::regex_match(std::string(event.at("time")), kRfc3339)) << line;
        if (event.at("event") == "new") {
            EXPECT_EQ(event.at("name"), kKeptHostileName) << "told once its name is known";
        }
        if (event.at("event") == "moved") {
            EXPECT_EQ(event.at("earlier_ip"), host);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"new", "gone", "back", "moved"})) << testing::readFile(out);

    // Each run had its event in its environment, and nothing else of ours.
    for (const char* event : {"new", "gone", "back", "moved"}) {
        SCOPED_TRACE(event);
        std::map<std::string, std::string> record = recordOf(event);
        EXPECT_EQ(record["LUMO_EVENT"], event);
        EXPECT_EQ(record["LUMO_MAC"], mac);
        EXPECT_EQ(record["LUMO_NETWORK"], lan.prefix + "0/24");
        EXPECT_EQ(record["LUMO_IP"], std::string(event) == "moved" ? moved : host);
        EXPECT_EQ(record["LUMO_EARLIER_IP"], std::string(event) == "moved" ? host : "");
        EXPECT_EQ(record["LUMO_VENDOR"], "locally administered");
        EXPECT_NE(record["LUMO_TIME"], "");
        EXPECT_EQ(record["args"], "0");
        EXPECT_EQ(record["input"], "");
        EXPECT_EQ(record["fd 0"], "/dev/null")
            << testing::readFile(directory.file(std::string("hook.") + event));
        EXPECT_EQ(record["fd 1"].rfind("pipe:", 0), 0u) << record["fd 1"];
        EXPECT_EQ(record["fd 2"], record["fd 1"]) << "its errors are read with its output";
        for (const auto& [key, target] : record) {
            if (key.rfind("fd ", 0) == 0 && key != "fd 0" && key != "fd 1" && key != "fd 2") {
                EXPECT_EQ(target, directory.file("hook.sh")) << key << ": only the shell's own script";
            }
        }
    }
    EXPECT_EQ(recordOf("new")["LUMO_NAME"], kKeptHostileName);
    EXPECT_FALSE(std::filesystem::exists(directory.file("pwned")) ||
                 std::filesystem::exists(directory.file("pwned2")))
        << "the name ran nothing";
    EXPECT_GE(countOf(linesOf(log), "timed out after 10 s"), 1u) << "a run that never ends is ended";

    shell("ip -n " + ns + " addr flush dev eth0 && ip -n " + ns + " addr add " + host + "/24 brd + dev eth0");
}

// A default route through another host, whose network the watch has never seen: the changed
// gateway and the pause are told as lines, the watch goes on looking and resumes by itself.
TEST_F(WatchLanTest, AnotherDefaultRoutePausesTheWatchAloudUntilItsOwnIsBack) {
    ASSERT_FALSE(lan.gateway.empty()) << "the test LAN gives the scanner a default route";
    const std::string out = directory.file("events");
    const std::string err = directory.file("err");
    const std::string log = directory.file("watch.log");
    const pid_t watch =
        testing::startAsNobody(directory, {"--watch=10s", "--no-names", "--log", log}, out, err);
    const auto scans = [&] { return countOf(linesOf(log), "end arp"); };
    ASSERT_TRUE(waitFor(
        log, [](const Lines& lines) { return countOf(lines, "end arp") >= 1; }, std::chrono::seconds(30)));
    const std::string other = lan.prefix + "11";
    ASSERT_TRUE(shell("ip route replace default via " + other + " dev eth0"));
    const bool paused = waitFor(out, hasEvent("paused"), std::chrono::seconds(20));
    const std::size_t scansWhilePaused = scans();
    EXPECT_TRUE(waitFor(
        log, [&](const Lines& lines) { return countOf(lines, "end arp") > scansWhilePaused; },
        std::chrono::seconds(20)))
        << "it goes on looking";
    ASSERT_TRUE(shell("ip route replace default via " + lan.gateway + " dev eth0"));
    EXPECT_TRUE(paused) << testing::readFile(out) << testing::readFile(err);
    EXPECT_TRUE(waitFor(out, hasEvent("resumed"), std::chrono::seconds(30))) << testing::readFile(out);
    ASSERT_EQ(::kill(watch, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(watch, &status, 0), watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<std::string> kinds;
    for (const std::string& line : linesOf(out)) {
        const nlohmann::json event = nlohmann::json::parse(line);
        kinds.push_back(event.at("event"));
        if (event.at("event") == "gateway" || event.at("event") == "paused") {
            EXPECT_EQ(event.at("ip"), other) << line;
            EXPECT_EQ(event.at("mac"), lan.macOf.at(other)) << line;
        }
        if (event.at("event") == "paused") {
            EXPECT_NE(std::string(event.at("reason")).find("the default route of eth0 changed"),
                      std::string::npos)
                << line;
            EXPECT_EQ(event.at("known"), 0) << "the watch's one scan vouched for no device yet";
        }
        if (event.at("event") == "resumed") {
            EXPECT_EQ(event.at("ip"), lan.gateway) << line;
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"gateway", "paused", "resumed"})) << testing::readFile(out);
}

TEST_F(WatchLanTest, WithoutAHistoryOrAProgramThereIsNothingToWatch) {
    // A directory others may write to keeps no history.
    ASSERT_EQ(::chmod(directory.path().c_str(), 0777), 0);
    const testing::CliRun open = testing::runAsNobody(directory, {"--watch"});
    EXPECT_EQ(open.status, 4) << "the history asked for is off";
    EXPECT_EQ(open.err, "lumo-scan: history off in " + std::filesystem::canonical(directory.path()).string() +
                            ": the directory is writable by other users; run lumo-scan in a directory of "
                            "your own, such as ~/.local/share/lumo, where the window and lumo-watch.service "
                            "keep theirs\n");
    EXPECT_EQ(open.out, "");

    ASSERT_EQ(::chmod(directory.path().c_str(), 0700), 0);
    const testing::CliRun missing = testing::runAsNobody(directory, {"--watch", "--exec", "no-such-hook"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "lumo-scan: --exec: no program no-such-hook on PATH\n");
    EXPECT_FALSE(std::filesystem::exists(directory.file("lumo-history.sqlite3"))) << "nothing was begun";
}

}  // namespace
}  // namespace lumo
