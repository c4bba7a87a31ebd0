// lumo-scan -f prometheus on the test LAN as an ordinary user: what Prometheus' own parser reads of
// it, on standard output and through --output into a collector's directory.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "history/history.h"
#include "tests/lan/clirun.h"
#include "tests/lan/testlan.h"
#include "tests/support/nobody.h"
#include "tests/support/prometheusparser.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

// The samples of an exposition as "name ip mac value" lines, or "name value" for a network's; every
// label checked against the one network.
std::string samplesOf(const testing::TestLan& lan, const testing::ParsedExposition& parsed) {
    std::string lines;
    for (const testing::ParsedSample& sample : parsed.samples) {
        EXPECT_FALSE(sample.timestamped) << sample.name;
        EXPECT_EQ(sample.labels.at("network"), lan.prefix + "0/24") << sample.name;
        if (sample.name == "lumo_scan_duration_seconds") {
            EXPECT_GT(sample.value, 0.5) << "a sweep waits a second for the silent host";
            EXPECT_LT(sample.value, 30);
            continue;
        }
        lines += sample.name;
        if (sample.labels.count("ip") != 0) {
            lines += " " + sample.labels.at("ip") + " " + sample.labels.at("mac");
        }
        lines += " " + std::to_string(static_cast<int>(sample.value)) + "\n";
    }
    return lines;
}

// What samplesOf says of a scan of the test LAN: every host once, the silent one down; news of
// newDevices, none without a history.
std::string lanSamples(const testing::TestLan& lan, std::optional<int> newDevices) {
    std::string up;
    std::string info;
    for (const auto& [ip, mac] : lan.macOf) {
        up += "lumo_device_up " + ip + " " + mac + (ip == lan.silentHost ? " 0\n" : " 1\n");
        info += "lumo_device_info " + ip + " " + mac + " 1\n";
    }
    const std::string news = newDevices ? "lumo_new_devices " + std::to_string(*newDevices) + "\n" : "";
    return up + info + "lumo_devices " + std::to_string(lan.macOf.size()) + "\n" + news;
}

class PrometheusLanTest : public testing::CliOnTheLan {
protected:
    void SetUp() override {
        CliOnTheLan::SetUp();
        testing::giveToNobody(directory);
    }

    testing::TempDir directory;
};

