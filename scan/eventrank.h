// Which events of a watch go first where not all can be told at once, as in the queue of --exec.
#pragma once

#include "scan/watchevents.h"

namespace lumo {

// 0 first: gateway; paused, resumed and missed; gone and back of a device the user asked to be
// told of; moved; the other gone and back; new last, as a flood of fake MACs makes it.
int eventRank(const WatchEvent& event);

// Events of the first three ranks are never dropped, however many wait.
inline constexpr int kLastKeptRank = 2;

}  // namespace lumo
