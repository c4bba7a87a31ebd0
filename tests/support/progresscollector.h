// Drains a progress channel on its own thread, as the window's relay does, keeping every record.
#pragma once

#include <thread>
#include <vector>

#include "discovery/sweep.h"

namespace lumo::testing {

class ProgressCollector {
public:
    explicit ProgressCollector(ProgressChannel& channel)
        : m_thread([this, &channel] {
              while (auto record = channel.receive()) {
                  m_records.push_back(*record);
              }
          }) {}
    ~ProgressCollector() { wait(); }
    ProgressCollector(const ProgressCollector&) = delete;
    ProgressCollector& operator=(const ProgressCollector&) = delete;

    // Every record, once the channel has been closed.
    const std::vector<scanProgress>& records() {
        wait();
        return m_records;
    }

private:
    void wait() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    std::vector<scanProgress> m_records;
    std::thread m_thread;  // declared last: it starts once m_records exists
};

}  // namespace lumo::testing
