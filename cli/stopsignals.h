// SIGINT, SIGTERM and SIGHUP as a watch takes them: blocked on every thread (and so on every
// thread started after), let through only while the watch waits, so that no other thread's call
// is interrupted by them.
#pragma once

#include <chrono>

namespace lumo {

class StopSignals {
public:
    using Clock = std::chrono::steady_clock;

    // Blocks the signals on the calling thread and sets their handler; also ignores SIGPIPE, so
    // that a closed standard output is an error to report (children get every signal's default).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Sleeps until deadline, or until one of the signals comes; true once one has come.
    bool waitUntil(Clock::time_point deadline);
    bool received() const;
};

}  // namespace lumo
