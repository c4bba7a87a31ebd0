#include "scan/watchnotices.h"

#include <cstddef>
#include <ctime>

#include "identity/vendors.h"

namespace lumo {
namespace {

// More new devices than this in one scan are told in one notice that counts them.
constexpr std::size_t kMostNewOneByOne = 3;
// The addresses a counting notice lists before it stops.
constexpr std::size_t kMostListedAddresses = 5;

bool locallyAdministered(const std::string& mac) {
    // The address's own bit: an empty registry knows it.
    static const VendorRegistry none;
    return none.lookup(mac).kind == MacVendor::Kind::LocallyAdministered;
}

// "14:05", the local time of day.
std::string timeOfDay(HistoryClock::time_point at) {
    const std::time_t seconds = HistoryClock::to_time_t(at);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// The name found, then the address and the MAC, then the maker: for a locally administered MAC
// no maker is known, and the notice says that the device hides its own. A device gone says when
// it was last seen.
std::string bodyOf(const WatchEvent& event) {
    std::string body;
    if (!event.name.empty()) {
        body = event.name + "\n";
    }
    body += event.ip + " · " + event.mac;
    if (locallyAdministered(event.mac)) {
        body += "\nLocally administered/本地管理地址";
    } else if (!event.vendor.empty()) {
        body += "\n" + event.vendor;
    }
    if (event.kind == WatchEventKind::Gone) {
        const std::string seen = timeOfDay(event.lastSeen);
        body += "\nLast seen " + seen + "/最后出现 " + seen;
    }
    return body;
}

const char* pauseText(PauseReason reason) {
    switch (reason) {
        case PauseReason::AddressGone: return "The interface no longer has the address/网卡已没有该地址";
        case PauseReason::RouteChanged: return "The default route changed/默认路由已变化";
        case PauseReason::OtherNetwork: return "Another network is behind the interface/网卡后面是另一个网络";
        case PauseReason::None: break;
    }
    return "The watched network is back/被监视的网络已回来";
}

// The network, why, how many of its known devices answered, and the gateway as the scan found it.
WatchNotice watchNoticeOf(const WatchEvent& event, const char* summary) {
    WatchNotice notice;
    notice.summary = summary;
    const std::string known = std::to_string(event.known);
    notice.body = event.network + "\n" + pauseText(event.pauseReason) + "\n" + known +
                  " known devices answered/已知设备应答 " + known + " 台";
    if (!event.ip.empty()) {
        notice.body += "\n" + (event.mac.empty() ? event.ip : event.ip + " · " + event.mac);
    }
    return notice;
}

WatchNotice noticeOf(const WatchEvent& event, const char* summary) {
    return {summary, bodyOf(event), {event.mac, event.ip}};
}

WatchNotice countOf(const std::vector<const WatchEvent*>& news) {
    WatchNotice notice;
    const std::string count = std::to_string(news.size());
    notice.summary = count + " new devices/" + count + " 台新设备";
    for (std::size_t i = 0; i < news.size() && i < kMostListedAddresses; ++i) {
        notice.body += (i == 0 ? "" : ", ") + news[i]->ip;
    }
    if (news.size() > kMostListedAddresses) {
        notice.body += " …";
    }
    return notice;
}

std::vector<const WatchEvent*> eventsOf(const std::vector<WatchEvent>& events, WatchEventKind kind,
                                        bool askedOnly) {
    std::vector<const WatchEvent*> found;
    for (const WatchEvent& event : events) {
        if (event.kind == kind && (event.tellMe || !askedOnly)) {
            found.push_back(&event);
        }
    }
    return found;
}

}  // namespace

std::vector<WatchNotice> noticesOf(const std::vector<WatchEvent>& events) {
    std::vector<WatchNotice> notices;
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Resumed, false)) {
        notices.push_back(watchNoticeOf(*event, "Watch resumed/监视已恢复"));
    }
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Gateway, false)) {
        notices.push_back(noticeOf(*event, "Gateway changed/网关已变更"));
    }
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Paused, false)) {
        notices.push_back(watchNoticeOf(*event, "Watch paused/监视已暂停"));
    }
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Missed, false)) {
        const std::string count = std::to_string(event->count);
        WatchNotice missed{count, event->network, {}};
        missed.summary.append(" events not told/").append(count).append(" 个事件未通知");
        missed.body.append("\nsince/自 ").append(timeOfDay(event->since));
        notices.push_back(std::move(missed));
    }
    const std::vector<const WatchEvent*> news = eventsOf(events, WatchEventKind::New, false);
    if (news.size() > kMostNewOneByOne) {
        notices.push_back(countOf(news));
    } else {
        for (const WatchEvent* event : news) {
            notices.push_back(noticeOf(*event, "New device/新设备"));
        }
    }
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Gone, true)) {
        notices.push_back(noticeOf(*event, "Device left/设备已离开"));
    }
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Back, true)) {
        notices.push_back(noticeOf(*event, "Device back/设备已回来"));
    }
    return notices;
}

}  // namespace lumo
