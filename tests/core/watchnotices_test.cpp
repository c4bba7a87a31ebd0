/*
 * Checks how noticesOf turns watch events into notices: which kinds are told, their bilingual
 * summaries and bodies, the folding of many new devices into one notice, the gateway first, pause
 * and resume reasons, and a count of events left untold. A fixture pins the zone to UTC for each
 * case so times of day in bodies are fixed, then restores the caller's zone.
 */
#include "scan/watchnotices.h"

#include <cstdlib>
#include <ctime>
#include <optional>

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Kind = WatchEventKind;

// Every event is on the same /24. tellMe defaults to false, which keeps gone and back events out
// of the notices.
WatchEvent event(Kind kind, const std::string& ip, const std::string& mac, bool tellMe = false) {
    WatchEvent e;
    e.kind = kind;
    e.network = "198.51.100.0/24";
    e.ip = ip;
    e.mac = mac;
    e.tellMe = tellMe;
    return e;
}

WatchEvent named(WatchEvent e, const std::string& vendor, const std::string& name) {
    e.vendor = vendor;
    e.name = name;
    return e;
}

// The news of n devices at 198.51.100.10 and on.
std::vector<WatchEvent> newDevices(int n) {
    std::vector<WatchEvent> events;
    for (int i = 0; i < n; ++i) {
        events.push_back(event(Kind::New, "198.51.100." + std::to_string(10 + i),
                               "00:11:22:00:00:" + std::to_string(10 + i)));
    }
    return events;
}

