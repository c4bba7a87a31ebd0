// How often a watch may scan: the window's menu, lumo-scan's default and its shortest.
#pragma once

#include <chrono>

namespace lumo {

inline constexpr std::chrono::minutes kWatchIntervals[] = {std::chrono::minutes(1), std::chrono::minutes(5),
                                                           std::chrono::minutes(15), std::chrono::hours(1)};
inline constexpr std::chrono::seconds kDefaultWatchInterval = std::chrono::minutes(5);
inline constexpr std::chrono::seconds kShortestWatchInterval = std::chrono::seconds(10);

}  // namespace lumo
