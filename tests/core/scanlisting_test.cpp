/*
 * Checks how scan results are rendered for a terminal and for export. terminalText turns control
 * characters, invalid bytes and characters that reorder or hide text into visible escapes, and
 * displayWidth counts the result in terminal columns. listingOf builds a fixed listing on which
 * listingTable, listingCsv, listingTsv and listingJson are each held to exact output. Setting
 * names or history on the listing changes which columns and JSON members carry values.
 */
#include "cli/scanlisting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "text/terminal.h"

namespace lumo {
namespace {

TEST(TerminalText, EscapesWhatCouldMoveRecolourOrReorderALine) {
    struct Case {
        std::string text;
        std::string shown;
        std::size_t width;  // of the shown text
    };
    // CJK and fullwidth characters count two columns each, a combining mark none, and an escape
    // one per character: \x1b[31mred is 4 + 7 = 11; the soft hyphen stays, 4 + 1 + 6 = 11.
    const Case cases[] = {
        {"printer", "printer", 7},
        {"打印机", "打印机", 6},
        {"ＡＢ", "ＡＢ", 4},            // fullwidth
        {"e\xCC\x81", "e\xCC\x81", 1},  // e and a combining acute
        {"\x1b[31mred", "\\x1b[31mred", 11},
        {"a\tb\r\n", "a\\x09b\\x0d\\x0a", 14},
        {"del\x7f", "del\\x7f", 7},
        {"\xC2\x9B"
         "2J",
         "\\u{009b}2J", 10},  // C1 CSI
        {"abc\xE2\x80\xAE"
         "fed",
         "abc\\u{202e}fed", 14},                                       // right-to-left override
        {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u{2066}x\\u{2069}", 17},      // isolates
        {"a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c", 19},              // line and paragraph separators
        {"zero\u200Bwidth\uFEFF", "zero\\u{200b}width\\u{feff}", 25},  // format characters
        {"soft\u00ADhyphen", "soft\u00ADhyphen", 11},                  // drawn as a hyphen
        {"bad\xFF"
         "byte",
         "bad\\xffbyte", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(terminalText(c.text), c.shown);
        EXPECT_EQ(displayWidth(terminalText(c.text)), c.width);
    }
}

ScanListing listingOf(std::vector<Device> devices) {
    ScanListing listing;
    listing.interfaceName = "eth0";
    listing.address = "198.51.100.1";
    listing.prefix = "198.51.100.";
    listing.devices = std::move(devices);
    // Only the first MAC gets a vendor, so the rows show both a filled and an empty Vendor cell.
    listing.vendorOf = [](const Device& device) { return device.MAC == "02:00:00:00:01:01" ? "Acme" : ""; };
    return listing;
}

TEST(ScanListing, TableColumnsLineUpByDisplayWidth) {
    ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "打印机", true},
                                     {"198.51.100.12", "02:00:00:00:01:02", "\x1b[2Jx", false}});
    // Names and history are keyed by MAC and IP together.
    listing.names = {{{{"02:00:00:00:01:02", "198.51.100.12"}, DeviceNames{"", "nas.local", ""}}}};
    // The first device's history marks it new, shown in the last column; the second is already
    // known.
    listing.history = ScanHistory{{{"02:00:00:00:01:01", "198.51.100.9"}, DeviceHistory{true, {}, {}}},
                                  {{"02:00:00:00:01:02", "198.51.100.12"}, DeviceHistory{false, {}, {}}}};
    // 打印机 is six columns wide, the escape eight.
    EXPECT_EQ(listingTable(listing),
              "IP             MAC                Online  Vendor  Name       Remark    New\n"
              "198.51.100.9   02:00:00:00:01:01  yes     Acme               打印机    new\n"
              "198.51.100.12  02:00:00:00:01:02  no              nas.local  \\x1b[2Jx\n");
}

TEST(ScanListing, CsvIsTheExportWithoutItsByteOrderMark) {
    // A remark starting with = gets a leading apostrophe so a spreadsheet shows it as text instead
    // of evaluating it.
    const ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "=1+1", true}});
    EXPECT_EQ(listingCsv(listing),
              "\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n"
              "\"198.51.100.9\",\"02:00:00:00:01:01\",\"'=1+1\",\"true\",\"Acme\",\"\"\r\n");
}