struct Case {
    const char* what;
    std::vector<WatchEvent> events;
    std::vector<WatchNotice> notices;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

// The times of day in the notices are UTC's here, wherever the test runs.
class NoticesOf : public ::testing::TestWithParam<Case> {
protected:
    // The change to TZ is followed by tzset so local-time conversion in the code under test uses
    // UTC. TearDown undoes both.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // nullopt keeps an unset TZ apart from an empty one, so TearDown can unset it again.
        m_zone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (m_zone) {
            ::setenv("TZ", m_zone->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_zone;
};

// 13:05 UTC on a day of 2026.
const HistoryClock::time_point kFiveAfterOne = HistoryClock::time_point(std::chrono::seconds(1797426300));

WatchEvent lastSeenAt(WatchEvent e, HistoryClock::time_point at) {
    e.lastSeen = at;
    return e;
}

// Pause and resume events carry the gateway address and MAC that the body shows, along with the
// reason and the count of known devices that answered.
WatchEvent ofWatch(Kind kind, PauseReason reason, std::size_t known) {
    WatchEvent e = event(kind, "198.51.100.1", "00:11:22:00:00:01");
    e.pauseReason = reason;
    e.known = known;
    return e;
}

TEST_P(NoticesOf, TellsWhatTheUserAskedFor) {
    const std::vector<WatchNotice> notices = noticesOf(GetParam().events);
    // Sizes are checked first so the loop can index both lists.
    ASSERT_EQ(notices.size(), GetParam().notices.size());
    for (std::size_t i = 0; i < notices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notices[i].summary, GetParam().notices[i].summary);
        EXPECT_EQ(notices[i].body, GetParam().notices[i].body);
        // device is the MAC and address for single-device notices, and empty for counts and watch
        // notices.
        EXPECT_EQ(notices[i].device, GetParam().notices[i].device);
    }
}

const std::string kMac = "00:11:22:33:44:55";
// The set second bit of the first octet marks a locally administered MAC. Its notice shows fixed
// bilingual text in place of the vendor string.
const std::string kLocalMac = "02:00:00:00:01:0a";  // the locally administered bit

// Up to three new devices are told one by one, and four or more are counted in one notice. The
// count lists the first five addresses, followed by an ellipsis only when there are more: five
// devices show none, forty show one.
INSTANTIATE_TEST_SUITE_P(
    Events, NoticesOf,
    ::testing::Values(
        Case{"nothing happened", {}, {}},
        Case{"a new device with its maker and name",
             {named(event(Kind::New, "198.51.100.23", kMac), "Acme Ltd", "printer.lan")},
             {{"New device/新设备",
               "printer.lan\n198.51.100.23 · 00:11:22:33:44:55\nAcme Ltd",
               {kMac, "198.51.100.23"}}}},
        Case{"a new device nobody knows",
             {event(Kind::New, "198.51.100.23", kMac)},
             {{"New device/新设备", "198.51.100.23 · 00:11:22:33:44:55", {kMac, "198.51.100.23"}}}},
        Case{"a phone's private address has no maker, whatever the vendor text says",
             {named(event(Kind::New, "198.51.100.24", kLocalMac), "locally administered", "phone.lan")},
             {{"New device/新设备",
               "phone.lan\n198.51.100.24 · 02:00:00:00:01:0a\nLocally administered/本地管理地址",
               {kLocalMac, "198.51.100.24"}}}},
        Case{"three new devices are told one by one",
             newDevices(3),
             {{"New device/新设备",
               "198.51.100.10 · 00:11:22:00:00:10",
               {"00:11:22:00:00:10", "198.51.100.10"}},
              {"New device/新设备",
               "198.51.100.11 · 00:11:22:00:00:11",
               {"00:11:22:00:00:11", "198.51.100.11"}},
              {"New device/新设备",
               "198.51.100.12 · 00:11:22:00:00:12",
               {"00:11:22:00:00:12", "198.51.100.12"}}}},
        Case{
            "four are counted in one notice of no device",
            newDevices(4),
            {{"4 new devices/4 台新设备", "198.51.100.10, 198.51.100.11, 198.51.100.12, 198.51.100.13", {}}}},
        Case{"a storm lists a few addresses",
             newDevices(40),
             {{"40 new devices/40 台新设备",
               "198.51.100.10, 198.51.100.11, 198.51.100.12, 198.51.100.13, 198.51.100.14 …",
               {}}}},
        Case{"gone and back only of devices the user asked about; moved never",
             {event(Kind::Gone, "198.51.100.30", "00:11:22:00:00:30"),
              lastSeenAt(event(Kind::Gone, "198.51.100.31", "00:11:22:00:00:31", true), kFiveAfterOne),
              event(Kind::Back, "198.51.100.32", "00:11:22:00:00:32"),
              event(Kind::Back, "198.51.100.33", "00:11:22:00:00:33", true),
              event(Kind::Moved, "198.51.100.34", "00:11:22:00:00:34", true)},
             {{"Device left/设备已离开",
               "198.51.100.31 · 00:11:22:00:00:31\nLast seen 13:05/最后出现 13:05",
               {"00:11:22:00:00:31", "198.51.100.31"}},
              {"Device back/设备已回来",
               "198.51.100.33 · 00:11:22:00:00:33",
               {"00:11:22:00:00:33", "198.51.100.33"}}}},
        Case{"the gateway always, first, and a storm does not swallow it",
             [] {
                 std::vector<WatchEvent> events = newDevices(5);
                 // The gateway event is pushed after the five new devices, yet it is expected
                 // first.
                 events.push_back(named(event(Kind::Gateway, "198.51.100.1", kMac), "Acme Ltd", ""));
                 return events;
             }(),
             {{"Gateway changed/网关已变更",
               "198.51.100.1 · 00:11:22:33:44:55\nAcme Ltd",
               {kMac, "198.51.100.1"}},
              {"5 new devices/5 台新设备",
               "198.51.100.10, 198.51.100.11, 198.51.100.12, 198.51.100.13, 198.51.100.14",
               {}}}},
        Case{"a pause and a resumption say why, with the gateway as the scan found it",
             {ofWatch(Kind::Paused, PauseReason::OtherNetwork, 1),
              ofWatch(Kind::Resumed, PauseReason::None, 3)},
             {{"Watch resumed/监视已恢复",
               "198.51.100.0/24\nThe watched network is back/被监视的网络已回来\n3 known devices answered/"
               "已知设备应答 3 台\n198.51.100.1 · 00:11:22:00:00:01",
               {}},
              {"Watch paused/监视已暂停",
               "198.51.100.0/24\nAnother network is behind the interface/网卡后面是另一个网络\n1 known "
               "devices "
               "answered/已知设备应答 1 台\n198.51.100.1 · 00:11:22:00:00:01",
               {}}}},
        Case{"events a restart could not tell are counted",
             {[] {
                 WatchEvent missed = event(Kind::Missed, "", "");
                 // Missed names no device. Its count goes into the summary and the time of day of
                 // since into the body.
                 missed.count = 12;
                 missed.since = kFiveAfterOne;
                 return missed;
             }()},
             {{"12 events not told/12 个事件未通知", "198.51.100.0/24\nsince/自 13:05", {}}}}));

}  // namespace
}  // namespace lumo
