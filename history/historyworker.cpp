/*
 * Runs posted tasks one after another on a single thread, in the order they were posted. post
 * appends to m_tasks under m_mutex and wakes the thread. The thread takes the front task, marks
 * itself running, runs the task outside the lock, and then clears the mark. idle reads both the
 * queue and the mark under the same mutex. The destructor sets m_stopping and joins, so tasks
 * still queued never run.
 */
#include "history/historyworker.h"

namespace lumo {

HistoryWorker::HistoryWorker(History& history)
    : m_history(history), m_thread([this] {
          for (;;) {
              std::function<void(History&)> task;
              {
                  std::unique_lock lock(m_mutex);
                  m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
                  // m_stopping is checked before the queue, so a stop request ends the loop even
                  // when tasks remain.
                  if (m_stopping) {
                      return;
                  }
                  task = std::move(m_tasks.front());
                  m_tasks.pop_front();
                  // Set in the same locked section that pops the task, so idle never sees an empty
                  // queue and no running mark while a task is about to start.
                  m_running = true;
              }
              task(m_history);
              task = nullptr;  // what it holds goes before the worker counts as idle
              std::lock_guard lock(m_mutex);
              m_running = false;
          }
      }) {}

HistoryWorker::~HistoryWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryWorker::post(std::function<void(History&)> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

bool HistoryWorker::idle() {
    std::lock_guard lock(m_mutex);
    return !m_running && m_tasks.empty();
}

}  // namespace lumo
