// What a watching window takes from the world: the timer's lengths, the clock of its line and the
// notifier. Tests give their own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/notifier.h"

namespace lumo {

struct WatchSeams {
    // How long the timer waits for a due time that is `due` away; tests make it short.
    std::function<std::chrono::milliseconds(std::chrono::milliseconds due)> timerLength =
        [](std::chrono::milliseconds due) { return due; };
    // The time the line's "next scan" is counted from.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    // Connected when a watch starts, not before; null: the watch tells nobody.
    std::function<std::unique_ptr<Notifier>()> connectNotifier = connectDesktopNotifier;
};

}  // namespace lumo
