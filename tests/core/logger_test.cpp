/*
 * Tests the process-wide logger: openLogFile returns an empty string on success or an error text,
 * logInfo writes a structured record, and logLine turns free text into one. The tests check that
 * existing lines in the file survive, that records written from many threads come out whole, and
 * that a failed open leaves the earlier destination in use.
 */
#include "logging/logger.h"

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using testing::TempDir;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Logger, AppendsRecordsAndTurnsForeignLinesIntoRecords) {
    TempDir dir;
    const std::string path = dir.file("lumo.log");
    // A line already in the file must survive the open, which shows the logger appends rather than
    // truncating.
    testing::writeFile(path, "earlier run\n");
    ASSERT_EQ(openLogFile(path), "");

    logInfo("start arp");
    // logLine drops the trailing line feed; the embedded one in "two\nlines" is escaped, so the
    // record stays on one line.
    logLine("icmp: permission denied\n");
    logLine("two\nlines");

    const auto lines = linesOf(readFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier run");
    // Group 1 is the zone suffix; group 2 captures the msg value that each check compares.
    const std::regex record(
        R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) level=INFO msg=(.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[1], match, record)) << lines[1];
    EXPECT_EQ(match[2], "\"start arp\"");
    ASSERT_TRUE(std::regex_match(lines[2], match, record)) << lines[2];
    EXPECT_EQ(match[2], "\"icmp: permission denied\"");
    ASSERT_TRUE(std::regex_match(lines[3], match, record)) << lines[3];
    EXPECT_EQ(match[2], R"("two\nlines")");
}

TEST(Logger, RecordsOfConcurrentThreadsNeverMix) {
    TempDir dir;
    const std::string path = dir.file("lumo.log");
    ASSERT_EQ(openLogFile(path), "");
    // Eight threads of 300 records give 2400 lines; the 200-character pad makes each record long
    // enough that interleaved writes would show up as broken or merged lines.
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                logInfo("tick", {{"thread", std::to_string(t)}, {"pad", std::string(200, 'x')}});
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = linesOf(readFile(path));
    // An exact count means no record was lost, split across lines or run into another.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords));
    const std::regex whole(R"(time=\S+ level=INFO msg=tick thread=\d pad=x{200})");
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    }
}

TEST(Logger, OpenFailureIsReportedAndKeepsTheCurrentDestination) {
    TempDir dir;
    const std::string good = dir.file("good.log");
    ASSERT_EQ(openLogFile(good), "");
    std::filesystem::create_directory(dir.file("lumo.log"));

    const std::string error = openLogFile(dir.file("lumo.log"));
    // The error text takes the form "open <path>: <system error text>".
    EXPECT_EQ(error, "open " + dir.file("lumo.log") + ": Is a directory");
    logInfo("still here");
    EXPECT_NE(readFile(good).find("msg=\"still here\""), std::string::npos);
}

}  // namespace
}  // namespace lumo
