// Durations as lumo-scan's options write them: 30s, 5m, 1h, or a bare number of seconds.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace lumo {

// "90" and "90s" are 90 seconds, "5m" five minutes, "1h" an hour; nullopt for anything else
// (a sign, a fraction, another unit, more than a year).
std::optional<std::chrono::seconds> parseDuration(const std::string& text);

// The shortest of those forms: "30s", "5m", "1h", "90s".
std::string durationText(std::chrono::seconds duration);

}  // namespace lumo
