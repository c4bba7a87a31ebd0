/*
 * Parses lumo-scan durations as one to nine leading digits plus an optional unit of s, m or h,
 * capped at 366 days, and prints them back with the largest unit that divides evenly.
 */
#include "cli/duration.h"

namespace lumo {

namespace {

constexpr std::chrono::seconds kLongest = std::chrono::hours(24 * 366);

}  // namespace

std::optional<std::chrono::seconds> parseDuration(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    // Nine digits are more than a year of seconds: no overflow below that.
    if (digits == 0 || digits > 9 || text.size() > digits + 1) {
        return std::nullopt;
    }
    // stoll cannot fail here, because the text holds one to nine digits only.
    const long long count = std::stoll(text.substr(0, digits));
    // A bare number counts as seconds.
    const char unit = digits < text.size() ? text[digits] : 's';
    std::chrono::seconds duration{0};
    switch (unit) {
        case 's': duration = std::chrono::seconds(count); break;
        case 'm': duration = std::chrono::minutes(count); break;
        case 'h': duration = std::chrono::hours(count); break;
        default: return std::nullopt;
    }
    // Example: "8784h" is exactly 366 days and accepted, while "8785h" is rejected.
    if (duration > kLongest) {
        return std::nullopt;
    }
    return duration;
}

std::string durationText(std::chrono::seconds duration) {
    const long long seconds = duration.count();
    // Zero falls through to "0s". 7200 gives "2h" and 90 gives "90s".
    if (seconds != 0 && seconds % 3600 == 0) {
        return std::to_string(seconds / 3600) + "h";
    }
    if (seconds != 0 && seconds % 60 == 0) {
        return std::to_string(seconds / 60) + "m";
    }
    return std::to_string(seconds) + "s";
}

}  // namespace lumo
