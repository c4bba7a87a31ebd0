// The watch of one network, the same for the window and lumo-scan: when a scan is due, when the
// watch pauses and resumes, and what it tells. The front ends keep only their timer (a QTimer, a
// ppoll) and what they make of the events (lines, hook runs, notices).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/interfaces.h"
#include "history/history.h"
#include "scan/scansession.h"
#include "scan/watchevents.h"
#include "scan/watchintervals.h"

namespace lumo {

// A restart tells what it did not tell for at most this long; older events are one `missed`.
inline constexpr auto kCatchUpAtMost = std::chrono::hours(24);
// The events told at once at most; more are one `missed` too.
inline constexpr std::size_t kMostToldAtOnce = 10000;

// What a watch takes from the world; tests give their own.
struct WatchWorld {
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<HistoryClock::time_point()> now = [] { return HistoryClock::now(); };
    std::function<Interfaces()> listInterfaces = getAllInterfaces;
    // The next hop of the interface's default route; empty when it has none.
    std::function<std::string(const std::string& ifaceName)> defaultGateway;
};

struct WatchTarget {
    std::string label;         // "eth0 (198.51.100.1)": the interface and the address watched from
    std::string prefix;        // "198.51.100."
    std::int64_t network = 0;  // the history's id of the watched network; 0: the first scan's
    std::chrono::seconds interval = kDefaultWatchInterval;
    std::chrono::seconds grace = kDefaultGrace;
    bool lookUpNames = true;
    bool scanAtOnce = true;  // false: the first scan is an interval away (the table shows a fresh one)
    // lumo-scan --watch-id: the name under which the history keeps where the next start picks up.
    // nullopt: kept nowhere (the window's watch).
    std::optional<std::string> keptAs;
    // The last event the watcher takes as told when it starts: the history's last when it begins,
    // or as the last recorded scan said. nullopt: just before its first scan's events, or the
    // history's last when it is read before that.
    std::optional<std::int64_t> toldUpTo;
    std::function<MacVendor(const std::string& mac)> vendorOf;  // the events' makers; empty: none
};

// What a front end does when the watch is due.
struct WatchDue {
    bool scan = false;             // false: the interface lacks the address; look again at the next
    std::vector<WatchEvent> tell;  // the pause that this says, to tell now
};

// How the watch's own scan ended, as its session reported it.
struct WatchScanEnd {
    bool listed = false;           // the ARP table was read
    bool probesSent = true;        // false: every device is 🔴 because nothing could be asked
    std::optional<ScanNews> news;  // none: the scan was not recorded
};

// What a read of the history for a watcher asks: its network's events after its place.
struct CatchUpQuery {
    std::int64_t network = 0;           // 0: no network to read of yet
    std::optional<std::int64_t> after;  // nullopt: none; from the last event kept when read
    // A restart's place kept under this interface and id, taken over after when there is one.
    std::optional<std::pair<std::string, std::string>> keptPlace;
    HistoryClock::time_point notBefore;
};

// What such a read found, on whichever thread it ran.
struct CaughtUp {
    bool read = false;                 // false: there was no network to read of
    std::optional<std::int64_t> from;  // the place it read after; nullopt: it only took the last
    UntoldEvents untold;
};
CaughtUp readCatchUp(History& history, const CatchUpQuery& query);

// The policy reads nothing of the history itself: a front end runs readCatchUp where it may wait
// on the database (lumo-scan in its loop, the window on its history worker) and hands the result
// to caughtUp. Only told() writes, where the watch keeps its place.
class WatchPolicy {
public:
    WatchPolicy(WatchTarget target, WatchWorld world);

    // Call when untilDue() has passed: the next is an interval away from now.
    WatchDue due();
    // The scan to start after due() said so.
    ScanRequest request() const;
    // Once that scan has ended: what the watch itself tells of it, a resumption, or a changed
    // gateway and a pause.
    std::vector<WatchEvent> judge(const WatchScanEnd& end);
    // Every event kept on the watched network since the last telling, whichever process recorded
    // it: the read to run, then what to tell of its answer (each event once, however often read).
    CatchUpQuery catchUpQuery() const;
    std::vector<WatchEvent> caughtUp(const CaughtUp& read);
    // judge and the catch-up at once, for a front end that may wait on the database: a
    // resumption, the events, a changed gateway and a pause, in that order.
    std::vector<WatchEvent> scanned(const WatchScanEnd& end, History& history);
    // The front end has told all it was handed: where a restart picks up is kept, if anywhere.
    void told(History& history);

    std::chrono::steady_clock::duration untilDue() const;
    // The next scan is interval away from now.
    void setInterval(std::chrono::seconds interval);

    const WatchTarget& target() const { return m_target; }
    std::int64_t network() const { return m_target.network; }
    bool paused() const { return m_pause != PauseReason::None; }
    PauseReason pauseReason() const { return m_pause; }
    // The last scan could not send a probe.
    bool unprobed() const { return m_unprobed; }

private:
    std::vector<WatchEvent> pauseFor(PauseReason reason, const ScanNews* news);
    WatchEvent ofWatch(WatchEventKind kind, const ScanNews* news) const;
    std::string reasonText(PauseReason reason, const ScanNews* news) const;
    void fillVendors(std::vector<WatchEvent>& events) const;

    WatchTarget m_target;
    const WatchWorld m_world;
    const std::string m_ifaceName;
    std::chrono::steady_clock::time_point m_nextDue;
    std::string m_route;                     // the default route's next hop the watched network is behind
    std::string m_routeNow;                  // that of the scan under way
    std::optional<std::int64_t> m_toldUpTo;  // the last event told; nullopt: not read yet
    bool m_placeLooked = false;              // a kept place was looked for
    PauseReason m_pause = PauseReason::None;
    std::string m_toldGatewayMac;  // told while paused: not again until it changes
    bool m_unprobed = false;
};

}  // namespace lumo
