// The text form of log records: key=value pairs, quoted only where a reader would misparse them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct LogAttr {
    std::string key;
    std::string value;
};
using LogAttrs = std::vector<LogAttr>;
using LogClock = std::chrono::system_clock;

// True for empty text, white space (ASCII or Unicode), '=', '"', control bytes, invalid UTF-8,
// U+FFFD and other non-printable characters. A backslash or DEL alone is left bare.
bool needsQuoting(std::string_view text);

// Appends text bare, or quoted and escaped when needsQuoting says so.
void appendLogText(std::string& out, std::string_view text);

// Local time as 2024-03-07T09:15:30.250+08:00 (milliseconds truncated, Z for a zero offset).
std::string formatLogTime(LogClock::time_point when);

// Local time as 2024/03/07 09:15:30, the form of the standard-error fallback.
std::string formatFallbackTime(LogClock::time_point when);

// "time=… level=INFO msg=… key=value…\n"
std::string formatRecord(LogClock::time_point when, std::string_view msg, const LogAttrs& attrs);

// "2024/03/07 09:15:30 INFO msg key=value…" with the message as it is, and a line feed unless the
// line already ends with one.
std::string formatFallbackRecord(LogClock::time_point when, std::string_view msg, const LogAttrs& attrs);

}  // namespace lumo
