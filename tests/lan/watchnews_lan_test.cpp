// Every watcher tells every event of its network, whoever scanned: two lumo-scan --watch on one
// history and a one-shot scan between them each leave the arrival of a host to both; a SIGTERM or
// a kill -9 just after a scan was recorded loses nothing, for the restart tells it.
#include <signal.h>
#include <sys/wait.h>
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lan/clirun.h"
#include "tests/lan/watchlan.h"

namespace lumo {
namespace {

using testing::countOf;
using testing::hasEvent;
using testing::Lines;
using testing::linesOf;
using testing::waitFor;

// Hosts absent from the history's first scans: their arrival is news, each once.
const char* const kArriving[] = {"14", "15"};

class WatchNewsLanTest : public testing::WatchLanFixture {
protected:
    void SetUp() override {
        WatchLanFixture::SetUp();
        for (const char* host : kArriving) {
            ASSERT_TRUE(setLink(lan.prefix + host, "down") && forgetNeighbour(lan.prefix + host));
        }
    }
    void TearDown() override {
        for (const char* host : kArriving) {
            setLink(lan.prefix + host, "up");
        }
    }

    pid_t watch(const std::string& name, const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments = {"--watch=10s", "--no-names", "--log",
                                              directory.file(name + ".log")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return testing::startAsNobody(directory, arguments, directory.file(name),
                                      directory.file(name + ".err"));
    }

    bool scanned(const std::string& name, std::size_t scans) const {
        return waitFor(
            directory.file(name + ".log"),
            [&](const Lines& lines) { return countOf(lines, "end arp") >= scans; }, std::chrono::seconds(40));
    }

    // The arrivals of mac a watch told.
    std::size_t arrivals(const std::string& name, const std::string& mac) const {
        std::size_t told = 0;
        for (const std::string& line : linesOf(directory.file(name))) {
            const nlohmann::json event = nlohmann::json::parse(line);
            told += event.at("event") == "new" && event.at("mac") == mac ? 1 : 0;
        }
        return told;
    }

    static int stop(pid_t pid, int signal) {
        ::kill(pid, signal);
        int status = -1;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(WatchNewsLanTest, TwoWatchersAndAOneShotEachLeaveTheNewsToBoth) {
    const std::string host = lan.prefix + kArriving[0];
    const std::string mac = lan.macOf.at(host);
    // One history: a first scan, and the history made.
    ASSERT_EQ(testing::runAsNobody(directory, {"--history", "--no-names", "-f", "csv"}).status, 0);
    const pid_t first = watch("first", {"--watch-id", "first"});
    const pid_t second = watch("second", {"--watch-id", "second"});
    ASSERT_TRUE(scanned("first", 1) && scanned("second", 1));

    ASSERT_TRUE(setLink(host, "up"));
    // Until its link is through the bridge: the one-shot scan is to find it.
    bool reachable = false;
    for (int attempt = 0; attempt < 10 && !reachable; ++attempt) {
        reachable = testing::shell("fping -q -r 0 -t 1000 " + host);
    }
    ASSERT_TRUE(reachable);
    const testing::CliRun oneShot = testing::runAsNobody(directory, {"--history", "--no-names", "-f", "csv"});
    ASSERT_EQ(oneShot.status, 0) << oneShot.err;
    EXPECT_NE(oneShot.out.find(mac), std::string::npos) << "the one-shot saw it first: " << oneShot.out;
    EXPECT_TRUE(waitFor(directory.file("first"), hasEvent("new"), std::chrono::seconds(30)));
    EXPECT_TRUE(waitFor(directory.file("second"), hasEvent("new"), std::chrono::seconds(30)));
    EXPECT_TRUE(scanned("first", 3) && scanned("second", 3)) << "and no more";
    EXPECT_EQ(stop(first, SIGTERM), 0);
    EXPECT_EQ(stop(second, SIGTERM), 0);
    EXPECT_EQ(arrivals("first", mac), 1u) << testing::readFile(directory.file("first"));
    EXPECT_EQ(arrivals("second", mac), 1u) << testing::readFile(directory.file("second"));
}

// Stopped as `systemctl --user restart` stops it, or killed, right after the scan that found the
// host was recorded (its names pass still under way: the resolver of the LAN never answers): the
// restart tells it.
TEST_F(WatchNewsLanTest, AStopOrACrashRightAfterTheRecordLosesNothing) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        const std::string host = lan.prefix + kArriving[signal == SIGTERM ? 0 : 1];
        const std::string mac = lan.macOf.at(host);
        const std::string run = "run" + std::to_string(signal);
        const pid_t watching =
            testing::startAsNobody(directory, {"--watch=10s", "--log", directory.file(run + ".log")},
                                   directory.file(run), directory.file(run + ".err"));
        ASSERT_TRUE(scanned(run, 1));
        ASSERT_TRUE(setLink(host, "up"));
        ASSERT_TRUE(waitFor(
            directory.file(run + ".log"),
            [](const Lines& lines) { return countOf(lines, "msg=history new=1") >= 1; },
            std::chrono::seconds(30)));
        const int status = stop(watching, signal);
        EXPECT_EQ(arrivals(run, mac), 0u) << "stopped before it could tell";
        EXPECT_TRUE(signal == SIGKILL || status == 0) << status;

        const std::string again = run + ".again";
        const pid_t restarted = watch(again);
        ASSERT_TRUE(waitFor(directory.file(again), hasEvent("new"), std::chrono::seconds(40)))
            << testing::readFile(directory.file(again + ".err"));
        EXPECT_EQ(stop(restarted, SIGTERM), 0);
        EXPECT_EQ(arrivals(again, mac), 1u) << testing::readFile(directory.file(again));
    }
}

}  // namespace
}  // namespace lumo
