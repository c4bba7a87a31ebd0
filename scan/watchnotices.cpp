#include "scan/watchnotices.h"

#include <cstddef>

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

// The name found, then the address and the MAC, then the maker: for a locally administered MAC
// no maker is known, and the notice says that the device hides its own.
std::string bodyOf(const WatchEvent& event) {
    std::string body;
    if (!event.name.empty()) {
        body = event.name + "\n";
    }
    body += event.ip + " · " + event.mac;
    if (locallyAdministered(event.mac)) {
        body += "\nprivate address";
    } else if (!event.vendor.empty()) {
        body += "\n" + event.vendor;
    }
    return body;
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
    for (const WatchEvent* event : eventsOf(events, WatchEventKind::Gateway, false)) {
        notices.push_back(noticeOf(*event, "Gateway changed/网关已变更"));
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
