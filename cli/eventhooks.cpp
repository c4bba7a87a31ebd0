/*
 * Runs one program for each watch event on a fixed pool of worker threads, and hands it the event
 * in environment variables. run() inserts events into a queue kept in ascending eventRank order,
 * drops from its tail past the limit, and wakes the workers. Each worker takes the front event,
 * runs the program under a timeout and an output cap, and logs how it went. stop() clears the
 * queue, kills children until no run is in flight, then joins the workers; the destructor calls
 * it. m_mutex guards the queue, m_dropped, m_running and m_stopping, and m_changed signals a
 * change to any of them.
 */
#include "cli/eventhooks.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "cli/messages.h"
#include "cli/scanlisting.h"
#include "logging/logger.h"
#include "process/childprocess.h"
#include "process/program.h"
#include "scan/eventrank.h"

namespace lumo {
namespace {

// Past this a run is ended as one that talks without end.
constexpr std::size_t kLargestOutput = 1 << 20;

// How often stop() kills again while a run it raced with is still being started.
constexpr auto kStopRetry = std::chrono::milliseconds(20);

}  // namespace

// A name with a slash is made absolute and normalized, so the stored path no longer depends on the
// working directory. The result carries either a path or a message.
HookProgram findHookProgram(const std::string& given) {
    if (given.find('/') == std::string::npos) {
        if (std::optional<std::string> found = findProgram(given)) {
            return {*found, {}};
        }
        return {{}, say(Message::HookNotFound, {given})};
    }
    std::error_code failed;
    const std::string path = std::filesystem::absolute(given, failed).lexically_normal().string();
    if (failed || !isExecutableFile(path)) {
        return {{}, say(Message::HookNotExecutable, {given})};
    }
    return {path, {}};
}

// Every variable is always set, and those that do not apply to the event's kind are empty:
// LUMO_EARLIER_IP only for Moved, LUMO_COUNT only for Missed, LUMO_REASON and LUMO_KNOWN only for
// Paused and Resumed.
std::vector<std::string> hookEnvironment(const WatchEvent& event, std::size_t dropped) {
    const auto onlyIf = [](bool told, const std::string& value) { return told ? value : std::string(); };
    const bool ofTheWatch = event.kind == WatchEventKind::Paused || event.kind == WatchEventKind::Resumed;
    return {std::string("LUMO_EVENT=") + watchEventName(event.kind),
            "LUMO_TIME=" + rfc3339(event.time),
            "LUMO_NETWORK=" + event.network,
            "LUMO_IP=" + event.ip,
            "LUMO_MAC=" + event.mac,
            "LUMO_VENDOR=" + event.vendor,
            "LUMO_NAME=" + event.name,
            "LUMO_EARLIER_IP=" + onlyIf(event.kind == WatchEventKind::Moved, event.earlierIp),
            "LUMO_REASON=" + onlyIf(ofTheWatch, event.reason),
            "LUMO_KNOWN=" + onlyIf(ofTheWatch, std::to_string(event.known)),
            "LUMO_COUNT=" + onlyIf(event.kind == WatchEventKind::Missed, std::to_string(event.count)),
            "LUMO_DROPPED=" + std::to_string(dropped)};
}

// Exactly limits.running workers start here and live until stop().
EventHooks::EventHooks(std::string program, HookLimits limits)
    : m_program(std::move(program)), m_limits(limits) {
    // Idle workers wait on the condition: nothing wakes between events.
    for (std::size_t n = 0; n < m_limits.running; ++n) {
        m_workers.emplace_back([this] { work(); });
    }
}

EventHooks::~EventHooks() {
    stop();
}

void EventHooks::run(const std::vector<WatchEvent>& events) {
    std::size_t dropped = 0;
    std::size_t waiting = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        for (const WatchEvent& event : events) {
            const int rank = eventRank(event);
            // The comparison "rank < queued.rank" finds the first entry with a higher rank. Equal
            // ranks therefore keep their arrival order, and the front holds the lowest rank value.
            const auto after =
                std::upper_bound(m_queue.begin(), m_queue.end(), rank,
                                 [](int of, const Queued& queued) { return of < queued.rank; });
            m_queue.insert(after, Queued{rank, event});
            // Example with queued = 2 and ranks 1 and 5 waiting: a rank 3 arrives, giving 1, 3, 5.
            // The 5 is dropped only if it is above kLastKeptRank, so kept ranks can grow the queue
            // past the limit.
            if (m_queue.size() > m_limits.queued && m_queue.back().rank > kLastKeptRank) {
                m_queue.pop_back();
                ++dropped;
            }
        }
        // The count builds up until a worker passes it to its next run as LUMO_DROPPED.
        m_dropped += dropped;
        waiting = m_queue.size();
    }
    m_changed.notify_all();
    if (dropped > 0) {
        logInfo("hook runs dropped", {{"program", m_program},
                                      {"dropped", std::to_string(dropped)},
                                      {"queued", std::to_string(waiting)}});
        tellOnStandardError(say(Message::HooksDropped, {std::to_string(dropped), std::to_string(waiting)}));
    }
}

