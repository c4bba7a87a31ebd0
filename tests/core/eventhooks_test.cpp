// The runs of --exec: how many wait, what is dropped, and a stop that leaves no run behind.
#include "cli/eventhooks.h"

#include <sys/stat.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<WatchEvent> eventsAt(int count, int first = 1) {
    std::vector<WatchEvent> events(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        events[static_cast<std::size_t>(n)].ip = "198.51.100." + std::to_string(first + n);
    }
    return events;
}

WatchEvent eventAt(WatchEventKind kind, int host, bool tellMe = false) {
    WatchEvent event;
    event.kind = kind;
    event.ip = "198.51.100." + std::to_string(host);
    event.tellMe = tellMe;
    return event;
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

    // A hook that says "EVENT IP DROPPED" of each run, then waits until release(): the first run
    // holds the only worker while the test queues what a flood of scans would.
    std::string heldHook() const {
        return program("printf '%s %s %s\\n' \"$LUMO_EVENT\" \"$LUMO_IP\" \"$LUMO_DROPPED\" >> '" +
                       directory.file("ran") + "'\nwhile [ ! -e '" + directory.file("go") +
                       "' ]; do sleep 0.02; done");
    }
    void release() const { std::ofstream(directory.file("go")) << ""; }

    testing::TempDir directory;
};

TEST_F(EventHooksTest, WhatFindsTheQueueFullIsDroppedAndTheRestRunInOrder) {
    EventHooks hooks(program("echo \"$LUMO_IP\" >> '" + directory.file("ran") + "'"), {1, 2});
    hooks.run(eventsAt(5));  // the worker takes none before all are queued or dropped
    ASSERT_TRUE(waitForLines("ran", 2));
    hooks.stop();
    EXPECT_EQ(lines("ran"), (std::vector<std::string>{"198.51.100.1", "198.51.100.2"}));
}

// A flood of fake MACs fills the queue with news: a later scan's gateway and a device the user
// asked about still go first, and what fell off is counted for the next run.
TEST_F(EventHooksTest, AFloodOfNewDevicesNeitherHoldsBackNorDropsTheGatewayOrAToldDevice) {
    EventHooks hooks(heldHook(), {1, 3});
    hooks.run(eventsAt(3));
    ASSERT_TRUE(waitForLines("ran", 1)) << "the first run holds the worker";
    std::vector<WatchEvent> nextScan = eventsAt(5, 4);
    nextScan.push_back(eventAt(WatchEventKind::Gone, 100, true));
    nextScan.push_back(eventAt(WatchEventKind::Gateway, 254));  // in kind order, as a scan hands them
    hooks.run(nextScan);
    release();
    ASSERT_TRUE(waitForLines("ran", 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hooks.stop();
    EXPECT_EQ(lines("ran"), (std::vector<std::string>{"new 198.51.100.1 0", "gateway 198.51.100.254 6",
                                                      "gone 198.51.100.100 0", "new 198.51.100.2 0"}))
        << "the news of .3 to .8 dropped, the older kept";
}

TEST_F(EventHooksTest, TheQueueRunsByRankAndKeepsTheFirstThreeRanksPastItsBound) {
    struct Case {
        std::size_t queued;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {6,
         {"new 198.51.100.1 0", "gateway 198.51.100.7 1", "paused 198.51.100.5 0", "resumed 198.51.100.8 0",
          "back 198.51.100.3 0", "moved 198.51.100.4 0", "gone 198.51.100.6 0"}},
        {2,
         {"new 198.51.100.1 0", "gateway 198.51.100.7 3", "paused 198.51.100.5 0", "resumed 198.51.100.8 0",
          "back 198.51.100.3 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        std::filesystem::remove(directory.file("ran"));
        std::filesystem::remove(directory.file("go"));
        EventHooks hooks(heldHook(), {1, c.queued});
        hooks.run(eventsAt(1));
        ASSERT_TRUE(waitForLines("ran", 1));
        hooks.run({eventAt(WatchEventKind::New, 2), eventAt(WatchEventKind::Back, 3, true),
                   eventAt(WatchEventKind::Moved, 4), eventAt(WatchEventKind::Paused, 5),
                   eventAt(WatchEventKind::Gone, 6), eventAt(WatchEventKind::Gateway, 7),
                   eventAt(WatchEventKind::Resumed, 8)});
        release();
        ASSERT_TRUE(waitForLines("ran", c.ran.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hooks.stop();
        EXPECT_EQ(lines("ran"), c.ran);
    }
}

// What each kind tells in the variables of its own, set but empty where it has nothing to say.
TEST_F(EventHooksTest, ARunSeesTheVariablesOfItsKind) {
    struct Case {
        WatchEventKind kind;
        const char* seen;  // LUMO_EVENT|LUMO_REASON|LUMO_KNOWN|LUMO_COUNT|LUMO_DROPPED
    };
    const Case cases[] = {
        {WatchEventKind::Paused, "paused|eth0 no longer has the address 198.51.100.2|3||0"},
        {WatchEventKind::Resumed, "resumed|eth0 no longer has the address 198.51.100.2|3||0"},
        {WatchEventKind::Missed, "missed|||12|0"},
        {WatchEventKind::Gone, "gone||||0"},
        {WatchEventKind::New, "new||||0"},
        {WatchEventKind::Gateway, "gateway||||0"},
    };
    const std::string hook = program(
        "printf '%s|%s|%s|%s|%s\\n' \"${LUMO_EVENT-unset}\" \"${LUMO_REASON-unset}\" \"${LUMO_KNOWN-unset}\" "
        "\"${LUMO_COUNT-unset}\" \"${LUMO_DROPPED-unset}\" >> '" +
        directory.file("seen") + "'");
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.seen);
        WatchEvent event = eventAt(c.kind, 15);
        event.reason = "eth0 no longer has the address 198.51.100.2";  // what no other kind tells
        event.known = 3;
        event.count = 12;
        EventHooks hooks(hook);
        hooks.run({event});
        ASSERT_TRUE(waitForLines("seen", n + 1));
        hooks.stop();
        EXPECT_EQ(lines("seen").back(), c.seen);
    }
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

TEST_F(EventHooksTest, TheProgramIsFoundOnPathOrByItsPathButNeverInTheWorkingDirectoryByName) {
    const std::string hook = program("true");
    const std::string plain = directory.file("plain");
    std::ofstream(plain) << "not a program\n";
    const std::string cwdBefore = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    const char* pathBefore = std::getenv("PATH");
    const std::string savedPath = pathBefore ? pathBefore : "";
    ::setenv("PATH", ".:/bin:/usr/bin", 1);  // a relative entry is passed over
    struct Case {
        std::string given;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"hook", "", "no program hook on PATH"},
        {"./hook", hook, ""},
        {hook, hook, ""},
        {"./plain", "", "./plain is not an executable file"},
        {"./missing", "", "./missing is not an executable file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const HookProgram found = findHookProgram(c.given);
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.error, c.error);
    }
    const HookProgram shell = findHookProgram("sh");
    EXPECT_EQ(shell.error, "");
    EXPECT_TRUE(shell.path == "/bin/sh" || shell.path == "/usr/bin/sh") << shell.path;
    ::setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(cwdBefore);
}

}  // namespace
}  // namespace lumo
