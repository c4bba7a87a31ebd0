// The window's watch of one network: a scan at each interval while the window is open, its list
// swapped into the table while the table shows that network, its events told through the notifier.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QMetaObject>
#include <QTimer>

#include "app/windowstate.h"

namespace lumo {

// The intervals of the menu, in its order.
inline constexpr std::chrono::minutes kWatchIntervals[] = {std::chrono::minutes(1), std::chrono::minutes(5),
                                                           std::chrono::minutes(15), std::chrono::hours(1)};

// Watches the network the table shows (its interface as scanned), every interval, in place of a
// watch under way.
void startWatch(WindowState& state, std::chrono::minutes interval);
// No watch from now on; a watch scan under way ends by itself and changes nothing.
void stopWatch(WindowState& state);
// The interval of the watch under way, paused or not; nullopt without one.
std::optional<std::chrono::minutes> watchInterval(const WindowState& state);
// On the UI thread, once the user's own scan has ended: a watch scan that waited for it runs now.
void resumeWatch(WindowState& state);
// Nothing of the watch uses the history now.
bool watchIsIdle(const WindowState& state);

// One watch scan: its own copy of the remarks and its own list, which the session fills.
struct WatchRun {
    std::uint64_t number = 0;
    std::uint64_t pressesAtStart = 0;  // the user's presses of the scan button when it began
    bool listed = false;               // the completion step has ended: what is left may be cut short
    bool swappedIn = false;
    RemarkMap remarks;
    std::vector<Device> devices;
    std::unique_ptr<ScanSession> session;  // last: it goes first
};

class WindowWatch {
public:
    WindowWatch(WindowState& state, ScanRequest request, std::int64_t networkId,
                std::chrono::minutes interval);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    std::chrono::minutes interval() const { return m_interval; }
    bool stopped() const { return m_stopped; }
    bool idle() const { return !m_run || m_run->session->ended(); }
    // Stops the timer and takes the line away; the scan under way reports nothing more.
    void stop();
    // Watching request's network, neither stopped nor paused.
    bool keepsWatchOn(const ScanRequest& request) const;
    // From now on every interval: the next scan is an interval away.
    void setInterval(std::chrono::minutes interval);
    // A scan that is due and waited runs now, unless something still holds it back.
    void retryIfDue();
    // Tells what changed on the watched network, found by a watch scan or a scan of the user's.
    void onEvents(const std::vector<WatchEvent>& events);

private:
    void onDue();
    bool mustWait() const;
    void waitForInput();
    bool interfaceStillThere() const;
    void startRun();
    ScanReports runReports(std::uint64_t number);
    WatchRun* currentRun(std::uint64_t number);
    void onListed(std::uint64_t number, const ScanListed& listed);
    void onRecorded(std::uint64_t number, const RecordedScan& recorded);
    void swapIn(WatchRun& run);
    void pause();
    void connectNotifier();
    void showDevice(const MacAtIp& device);
    void updateLine(bool announceIt);

    WindowState& m_state;
    const ScanRequest m_request;
    const std::string m_network;  // "198.51.100.0/24"
    std::int64_t m_networkId;     // 0 until a recorded scan says
    std::chrono::minutes m_interval;
    std::chrono::system_clock::time_point m_next;
    bool m_due = false;
    bool m_paused = false;
    bool m_stopped = false;
    bool m_toldNoServer = false;
    std::uint64_t m_runs = 0;
    QTimer m_timer;  // also the context of every call handed to the UI thread
    QMetaObject::Connection m_focusWait;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<WatchRun> m_run;  // last: its threads report to what is above
};

}  // namespace lumo
