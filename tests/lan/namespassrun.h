// One names pass run to its own end, for the names tests and the names benchmark.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "identity/namespass.h"

namespace lumo::testing {

// Runs a pass until it ends by itself and returns its summary, or nullopt when it has not ended a
// second past its limit; whileWaiting (if set) is called every 50 ms until then.
inline std::optional<NamesPassSummary> runNamesPassToItsEnd(NamesPassRequest request, NameReport report,
                                                            const std::function<void()>& whileWaiting = {}) {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<NamesPassSummary> summary;
    const auto giveUp = std::chrono::steady_clock::now() + request.limit + std::chrono::seconds(1);
    NamesPass pass(std::move(request), std::move(report), [&](const NamesPassSummary& last) {
        std::lock_guard lock(mutex);
        summary = last;
        ended.notify_all();
    });
    std::unique_lock lock(mutex);
    while (!summary && std::chrono::steady_clock::now() < giveUp) {
        ended.wait_for(lock, std::chrono::milliseconds(50));
        if (whileWaiting) {
            whileWaiting();
        }
    }
    return summary;
}

}  // namespace lumo::testing
