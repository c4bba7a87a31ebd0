// The runs of --exec: how many wait, what is dropped, and a stop that leaves no run behind.
#include "cli/eventhooks.h"

#include <sys/stat.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<WatchEvent> eventsAt(int count) {
    std::vector<WatchEvent> events(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        events[static_cast<std::size_t>(n)].ip = "198.51.100." + std::to_string(n + 1);
    }
    return events;
}

class EventHooksTest : public ::testing::Test {
protected:
    // A program in the directory: script run by /bin/sh.
    std::string program(const std::string& script) const {
        const std::string path = directory.file("hook");
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> out;
        std::ifstream in(directory.file(name));
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    // Until the file has count lines, 10 s at most.
    bool waitForLines(const std::string& name, std::size_t count) const {
        for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
            if (lines(name).size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    testing::TempDir directory;
};

TEST_F(EventHooksTest, WhatFindsTheQueueFullIsDroppedAndTheRestRunInOrder) {
    EventHooks hooks(program("echo \"$LUMO_IP\" >> '" + directory.file("ran") + "'"), {1, 2});
    hooks.run(eventsAt(5));  // the worker takes none before all are queued or dropped
    ASSERT_TRUE(waitForLines("ran", 2));
    hooks.stop();
    EXPECT_EQ(lines("ran"), (std::vector<std::string>{"198.51.100.1", "198.51.100.2"}));
}

TEST_F(EventHooksTest, AThousandRunsThatNeverEndNeitherHoldTheCallerNorOutliveTheStop) {
    // Each run leaves its own pid and its child's, then waits for ever.
    EventHooks hooks(program("sleep 600 & echo \"$$ $!\" >> '" + directory.file("pids") + "'; wait"));
    const auto queued = Clock::now();
    hooks.run(eventsAt(1000));
    EXPECT_LT(Clock::now() - queued, std::chrono::seconds(1)) << "run() only queues";
    ASSERT_TRUE(waitForLines("pids", 4)) << "four run at once";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(lines("pids").size(), 4u) << "and no more";
    hooks.stop();
    for (const std::string& line : lines("pids")) {
        const pid_t run = std::stoi(line);
        EXPECT_EQ(::kill(run, 0), -1) << "reaped: " << line;
        EXPECT_EQ(errno, ESRCH);
    }
    hooks.run(eventsAt(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(lines("pids").size(), 4u) << "nothing runs after the stop";
}

}  // namespace
}  // namespace lumo
