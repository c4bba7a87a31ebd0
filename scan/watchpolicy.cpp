/*
 * Runs one watch as calls that a front end drives in order. due() checks that the interface still
 * holds the watched address, request() builds the scan, and judge() reads the recorded scan's
 * network and gateway to resume or pause. The catch-up then tells stored events after m_toldUpTo:
 * catchUpQuery, readCatchUp on a thread that may wait, and caughtUp. scanned() joins judge and the
 * catch-up, and told() stores the place under keptAs. m_pause, m_route and m_toldGatewayMac carry
 * the pause state from one scan to the next.
 */
#include "scan/watchpolicy.h"

#include <algorithm>

#include "discovery/address.h"

namespace lumo {

// Without a network id nothing is read and read stays false, so caughtUp tells nothing. Otherwise
// events come after query.after, or after a place stored for this interface and watch id when the
// history has one.
CaughtUp readCatchUp(History& history, const CatchUpQuery& query) {
    CaughtUp read;
    if (query.network == 0) {
        return read;
    }
    read.read = true;
    read.from = query.after;
    if (query.keptPlace) {
        if (const std::optional<std::int64_t> kept =
                history.watcherPlace(query.network, query.keptPlace->first, query.keptPlace->second)) {
            read.from = kept;  // a restart tells what the last run did not
        }
    }
    // With no place at all, only the history's newest id is taken, so the watch starts telling
    // from there and reports nothing older.
    if (!read.from) {
        read.untold.lastId = history.lastEventId();  // from now on
        return read;
    }
    // Events older than notBefore, or beyond kMostToldAtOnce, come back counted as missed, which
    // caughtUp turns into one Missed event.
    read.untold = history.untoldEvents(query.network, *read.from, query.notBefore, kMostToldAtOnce);
    return read;
}

WatchPolicy::WatchPolicy(WatchTarget target, WatchWorld world)
    : m_target(std::move(target)),
      m_world(std::move(world)),
      m_ifaceName(interfaceOfLabel(m_target.label)),
      m_toldUpTo(m_target.toldUpTo) {
    // The two routes start equal, so no route change can be seen before a scan has run.
    m_nextDue = m_world.clock() + (m_target.scanAtOnce ? std::chrono::seconds(0) : m_target.interval);
    m_route = m_world.defaultGateway ? m_world.defaultGateway(m_ifaceName) : std::string();
    m_routeNow = m_route;
}

// The next due time is set before any check, so a paused watch is still looked at again an
// interval from now.
WatchDue WatchPolicy::due() {
    m_nextDue = m_world.clock() + m_target.interval;
    WatchDue due;
    const Interfaces now = m_world.listInterfaces();
    const auto found = now.nameToSubnet.find(m_target.label);
    // A listing error, a label no longer listed, or a subnet that differs from the watched prefix
    // pauses the watch without a scan. pauseFor returns an event only the first time, so repeated
    // calls tell nothing more. Only judge resumes.
    if (!now.error.empty() || found == now.nameToSubnet.end() || found->second != m_target.prefix) {
        due.tell = pauseFor(PauseReason::AddressGone, nullptr);  // looked for again at the next
        // These events never pass through judge, so they are logged here.
        for (const WatchEvent& event : due.tell) {
            logWatchEvent(event);
        }
        return due;
    }
    // The next hop read now becomes m_routeNow for this scan; judge compares it with m_route to
    // tell a changed route from another network.
    m_routeNow = m_world.defaultGateway ? m_world.defaultGateway(m_ifaceName) : std::string();
    due.scan = true;
    return due;
}

ScanRequest WatchPolicy::request() const {
    ScanRequest request{m_target.label, m_target.prefix, m_ifaceName, m_target.lookUpNames};
    request.grace = m_target.grace;
    request.vendorOf = m_target.vendorOf;
    request.watchedNetwork = m_target.network;
    return request;
}

std::vector<WatchEvent> WatchPolicy::judge(const WatchScanEnd& end) {
    // Set on every end, even one without news: the ARP table was read but nothing could be probed.
    m_unprobed = end.listed && !end.probesSent;
    std::vector<WatchEvent> own;
    // An unrecorded scan changes neither the pause nor the place.
    if (!end.news) {
        return own;
    }
    const ScanNews& news = *end.news;
    if (m_target.network == 0) {
        m_target.network = news.networkId;  // the watch's first scan says which it watches
    }
    // Takes one before the lowest id among this scan's events, capped at the history's last. With
    // lastEventId 57 and events 55 to 57 it becomes 54, so the catch-up in scanned tells those
    // three.
    if (!m_toldUpTo) {
        // Begun before any recorded scan said where the events stood: its own scan's are its first.
        m_toldUpTo = news.lastEventId;
        for (const WatchEvent& event : news.events) {
            m_toldUpTo = std::min(*m_toldUpTo, event.id - 1);
        }
    }
    // On the same network the current next hop is accepted, and a pause ends with a Resumed event.
    // Clearing m_toldGatewayMac lets the same foreign gateway be told again after a later
    // departure.
    if (news.networkId == m_target.network) {
        m_route = m_routeNow;  // another next hop to the same network: a router changed
        if (paused()) {
            m_pause = PauseReason::None;
            m_toldGatewayMac.clear();
            own.push_back(ofWatch(WatchEventKind::Resumed, &news));
        }
    } else {
        // The gateway's address answers from a MAC the watched network's gateway never had: told
        // whatever network the scan turned out to be, once while it stays so.
        if (!news.gatewayMac.empty() && news.gatewayMac != news.watchedGatewayMac &&
            news.gatewayMac != m_toldGatewayMac) {
            m_toldGatewayMac = news.gatewayMac;
            own.push_back(ofWatch(WatchEventKind::Gateway, &news));
        }
        // RouteChanged when the next hop differs from the one the watched network was last seen
        // behind, else OtherNetwork.
        const std::vector<WatchEvent> paused =
            pauseFor(m_routeNow != m_route ? PauseReason::RouteChanged : PauseReason::OtherNetwork, &news);
        own.insert(own.end(), paused.begin(), paused.end());
    }
    // Vendors are filled before logging, so the logged events already carry them.
    fillVendors(own);
    for (const WatchEvent& event : own) {
        logWatchEvent(event);
    }
    return own;
}

CatchUpQuery WatchPolicy::catchUpQuery() const {
    CatchUpQuery query;
    query.network = m_target.network;
    query.after = m_toldUpTo;
    // The kept place is asked for only until caughtUp has handled one read; later reads go by
    // m_toldUpTo alone.
    if (m_target.keptAs && !m_placeLooked) {
        query.keptPlace = std::make_pair(m_ifaceName, *m_target.keptAs);
    }
    query.notBefore = m_world.now() - kCatchUpAtMost;
    return query;
}

std::vector<WatchEvent> WatchPolicy::caughtUp(const CaughtUp& read) {
    std::vector<WatchEvent> tell;
    if (!read.read) {
        return tell;
    }
    // On the first read for a watch kept under an id, the stored place replaces whatever
    // m_toldUpTo held.
    if (m_target.keptAs && !m_placeLooked) {
        m_placeLooked = true;
        m_toldUpTo = read.from.value_or(read.untold.lastId);  // a restart's place, or the start's
    }
    // after is the place this read is filtered by, and the place then moves to the newest id read.
    // With m_toldUpTo 40 and a read holding events 38 to 45 with lastId 45, only 41 to 45 are told
    // and the place becomes 45.
    const std::int64_t after = m_toldUpTo.value_or(read.untold.lastId);
    m_toldUpTo = std::max(after, read.untold.lastId);
    if (!read.from) {
        return tell;  // the first read of a watch that had no place: it starts from here
    }
    // Events beyond the read's limits are told as one Missed event, placed before the individual
    // ones.
    if (read.untold.missed > 0) {
        WatchEvent missed;
        missed.kind = WatchEventKind::Missed;
        missed.time = m_world.now();
        missed.network = prefixNetwork(m_target.prefix);
        missed.count = read.untold.missed;
        missed.since = read.untold.missedSince;
        logWatchEvent(missed);
        tell.push_back(std::move(missed));
    }
    for (const WatchEvent& event : read.untold.events) {
        if (event.id > after) {  // a read that overlapped an earlier one tells nothing twice
            tell.push_back(event);
        }
    }
    fillVendors(tell);
    return tell;
}

std::vector<WatchEvent> WatchPolicy::scanned(const WatchScanEnd& end, History& history) {
    std::vector<WatchEvent> own = judge(end);
    std::vector<WatchEvent> news = caughtUp(readCatchUp(history, catchUpQuery()));
    // judge puts Resumed alone at the front, so it leads and the stored events follow. Otherwise
    // the stored events come first and the Gateway and Paused events last.
    const bool resumed = !own.empty() && own.front().kind == WatchEventKind::Resumed;
    std::vector<WatchEvent>& first = resumed ? own : news;
    std::vector<WatchEvent>& last = resumed ? news : own;
    // first refers to own or to news, so the joined list is built in place and returned by value.
    first.insert(first.end(), last.begin(), last.end());
    return first;
}

void WatchPolicy::told(History& history) {
    // Nothing is stored for the window's watch (no keptAs), before the network is known, or before
    // any place was read.
    if (m_target.keptAs && m_target.network != 0 && m_toldUpTo) {
        history.keepWatcherPlace(m_target.network, m_ifaceName, *m_target.keptAs, *m_toldUpTo, m_world.now());
    }
}

std::chrono::steady_clock::duration WatchPolicy::untilDue() const {
    // Clamped so that an overdue watch reports zero rather than a negative wait.
    return std::max(m_nextDue - m_world.clock(), std::chrono::steady_clock::duration::zero());
}

void WatchPolicy::setInterval(std::chrono::seconds interval) {
    m_target.interval = interval;
    m_nextDue = m_world.clock() + interval;
}

// Says a pause once, and again when its reason changes.
std::vector<WatchEvent> WatchPolicy::pauseFor(PauseReason reason, const ScanNews* news) {
    // m_pause is set before ofWatch, so the event's pauseReason is the new reason.
    if (reason == m_pause) {
        return {};
    }
    m_pause = reason;
    return {ofWatch(WatchEventKind::Paused, news)};
}

// An event of the watch itself: the gateway's address and the MAC it answered from in the scan.
WatchEvent WatchPolicy::ofWatch(WatchEventKind kind, const ScanNews* news) const {
    WatchEvent event;
    event.kind = kind;
    event.time = m_world.now();
    event.network = prefixNetwork(m_target.prefix);
    // Uses the scan's gateway address when it has one, else the next hop read at the last due() or
    // at construction.
    event.ip = news != nullptr && !news->gatewayIp.empty() ? news->gatewayIp : m_routeNow;
    event.mac = news != nullptr ? news->gatewayMac : std::string();
    if (kind == WatchEventKind::Paused || kind == WatchEventKind::Resumed) {
        // Paused events carry the reason just set; Resumed events carry None and the "again" text.
        // known is the number of answering known devices, or 0 without news.
        event.pauseReason = kind == WatchEventKind::Paused ? m_pause : PauseReason::None;
        event.reason = reasonText(event.pauseReason, news);
        event.known = news != nullptr ? news->watched.present : 0;
    }
    return event;
}

std::string WatchPolicy::reasonText(PauseReason reason, const ScanNews* news) const {
    // With news this reads, for example, "3 of 12 known devices answered"; without news, as for
    // AddressGone from due(), it is empty.
    const std::string devices = news == nullptr
                                    ? std::string()
                                    : std::to_string(news->watched.present) + " of " +
                                          std::to_string(news->watched.known) + " known devices answered";
    switch (reason) {
        case PauseReason::AddressGone:
            return m_ifaceName + " no longer has the address " + addressOfLabel(m_target.label);
        case PauseReason::RouteChanged:
            return "the default route of " + m_ifaceName + " changed from " +
                   (m_route.empty() ? "none" : m_route) + " to " +
                   (m_routeNow.empty() ? "none" : m_routeNow) +
                   ", and another network is behind it: " + devices;
        case PauseReason::OtherNetwork: return "another network is behind " + m_ifaceName + ": " + devices;
        case PauseReason::None: break;
    }
    // Reached for None, the reason a Resumed event carries.
    return "the watched network is behind " + m_ifaceName + " again: " + devices;
}

void WatchPolicy::fillVendors(std::vector<WatchEvent>& events) const {
    for (WatchEvent& event : events) {
        // Only events that lack a vendor and have a MAC are looked up, and only when vendorOf is
        // set.
        if (event.vendor.empty() && m_target.vendorOf && !event.mac.empty()) {
            event.vendor = vendorCsvText(m_target.vendorOf(event.mac));
        }
    }
}

}  // namespace lumo