TEST_F(PrometheusLanTest, StandardOutputReadsAsTheLanWithNoNewsWithoutAHistory) {
    const testing::CliRun run = testing::runAsNobody(directory, {"-f", "prometheus", "--no-names"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const testing::ParsedExposition parsed = parsedByPrometheusClient(directory, run.out);
    ASSERT_EQ(parsed.error, "") << "scripts/install-deps.sh --test installs python3-prometheus-client";
    EXPECT_EQ(samplesOf(lan, parsed), lanSamples(lan, std::nullopt)) << "no lumo_new_devices";
}

// A history that knew every host but one: that one is new, in a file the collector may read, put
// there whole; standard output stays empty.
TEST_F(PrometheusLanTest, TheOutputFileCountsTheNewDeviceAndIsReplacedWhole) {
    const std::string textfile = directory.file("textfile");
    std::filesystem::create_directory(textfile);
    ASSERT_EQ(::chown(textfile.c_str(), testing::kNobody, testing::kNobody), 0);
    ASSERT_EQ(::chmod(textfile.c_str(), 0755), 0);  // a collector's directory given to the service's user
    const pid_t child = ::fork();
    if (child == 0) {
        ScanRecord earlier{"eth0 (" + lan.prefix + "1)",
                           lan.prefix,
                           HistoryClock::now() - std::chrono::hours(1),
                           true,
                           0,
                           {}};
        for (const auto& [ip, mac] : lan.macOf) {
            if (ip != lan.silentHost) {
                earlier.devices.push_back({ip, mac, "", true});
            }
        }
        const bool recorded = ::chdir(directory.path().c_str()) == 0 && testing::becomeNobody() &&
                              History(kHistoryFileName).record(earlier).has_value();
        ::_exit(recorded ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0) << "the earlier scan recorded";
    testing::writeFile(directory.file("textfile/lumo.prom"), "stale\n");

    const testing::CliRun run =
        testing::runAsNobody(directory, {"-f", "prometheus", "--no-names", "--output", "textfile/lumo.prom"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    struct stat file {};
    ASSERT_EQ(::stat(directory.file("textfile/lumo.prom").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0644u);
    EXPECT_EQ(file.st_uid, testing::kNobody) << "a new file, not root's stale one rewritten";
    const testing::ParsedExposition parsed =
        parsedByPrometheusClient(directory, testing::readFile(directory.file("textfile/lumo.prom")));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(samplesOf(lan, parsed), lanSamples(lan, 1));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(textfile)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"lumo.prom"}) << "no temporary left for the collector";
}

// A watch replaces the file after each scan; standard output carries nothing else.
TEST_F(PrometheusLanTest, AWatchReplacesTheOutputFileAfterEveryScan) {
    const std::string textfile = directory.file("textfile");
    std::filesystem::create_directory(textfile);
    ASSERT_EQ(::chown(textfile.c_str(), testing::kNobody, testing::kNobody), 0);
    const std::string metrics = directory.file("textfile/lumo.prom");
    const pid_t watch = testing::startAsNobody(
        directory, {"--watch=10s", "-f", "prometheus", "--no-names", "--output", "textfile/lumo.prom"},
        directory.file("out"), directory.file("err"));
    std::vector<std::filesystem::file_time_type> writes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (writes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(metrics, error);
        if (!error && (writes.empty() || written != writes.back())) {
            writes.push_back(written);
            const testing::ParsedExposition parsed =
                parsedByPrometheusClient(directory, testing::readFile(metrics));
            ASSERT_EQ(parsed.error, "");
            EXPECT_EQ(samplesOf(lan, parsed), lanSamples(lan, 0) + "lumo_watch_paused 0\n")
                << "scan " << writes.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(::kill(watch, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(watch, &status, 0), watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(writes.size(), 2u) << testing::readFile(directory.file("err"));
    EXPECT_EQ(testing::readFile(directory.file("out")), "");
}

// Another user's file at the name, in a directory all may write to, would block every write while
// the collector read theirs: refused before anything is scanned or recorded, by a scan and a watch.
TEST_F(PrometheusLanTest, AnOutputDirectoryOthersCanWriteToIsRefusedAtTheStart) {
    const std::string textfile = directory.file("textfile");
    std::filesystem::create_directory(textfile);
    ASSERT_EQ(::chmod(textfile.c_str(), 01777), 0);  // like /tmp
    const std::string planted = "lumo_new_devices{network=\"" + lan.prefix + "0/24\"} 0\n";
    testing::writeFile(directory.file("textfile/lumo.prom"), planted);
    ASSERT_EQ(::chown(directory.file("textfile/lumo.prom").c_str(), testing::kOtherUser, testing::kOtherUser),
              0);
    const std::vector<std::string> runs[] = {
        {"--history", "-f", "prometheus", "--no-names", "--output", "textfile/lumo.prom"},
        {"--watch=10s", "-f", "prometheus", "--no-names", "--output=textfile/lumo.prom"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        const pid_t child =
            testing::startAsNobody(directory, arguments, directory.file(".out"), directory.file(".err"));
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (::kill(child, SIGTERM) == 0) {  // a watch that took the directory goes on for ever
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "still running after 30 s";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        EXPECT_EQ(testing::readFile(directory.file(".err")),
                  "lumo-scan: textfile/lumo.prom: the directory is writable by other users\n");
        EXPECT_EQ(testing::readFile(directory.file(".out")), "");
        EXPECT_FALSE(std::filesystem::exists(directory.file(kHistoryFileName))) << "nothing scanned";
        EXPECT_EQ(testing::readFile(directory.file("textfile/lumo.prom")), planted);
    }
}

TEST_F(PrometheusLanTest, AnOutputThatCannotBeWrittenSaysWhyAndExits1) {
    const testing::CliRun run =
        testing::runAsNobody(directory, {"-f", "prometheus", "--no-names", "--output=missing/lumo.prom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "lumo-scan: missing/lumo.prom: No such file or directory\n");
}

}  // namespace
}  // namespace lumo