TEST(ScanListing, JsonSaysNullForWhatWasNotAskedAndReplacesBytesThatAreNotUtf8) {
    ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "bad\xFF", true}});
    // With names and history unset, the members that depend on them are null rather than empty.
    const auto without = nlohmann::json::parse(listingJson(listing));
    const auto& device = without.at("devices").at(0);
    EXPECT_EQ(device.at("remark"), "bad\xEF\xBF\xBD");
    EXPECT_EQ(device.at("vendor"), "Acme");
    for (const char* key : {"name", "names", "first_seen", "new"}) {
        EXPECT_TRUE(device.at(key).is_null()) << key;
    }

    // An empty names map and a history entry turn those members into values: a names object with
    // each source null, new false and a first_seen time.
    listing.names = std::map<std::pair<std::string, std::string>, DeviceNames>{};
    listing.history = ScanHistory{{{"02:00:00:00:01:01", "198.51.100.9"},
                                   DeviceHistory{false, std::chrono::system_clock::from_time_t(0), {}}}};
    const auto with = nlohmann::json::parse(listingJson(listing));
    const auto& known = with.at("devices").at(0);
    EXPECT_EQ(known.at("names"), (nlohmann::json{{"dns", nullptr}, {"mdns", nullptr}, {"netbios", nullptr}}));
    EXPECT_TRUE(known.at("name").is_null());
    EXPECT_EQ(known.at("new"), false);
    // Time zero formats with the year 1970.
    EXPECT_EQ(known.at("first_seen").get<std::string>().substr(0, 4), "1970");
}

TEST(ScanListing, JsonSaysWhereWhenHowLongAndHowManyAnswered) {
    ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "", true},
                                     {"198.51.100.12", "02:00:00:00:01:02", "", false},
                                     {"198.51.100.14", "02:00:00:00:01:04", "", true}});
    listing.started = std::chrono::system_clock::from_time_t(0);
    listing.duration = std::chrono::milliseconds(1234);
    const auto document = nlohmann::json::parse(listingJson(listing));
    EXPECT_EQ(document.at("interface"), "eth0");
    EXPECT_EQ(document.at("address"), "198.51.100.1");
    EXPECT_EQ(document.at("prefix"), "198.51.100.0/24");
    EXPECT_EQ(document.at("started"), rfc3339(listing.started));
    EXPECT_EQ(document.at("duration_ms"), 1234);
    // answered counts the devices reported online, two of the three here, and is an integer.
    EXPECT_TRUE(document.at("answered").is_number_integer());
    EXPECT_EQ(document.at("answered"), 2);
    EXPECT_EQ(document.at("devices").size(), 3u);

    // With no devices answered is 0, not null.
    listing.devices.clear();
    EXPECT_EQ(nlohmann::json::parse(listingJson(listing)).at("answered"), 0);
}

TEST(ScanListing, TsvHasTheCsvsColumnsWithTheFirstName) {
    ScanListing listing = listingOf({{"198.51.100.9", "02:00:00:00:01:01", "=1+1", true},
                                     {"198.51.100.12", "02:00:00:00:01:02", "a\tb", false}});
    // Of the names, the first non-empty one, nas.local, is exported; NAS after it is not. The tab
    // in the remark is escaped so it cannot split a column.
    listing.names = {{{{"02:00:00:00:01:02", "198.51.100.12"}, DeviceNames{"", "nas.local", "NAS"}}}};
    EXPECT_EQ(listingTsv(listing),
              "IP\tMAC\tRemark\tOnline\tVendor\tName\n"
              "198.51.100.9\t02:00:00:00:01:01\t'=1+1\ttrue\tAcme\t\n"
              "198.51.100.12\t02:00:00:00:01:02\ta\\tb\tfalse\t\tnas.local\n");
}

}  // namespace
}  // namespace lumo
