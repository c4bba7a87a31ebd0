/*
 * Tests the log formatting helpers: appendLogText, which quotes and escapes a value only when it
 * must, formatLogTime and formatFallbackTime, which render an instant in the local time zone, and
 * formatRecord and formatFallbackRecord, which lay out a whole line. TimeZoneTest sets TZ per test
 * and puts the earlier value back in TearDown, so zone changes do not leak into other tests.
 */
#include "logging/logformat.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct QuoteCase {
    const char* name;
    std::string text;
    std::string written;
};

void PrintTo(const QuoteCase& c, std::ostream* out) {
    *out << c.name;
}

class LogTextTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(LogTextTest, QuotesOnlyWhatNeedsIt) {
    std::string out;
    appendLogText(out, GetParam().text);
    EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogTextTest,
    ::testing::Values(
        QuoteCase{"plain", "arp", "arp"}, QuoteCase{"empty", "", R"("")"},
        QuoteCase{"space", "start arp", R"("start arp")"},
        QuoteCase{"count_message", "扫描完成，共找到 3 个设备\n", "\"扫描完成，共找到 3 个设备\\n\""},
        QuoteCase{"chinese_alone", "读取ARP表失败", "读取ARP表失败"},
        QuoteCase{"no_break_space", "a\u00a0b", R"("a\u00a0b")"},
        QuoteCase{"ideographic_space", "a\u3000b", R"("a\u3000b")"},
        QuoteCase{"lone_backslash", R"(C:\dir)", R"(C:\dir)"}, QuoteCase{"lone_del", "x\x7fy", "x\x7fy"},
        QuoteCase{"del_when_quoted", "x\x7f y", R"("x\x7f y")"},
        QuoteCase{"backslash_when_quoted", "a b\\", R"("a b\\")"},
        QuoteCase{"bad_utf8_byte", "bad\xff", R"("bad\xff")"},
        QuoteCase{"truncated_utf8", "\xe6\x89", R"("\xe6\x89")"}, QuoteCase{"equals", "k=v", R"("k=v")"},
        QuoteCase{"double_quote", "say \"hi\"", R"("say \"hi\"")"},
        QuoteCase{"named_controls", "\a\b\f\r\t\v", R"("\a\b\f\r\t\v")"},
        QuoteCase{"other_control", std::string("\x01\x00", 2), R"("\x01\x00")"},
        QuoteCase{"replacement_character", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
        QuoteCase{"zero_width_space", "a\u200bb", R"("a\u200bb")"},
        QuoteCase{"private_use", "\ue000", R"("\ue000")"},
        QuoteCase{"astral_format_char", "\U000e0001", R"("\U000e0001")"}, QuoteCase{"emoji", "🔴✅", "🔴✅"}),
    [](const auto& info) { return std::string(info.param.name); });

// 2024-03-07 01:15:30.250999 UTC
const LogClock::time_point kInstant = LogClock::time_point(std::chrono::microseconds(1709774130250999LL));

class TimeZoneTest : public ::testing::Test {
protected:
    // tzset after setenv makes the C library reread TZ now, so the next conversion already uses
    // the new zone.
    void useZone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    void TearDown() override {
        if (m_previous) {
            ::setenv("TZ", m_saved.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // TZ is read when the fixture is built, before any test changes it; the text is copied because
    // a later setenv may invalidate the pointer getenv returned.
    const char* m_previous = std::getenv("TZ");
    std::string m_saved = m_previous ? m_previous : "";
};

TEST_F(TimeZoneTest, RecordTimeHasMillisecondsAndOffset) {
    // POSIX TZ offsets run the other way: "CST-8" is eight hours east of UTC, so 01:15:30 UTC
    // prints as 09:15:30+08:00; "NST3:30" is three and a half hours west, giving 21:45:30 on the
    // day before with -03:30. The .250999 fraction prints as .250, so milliseconds are truncated,
    // not rounded.
    useZone("CST-8");
    EXPECT_EQ(formatLogTime(kInstant), "2024-03-07T09:15:30.250+08:00");
    useZone("NST3:30");
    EXPECT_EQ(formatLogTime(kInstant), "2024-03-06T21:45:30.250-03:30");
    useZone("UTC0");
    EXPECT_EQ(formatLogTime(kInstant), "2024-03-07T01:15:30.250Z");
}

TEST_F(TimeZoneTest, TimesBefore1970AreTheTimeTheyAre) {
    useZone("UTC0");
    // Minus 123 ms must floor to the second before the epoch: 23:59:59 with 877 ms, which is 1000
    // minus 123; truncating toward zero would give 00:00:00 and a negative fraction.
    const LogClock::time_point justBefore{std::chrono::milliseconds(-123)};
    EXPECT_EQ(formatLogTime(justBefore), "1969-12-31T23:59:59.877Z");
    EXPECT_EQ(formatFallbackTime(justBefore), "1969/12/31 23:59:59");
    const LogClock::time_point wholeSecond{std::chrono::seconds(-86400)};
    EXPECT_EQ(formatLogTime(wholeSecond), "1969-12-31T00:00:00.000Z");
}

TEST_F(TimeZoneTest, RecordLayout) {
    useZone("CST-8");
    // The message and the err value contain spaces, so both are quoted, while "end" stays bare;
    // every record is one line ending in a single line feed.
    EXPECT_EQ(formatRecord(kInstant, "读取 ARP 表失败", {{"err", "执行 arp 命令失败: exit status 1"}}),
              "time=2024-03-07T09:15:30.250+08:00 level=INFO msg=\"读取 ARP 表失败\" "
              "err=\"执行 arp 命令失败: exit status 1\"\n");
    EXPECT_EQ(formatRecord(kInstant, "end", {}), "time=2024-03-07T09:15:30.250+08:00 level=INFO msg=end\n");
}

TEST_F(TimeZoneTest, FallbackLeavesTheMessageAloneAndEndsWithOneLineFeed) {
    useZone("CST-8");
    // The fallback form leaves the message unquoted and does not double its own trailing line
    // feed, yet attribute values are still quoted, as "a b" shows.
    EXPECT_EQ(formatFallbackRecord(kInstant, "扫描完成，共找到 3 个设备\n", {}),
              "2024/03/07 09:15:30 INFO 扫描完成，共找到 3 个设备\n");
    EXPECT_EQ(formatFallbackRecord(kInstant, "读取 ARP 表失败", {{"err", "a b"}}),
              "2024/03/07 09:15:30 INFO 读取 ARP 表失败 err=\"a b\"\n");
}

}  // namespace
}  // namespace lumo
