// The text of the line below the table while a window watches.
#pragma once

#include <chrono>
#include <string>

#include <QString>

namespace lumo {

struct WatchLineState {
    std::string network;  // "198.51.100.0/24"
    std::chrono::system_clock::time_point next;
    bool paused = false;
    bool noServer = false;      // no notification server answers
    std::string noticeFailure;  // why the last notice failed; empty once one was shown
    bool unprobed = false;      // the last scan could not send a probe
};

// "Watching 198.51.100.0/24 · next scan 14:05/监视中 · 下次扫描 14:05", and what holds it back.
QString watchLineText(const WatchLineState& state);

}  // namespace lumo