void EventHooks::stop() {
    std::unique_lock lock(m_mutex);
    // This is set before the kills, so work() returns at its next wake and runOne() logs a killed
    // run as stopped rather than failed.
    m_stopping = true;
    m_queue.clear();
    m_changed.notify_all();
    // A run that a worker starts between two kills is caught by the next one.
    while (m_running > 0) {
        killRunningChildren();
        m_changed.wait_for(lock, kStopRetry, [this] { return m_running == 0; });
    }
    lock.unlock();
    // On a second call m_running is already zero, and joinable() skips the workers that were
    // joined.
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

// The lock is held except while the program runs. m_running counts the runs between unlock and
// relock, and stop() waits on that count.
void EventHooks::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            return;
        }
        const WatchEvent event = std::move(m_queue.front().event);
        m_queue.pop_front();
        // The exchange gives the drop count to exactly one run and resets it.
        const std::size_t dropped = std::exchange(m_dropped, 0);
        ++m_running;
        lock.unlock();
        runOne(event, dropped);
        lock.lock();
        --m_running;
        // notify_all also wakes stop()'s wait for m_running to reach zero.
        m_changed.notify_all();
    }
}

void EventHooks::runOne(const WatchEvent& event, std::size_t dropped) {
    std::string output;
    const std::string error = runProgramAt(
        m_program, {}, hookEnvironment(event, dropped), {m_limits.timeout, kLargestOutput},
        [&](std::string_view chunk) {
            // This keeps at most loggedOutput bytes: once output is full, min makes the length
            // zero. Example with a limit of 100: holding 80, a 50-byte chunk adds its first 20.
            output.append(
                chunk.substr(0, m_limits.loggedOutput - std::min(output.size(), m_limits.loggedOutput)));
            return true;
        },
        true);
    LogAttrs attrs = {
        {"program", m_program}, {"event", watchEventName(event.kind)}, {"ip", event.ip}, {"mac", event.mac}};
    if (!output.empty()) {
        attrs.push_back({"output", output});
    }
    bool stopped = false;  // killed by stop(): the watch ended it, not a fault of the program
    {
        std::lock_guard lock(m_mutex);
        // This is read after the run, so a stop() that came during it marks the run as stopped.
        stopped = m_stopping;
    }
    if (!error.empty()) {
        attrs.push_back({"err", error});
    }
    // A stopped run's error goes only to the log, not to standard error.
    if (!error.empty() && !stopped) {
        tellOnStandardError(
            say(Message::HookFailed, {m_program, watchEventName(event.kind), event.mac, error}));
    }
    logInfo(error.empty() ? "hook ran" : stopped ? "hook stopped" : "hook failed", attrs);
}

}  // namespace lumo
