// The window's watch of one network: a scan at each interval while the window is open, its list
// swapped into the table while the table shows that network, what the watch tells shown through
// the notifier. When to scan, pause and resume, and what to tell, is the core's WatchPolicy.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QMetaObject>
#include <QTimer>

#include "app/windowstate.h"
#include "scan/watchpolicy.h"

namespace lumo {

// Watches the network the table shows (its interface as scanned), every interval, in place of a
// watch under way.
void startWatch(WindowState& state, std::chrono::minutes interval);
// No watch from now on; a watch scan under way ends by itself and changes nothing.
void stopWatch(WindowState& state);
// The interval of the watch under way, paused or not; nullopt without one.
std::optional<std::chrono::minutes> watchInterval(const WindowState& state);
// On the UI thread, once the user's own scan has ended: a watch scan that waited for it runs now,
// and what that scan kept on the watched network is told.
void resumeWatch(WindowState& state);
// Nothing of the watch uses the history now.
bool watchIsIdle(const WindowState& state);

// One watch scan: its own copy of the remarks and its own list, which the session fills.
struct WatchScanRun {
    std::uint64_t number = 0;
    std::uint64_t pressesAtStart = 0;  // the user's presses of the scan button when it began
    bool listed = false;               // the completion step has ended: what is left may be cut short
    bool swappedIn = false;
    WatchScanEnd end;
    RemarkMap remarks;
    std::vector<Device> devices;
    std::unique_ptr<ScanSession> session;  // last: it goes first
};

class WindowWatch {
public:
    WindowWatch(WindowState& state, const ScanRequest& request, std::int64_t networkId,
                std::chrono::minutes interval);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    std::chrono::minutes interval() const { return m_interval; }
    bool stopped() const { return m_stopped; }
    std::int64_t network() const { return m_policy.network(); }
    bool idle() const { return !m_run || m_run->session->ended(); }
    // Stops the timer and takes the line away; the scan under way reports nothing more.
    void stop();
    // Watching request's network, and not stopped.
    bool keepsWatchOn(const ScanRequest& request) const;
    // From now on every interval: the next scan is an interval away.
    void setInterval(std::chrono::minutes interval);
    // A scan that is due and waited runs now, unless something still holds it back.
    void retryIfDue();
    // Tells what was kept on the watched network since the last telling: a scan of the user's.
    void catchUp();

private:
    void onDue();
    bool mustWait() const;
    void waitForInput();
    void startRun();
    void startTimer();
    ScanReports runReports(std::uint64_t number);
    WatchScanRun* currentRun(std::uint64_t number);
    void onListed(std::uint64_t number, const ScanListed& listed);
    void onRecorded(std::uint64_t number, const RecordedScan& recorded);
    void onEnded(std::uint64_t number);
    void tell(std::vector<WatchEvent> events);
    void connectNotifier();
    // A notice's outcome (error empty: shown): said and logged once as notices begin to fail, said
    // once as one is shown again; the line keeps the latest why. No server was said already.
    void noticeAnswered(const std::string& error);
    void updateLine(bool announceIt);

    WindowState& m_state;
    const std::string m_network;  // "198.51.100.0/24"
    std::chrono::minutes m_interval;
    WatchPolicy m_policy;
    std::chrono::system_clock::time_point m_next;
    bool m_due = false;
    bool m_stopped = false;
    bool m_toldNoServer = false;
    std::string m_noticeFailure;  // why the last notice failed; empty once one is shown
    bool m_toldUnprobed = false;
    std::uint64_t m_runs = 0;
    QTimer m_timer;  // also the context of every call handed to the UI thread
    QMetaObject::Connection m_focusWait;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<WatchScanRun> m_run;  // last: its threads report to what is above
};

}  // namespace lumo
