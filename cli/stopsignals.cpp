/*
 * Handles stop signals for a watch. The constructor blocks SIGINT, SIGTERM and SIGHUP on the
 * calling thread, installs a handler that only sets a flag, and ignores SIGPIPE. Everything it
 * replaces is saved in one file-level Saved record, which the destructor restores in reverse
 * order. waitUntil unblocks the signals only inside ppoll, so the handler runs there, and received
 * reads the flag it set.
 */
#include "cli/stopsignals.h"

#include <poll.h>
#include <pthread.h>
#include <algorithm>
#include <csignal>
#include <ctime>

namespace lumo {
namespace {

// Once set, this flag stays set; nothing in this file clears it.
volatile std::sig_atomic_t g_received = 0;

extern "C" void onStopSignal(int) {
    g_received = 1;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : kStopSignals) {
        ::sigaddset(&set, signal);
    }
    return set;
}

struct Saved {
    sigset_t mask;
    // Holds one saved action per entry of kStopSignals, in the same order.
    struct sigaction actions[3];
    struct sigaction pipe;
};
Saved g_saved;

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = stopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &g_saved.mask);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t n = 0; n < std::size(kStopSignals); ++n) {
        ::sigaction(kStopSignals[n], &action, &g_saved.actions[n]);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &g_saved.pipe);
}

StopSignals::~StopSignals() {
    for (std::size_t n = 0; n < std::size(kStopSignals); ++n) {
        ::sigaction(kStopSignals[n], &g_saved.actions[n], nullptr);
    }
    ::sigaction(SIGPIPE, &g_saved.pipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &g_saved.mask, nullptr);
}

bool StopSignals::received() const {
    return g_received != 0;
}

bool StopSignals::waitUntil(Clock::time_point deadline) {
    sigset_t open;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &open);
    for (const int signal : kStopSignals) {
        ::sigdelset(&open, signal);
    }
    // The first pass always waits, even past the deadline, so that a pending signal is taken.
    for (bool first = true; !received(); first = false) {
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() && !first) {
            return false;
        }
        // A deadline already past still takes a signal that is pending.
        left = std::max(left, Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        // The time left is split into seconds and nanoseconds: 1.25 s gives {1, 250000000}.
        const timespec timeout{static_cast<std::time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        // The signals are let through only inside the wait: one that came before it is taken at
        // its start, none is lost between the test and the wait.
        ::ppoll(nullptr, 0, &timeout, &open);
    }
    return true;
}

}  // namespace lumo
