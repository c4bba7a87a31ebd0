// The program that --exec names, run for each event of a watch: a few at a time, each bounded, its
// output into the log and never onto standard output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/watchevents.h"

namespace lumo {

struct HookLimits {
    std::size_t running = 4;   // runs at once
    std::size_t queued = 256;  // events waiting for a run; more are dropped, by eventRank
    std::chrono::milliseconds timeout{10000};
    std::size_t loggedOutput = 4096;  // bytes of a run's output kept in the log
};

// Where the program --exec names is: an absolute path as given, a relative one that has a slash
// from the working directory, a bare name on PATH (absolute entries only) or in the system's
// program directories.
struct HookProgram {
    std::string path;
    std::string error;  // why there is none
};
HookProgram findHookProgram(const std::string& given);

// What a run gets on top of lumo-scan's own environment: LUMO_EVENT, LUMO_TIME, LUMO_NETWORK,
// LUMO_IP, LUMO_MAC, LUMO_VENDOR, LUMO_NAME, LUMO_EARLIER_IP (moved), LUMO_REASON and LUMO_KNOWN
// (paused, resumed), LUMO_COUNT (missed), each empty when unknown or of another kind, and
// LUMO_DROPPED: how many events were dropped since the last run started.
std::vector<std::string> hookEnvironment(const WatchEvent& event, std::size_t dropped);

class EventHooks {
public:
    // program: absolute, as findHookProgram found it. Runs it without arguments, standard input
    // from /dev/null, in a process group of its own.
    EventHooks(std::string program, HookLimits limits = {});
    // stop()
    ~EventHooks();
    EventHooks(const EventHooks&) = delete;
    EventHooks& operator=(const EventHooks&) = delete;

    // Queues a run for each event and returns at once. The queue is kept in eventRank order, the
    // older first within a rank, so that a flood of new devices cannot hold back the gateway or a
    // device the user asked about. Past the bound the last in that order are dropped, never one of
    // the first three ranks, with one log line and one line on standard error for all of them.
    void run(const std::vector<WatchEvent>& events);

    // Drops what is queued, kills the process group of every child of this process (the watch is
    // ending) and returns once each run under way has been reaped. Nothing runs after.
    void stop();

private:
    void work();
    void runOne(const WatchEvent& event, std::size_t dropped);

    struct Queued {
        int rank = 0;
        WatchEvent event;
    };

    const std::string m_program;
    const HookLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Queued> m_queue;
    std::size_t m_dropped = 0;  // since the last run started
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

}  // namespace lumo
