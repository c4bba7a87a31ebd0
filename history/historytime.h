// The history keeps its times as milliseconds since the epoch.
#pragma once

#include <chrono>
#include <cstdint>

#include "history/history.h"

namespace lumo {

inline std::int64_t millisecondsOf(HistoryClock::time_point when) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

inline HistoryClock::time_point timeOf(std::int64_t milliseconds) {
    return HistoryClock::time_point(std::chrono::milliseconds(milliseconds));
}

}  // namespace lumo
