#include "cli/eventhooks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/scanlisting.h"
#include "logging/logger.h"
#include "process/childprocess.h"
#include "process/program.h"

namespace lumo {
namespace {

// Past this a run is ended as one that talks without end.
constexpr std::size_t kLargestOutput = 1 << 20;

// How often stop() kills again while a run it raced with is still being started.
constexpr auto kStopRetry = std::chrono::milliseconds(20);

}  // namespace

HookProgram findHookProgram(const std::string& given) {
    if (given.find('/') == std::string::npos) {
        if (std::optional<std::string> found = findProgram(given)) {
            return {*found, {}};
        }
        return {{}, "no program " + given + " on PATH"};
    }
    std::error_code failed;
    const std::string path = std::filesystem::absolute(given, failed).lexically_normal().string();
    if (failed || !isExecutableFile(path)) {
        return {{}, given + " is not an executable file"};
    }
    return {path, {}};
}

std::vector<std::string> hookEnvironment(const WatchEvent& event) {
    return {std::string("LUMO_EVENT=") + watchEventName(event.kind),
            "LUMO_TIME=" + rfc3339(event.time),
            "LUMO_NETWORK=" + event.network,
            "LUMO_IP=" + event.ip,
            "LUMO_MAC=" + event.mac,
            "LUMO_VENDOR=" + event.vendor,
            "LUMO_NAME=" + event.name,
            "LUMO_EARLIER_IP=" + (event.kind == WatchEventKind::Moved ? event.earlierIp : std::string())};
}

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
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        for (const WatchEvent& event : events) {
            if (m_queue.size() < m_limits.queued) {
                m_queue.push_back(event);
            } else {
                ++dropped;
            }
        }
    }
    m_changed.notify_all();
    if (dropped > 0) {
        logInfo("hook runs dropped", {{"program", m_program},
                                      {"dropped", std::to_string(dropped)},
                                      {"queued", std::to_string(m_limits.queued)}});
        std::fprintf(stderr, "lumo-scan: --exec: %zu events dropped, %zu already waiting\n", dropped,
                     m_limits.queued);
    }
}

void EventHooks::stop() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
    m_changed.notify_all();
    // A run that a worker starts between two kills is caught by the next one.
    while (m_running > 0) {
        killRunningChildren();
        m_changed.wait_for(lock, kStopRetry, [this] { return m_running == 0; });
    }
    lock.unlock();
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void EventHooks::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) {
            return;
        }
        const WatchEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        runOne(event);
        lock.lock();
        --m_running;
        m_changed.notify_all();
    }
}

void EventHooks::runOne(const WatchEvent& event) {
    std::string output;
    const std::string error = runProgramAt(
        m_program, {}, hookEnvironment(event), {m_limits.timeout, kLargestOutput},
        [&](std::string_view chunk) {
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
        stopped = m_stopping;
    }
    if (!error.empty()) {
        attrs.push_back({"err", error});
    }
    if (!error.empty() && !stopped) {
        std::fprintf(stderr, "lumo-scan: --exec %s for %s %s: %s\n", m_program.c_str(),
                     watchEventName(event.kind), event.mac.c_str(), error.c_str());
    }
    logInfo(error.empty() ? "hook ran" : stopped ? "hook stopped" : "hook failed", attrs);
}

}  // namespace lumo
