#include "history/historyworker.h"

namespace lumo {

HistoryWorker::HistoryWorker(History& history)
    : m_history(history), m_thread([this] {
          for (;;) {
              std::function<void(History&)> task;
              {
                  std::unique_lock lock(m_mutex);
                  m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
                  if (m_stopping) {
                      return;
                  }
                  task = std::move(m_tasks.front());
                  m_tasks.pop_front();
              }
              task(m_history);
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

}  // namespace lumo
