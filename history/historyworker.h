// The history's reads and changes that a window asks for, run one at a time on a thread of their
// own: a large history, or another lumo holding the file, never keeps the window's thread waiting.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "history/history.h"

namespace lumo {

class HistoryWorker {
public:
    explicit HistoryWorker(History& history);
    // Finishes the task under way and drops those not started.
    ~HistoryWorker();
    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;

    // Runs task on the worker's thread once the tasks posted before it have run. The task hands
    // its result on by itself.
    void post(std::function<void(History&)> task);

    // True while no task runs or waits. Only the poster's thread can make it false again.
    bool idle();

private:
    History& m_history;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void(History&)>> m_tasks;
    bool m_stopping = false;
    bool m_running = false;  // a task is under way
    std::thread m_thread;    // last: it starts once the rest exists
};

}  // namespace lumo
