// The lines lumo-scan --watch writes for its events, in each format, and what a run of --exec gets.
#include "cli/eventoutput.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/eventhooks.h"
#include "cli/scanlisting.h"

namespace lumo {
namespace {

// 2026-12-17 14:05:03 UTC
const HistoryClock::time_point kFound = HistoryClock::from_time_t(1797516303);

// Builds a fixed event at kFound on one network, address and MAC. Name and vendor default to
// empty, and only Moved gets an earlier address, so the other kinds show how empty fields are
// written.
WatchEvent eventOf(WatchEventKind kind, std::string name = "", std::string vendor = "") {
    WatchEvent event;
    event.kind = kind;
    event.time = kFound;
    event.network = "198.51.100.0/24";
    event.ip = "198.51.100.15";
    event.mac = "02:00:00:00:01:05";
    event.vendor = std::move(vendor);
    event.name = std::move(name);
    event.earlierIp = kind == WatchEventKind::Moved ? "198.51.100.14" : "";
    return event;
}

// The zone for one test: the table writes local time.
class InZone {
public:
    // Saves TZ if it was set, sets the zone and calls tzset so that local-time conversion sees the
    // change at once.
    explicit InZone(const char* zone) {
        if (const char* before = std::getenv("TZ")) {
            m_before = before;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the saved TZ, or unsets it if there was none, then calls tzset again so the zone
    // does not leak into later tests.
    ~InZone() {
        if (m_before) {
            ::setenv("TZ", m_before->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Left empty when TZ was unset, which is kept apart from TZ set to an empty string.
    std::optional<std::string> m_before;
};

TEST(EventOutput, JsonLinesHoldOneObjectPerEvent) {
    struct Case {
        WatchEvent event;
        const char* json;
    };
    const InZone utc("UTC");
    // Empty vendor and name become null rather than "". earlier_ip appears only for moved, and the
    // keys keep one fixed order.
    const Case cases[] = {
        {eventOf(WatchEventKind::New, "nas.local", "Acme"),
         R"({"event":"new","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":"Acme","name":"nas.local"})"},
        {eventOf(WatchEventKind::Gone),
         R"({"event":"gone","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":null,"name":null})"},
        {eventOf(WatchEventKind::Back, "", "Acme"),
         R"({"event":"back","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":"Acme","name":null})"},
        {eventOf(WatchEventKind::Moved, "nas.local"),
         R"({"event":"moved","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":null,"name":"nas.local","earlier_ip":"198.51.100.14"})"},
        {eventOf(WatchEventKind::Gateway),
         R"({"event":"gateway","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":null,"name":null})"},
        // A line feed or a byte that is not UTF-8 cannot split the line or break the parser.
        {eventOf(WatchEventKind::New, "two\nlines \xff"),
         R"({"event":"new","time":"2026-12-17T14:05:03+00:00","network":"198.51.100.0/24","ip":"198.51.100.15",)"
         R"("mac":"02:00:00:00:01:05","vendor":null,"name":"two\nlines )"
         "\xEF\xBF\xBD"
         R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // JSON has no header. Each event is one line ending in LF that must parse on its own. The
        // line feed in the name is escaped, and the byte that is not UTF-8 is replaced by the
        // three bytes shown in the case.
        EXPECT_EQ(eventHeader(OutputFormat::Json), "");
        EXPECT_EQ(eventLine(OutputFormat::Json, c.event), std::string(c.json) + "\n");
        EXPECT_TRUE(nlohmann::json::accept(eventLine(OutputFormat::Json, c.event)));
    }
}

TEST(EventOutput, CsvAndTsvRowsFollowOneHeader) {
    const InZone zone("Asia/Shanghai");
    // Times are written in the local zone with its offset, as the +08:00 here shows.
    const std::string time = rfc3339(kFound);
    ASSERT_EQ(time, "2026-12-17T22:05:03+08:00");
    struct Case {
        OutputFormat format;
        WatchEvent event;
        std::string row;
    };
    // In CSV, the vendor starting with "=" gains an apostrophe, inner quotes are doubled and the
    // comma stays inside the quotes. In TSV, the tab, the line feed and the backslash are escaped,
    // and non-ASCII text is kept as it is. Reason and known stay empty for both.
    const Case cases[] = {
        {OutputFormat::Csv, eventOf(WatchEventKind::Moved, "nas, \"the\" box", "=cmd|' /C calc'!A0"),
         "\"moved\",\"" + time +
             "\",\"198.51.100.0/24\",\"198.51.100.15\",\"02:00:00:00:01:05\",\"'=cmd|' /C calc'!A0\","
             "\"nas, \"\"the\"\" box\",\"198.51.100.14\",\"\",\"\"\r\n"},
        {OutputFormat::Csv, eventOf(WatchEventKind::New),
         "\"new\",\"" + time +
             "\",\"198.51.100.0/24\",\"198.51.100.15\",\"02:00:00:00:01:05\",\"\",\"\",\"\",\"\",\"\"\r\n"},
        {OutputFormat::Tsv, eventOf(WatchEventKind::New, "a\tb\nc\\d", "打印机"),
         "new\t" + time +
             "\t198.51.100.0/24\t198.51.100.15\t02:00:00:00:01:05\t打印机\ta\\tb\\nc\\\\d\t\t\t\n"},
        {OutputFormat::Tsv, eventOf(WatchEventKind::Moved),
         "moved\t" + time + "\t198.51.100.0/24\t198.51.100.15\t02:00:00:00:01:05\t\t\t198.51.100.14\t\t\n"},
    };
    // Both headers hold the same ten columns. The CSV header is quoted and ends in CRLF, and the
    // TSV header is plain and ends in LF.
    EXPECT_EQ(eventHeader(OutputFormat::Csv),
              "\"event\",\"time\",\"network\",\"ip\",\"mac\",\"vendor\",\"name\",\"earlier_ip\",\"reason\","
              "\"known\"\r\n");
    EXPECT_EQ(eventHeader(OutputFormat::Tsv),
              "event\ttime\tnetwork\tip\tmac\tvendor\tname\tearlier_ip\treason\tknown\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(eventLine(c.format, c.event), c.row);
    }
}

TEST(EventOutput, TheTableLineIsOneLineThatMovesNoCursor) {
    const InZone utc("UTC");
    struct Case {
        WatchEvent event;
        const char* line;
    };
    const Case cases[] = {
        {eventOf(WatchEventKind::New, "nas.local", "Acme"),
         "2026-12-17 14:05:03  new      198.51.100.15    02:00:00:00:01:05  Acme  nas.local\n"},
        {eventOf(WatchEventKind::Gone), "2026-12-17 14:05:03  gone     198.51.100.15    02:00:00:00:01:05\n"},
        {eventOf(WatchEventKind::Moved, "nas.local"),
         "2026-12-17 14:05:03  moved    198.51.100.15    02:00:00:00:01:05  nas.local  (was "
         "198.51.100.14)\n"},
        {eventOf(WatchEventKind::Back, "evil\x1b[2J\nname\u202e"),
         "2026-12-17 14:05:03  back     198.51.100.15    02:00:00:00:01:05  "
         "evil\\x1b[2J\\x0aname\\u{202e}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(eventHeader(OutputFormat::Table), "");
        EXPECT_EQ(eventLine(OutputFormat::Table, c.event), c.line);
    }
}

// What the watcher tells of itself: paused and resumed with the gateway's address, why and how
// many known devices answered; missed with how many since when, and no device of its own.
WatchEvent ofTheWatch(WatchEventKind kind, std::string reason, std::size_t known) {
    // The event carries the gateway's address and MAC, with the vendor from eventOf and no name.
    WatchEvent event = eventOf(kind, "", "Acme");
    event.ip = "198.51.100.1";
    event.mac = "02:00:00:00:00:01";
    event.reason = std::move(reason);
    event.known = known;
    return event;
}

WatchEvent missed(std::size_t count) {
    WatchEvent event = eventOf(WatchEventKind::Missed, "nas.local", "Acme");  // none of it is told
    event.count = count;
    // since lies one hour before kFound, which is why the cases show 14:05 where the event time is
    // 15:05.
    event.since = kFound - std::chrono::hours(1);
    return event;
}

TEST(EventOutput, ThePausesAndTheMissedAreToldInEachFormat) {
    const InZone paris("Europe/Paris");
    ASSERT_EQ(rfc3339(kFound), "2026-12-17T15:05:03+01:00");
    struct Case {
        const char* what;
        WatchEvent event;
        std::string json;  // after "event", "time" and "network"
        std::string csv;   // after event, time and network, as the others
        std::string tsv;
        std::string table;  // after the time and the kind
    };
    // The gateway's ip, mac and vendor, no name, no earlier address.
    const std::string gatewayJson =
        R"("ip":"198.51.100.1","mac":"02:00:00:00:00:01","vendor":"Acme","name":null,)";
    const std::string gatewayCsv = R"("198.51.100.1","02:00:00:00:00:01","Acme","","",)";
    const std::string gatewayTsv = "198.51.100.1\t02:00:00:00:00:01\tAcme\t\t\t";
    const std::string gatewayTable = "198.51.100.1     02:00:00:00:00:01  Acme  ";
    // A reason names the interface, whose name is not ours: a formula, a line feed, an escape.
    const std::string hostile = "=1+1\n\x1b[2J no longer has the address 198.51.100.7";
    // Paused and resumed fill reason and known, and the table adds "(N known devices answered)",
    // singular for one. Missed clears the device columns and puts "N events not told since ..." in
    // the reason column, singular for one; the table writes since in local time without an offset.
    const Case cases[] = {
        {"paused", ofTheWatch(WatchEventKind::Paused, "the gateway of eth0 changed", 3),
         gatewayJson + R"("reason":"the gateway of eth0 changed","known":3})",
         gatewayCsv + R"("the gateway of eth0 changed","3")", gatewayTsv + "the gateway of eth0 changed\t3",
         gatewayTable + "the gateway of eth0 changed (3 known devices answered)"},
        {"resumed, one known device", ofTheWatch(WatchEventKind::Resumed, "its gateway answers again", 1),
         gatewayJson + R"("reason":"its gateway answers again","known":1})",
         gatewayCsv + R"("its gateway answers again","1")", gatewayTsv + "its gateway answers again\t1",
         gatewayTable + "its gateway answers again (1 known device answered)"},
        {"paused, no known device answered, a reason of outside text",
         ofTheWatch(WatchEventKind::Paused, hostile, 0),
         gatewayJson + R"("reason":"=1+1\n\u001b[2J no longer has the address 198.51.100.7","known":0})",
         gatewayCsv + "\"'" + hostile + "\",\"0\"",
         gatewayTsv + "'=1+1\\n\x1b[2J no longer has the address 198.51.100.7\t0",
         gatewayTable +
             "=1+1\\x0a\\x1b[2J no longer has the address 198.51.100.7 (0 known devices answered)"},
        {"missed", missed(12), R"("count":12,"since":"2026-12-17T14:05:03+01:00"})",
         R"("","","","","","12 events not told since 2026-12-17T14:05:03+01:00","")",
         "\t\t\t\t\t12 events not told since 2026-12-17T14:05:03+01:00\t",
         "12 events not told since 2026-12-17 14:05:03"},
        {"missed, one", missed(1), R"("count":1,"since":"2026-12-17T14:05:03+01:00"})",
         R"("","","","","","1 event not told since 2026-12-17T14:05:03+01:00","")",
         "\t\t\t\t\t1 event not told since 2026-12-17T14:05:03+01:00\t",
         "1 event not told since 2026-12-17 14:05:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kind = watchEventName(c.event.kind);
        // For example, "paused" becomes "paused " and "resumed" stays "resumed"; the line then
        // adds two more spaces.
        const std::string kindColumn = (kind + "  ").substr(0, 7);  // the table pads it to 7
        EXPECT_EQ(eventLine(OutputFormat::Json, c.event),
                  R"({"event":")" + kind +
                      R"(","time":"2026-12-17T15:05:03+01:00","network":"198.51.100.0/24",)" + c.json + "\n");
        EXPECT_TRUE(nlohmann::json::accept(eventLine(OutputFormat::Json, c.event)));
        EXPECT_EQ(eventLine(OutputFormat::Csv, c.event),
                  "\"" + kind + R"(","2026-12-17T15:05:03+01:00","198.51.100.0/24",)" + c.csv + "\r\n");
        EXPECT_EQ(eventLine(OutputFormat::Tsv, c.event),
                  kind + "\t2026-12-17T15:05:03+01:00\t198.51.100.0/24\t" + c.tsv + "\n");
        EXPECT_EQ(eventLine(OutputFormat::Table, c.event),
                  "2026-12-17 15:05:03  " + kindColumn + "  " + c.table + "\n");
    }
}

TEST(EventHooks, ARunGetsTheEventInItsEnvironmentOnly) {
    const InZone utc("UTC");
    // All twelve variables come in one fixed order, those with nothing to say as "NAME=". Shell
    // text in the name is passed unchanged as a value, and the second argument appears as
    // LUMO_DROPPED.
    EXPECT_EQ(hookEnvironment(eventOf(WatchEventKind::Moved, "$(reboot); rm -rf ~", "Acme"), 0),
              (std::vector<std::string>{"LUMO_EVENT=moved", "LUMO_TIME=2026-12-17T14:05:03+00:00",
                                        "LUMO_NETWORK=198.51.100.0/24", "LUMO_IP=198.51.100.15",
                                        "LUMO_MAC=02:00:00:00:01:05", "LUMO_VENDOR=Acme",
                                        "LUMO_NAME=$(reboot); rm -rf ~", "LUMO_EARLIER_IP=198.51.100.14",
                                        "LUMO_REASON=", "LUMO_KNOWN=", "LUMO_COUNT=", "LUMO_DROPPED=0"}));
    WatchEvent gone = eventOf(WatchEventKind::Gone);
    gone.earlierIp = "198.51.100.9";  // only moved tells an earlier address
    // The eighth entry is LUMO_EARLIER_IP, which stays empty for gone even when the event carries
    // an earlier address.
    EXPECT_EQ(hookEnvironment(gone, 0)[7], "LUMO_EARLIER_IP=");
}

}  // namespace
}  // namespace lumo
