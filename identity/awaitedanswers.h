// Which of a name source's targets an answer may still come from: what tells a names pass that a
// source is done, kept apart from the sockets so that it can be checked without a network.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace lumo {

class AwaitedAnswers {
public:
    using Clock = std::chrono::steady_clock;

    explicit AwaitedAnswers(std::size_t targets) : m_awaited(targets, false) {}

    // An answer may come from target: it was asked, or is still to be asked.
    void await(std::size_t target);
    // Nothing more can come from target: it answered, refused, or could not be asked.
    void settle(std::size_t target);
    bool awaits(std::size_t target) const { return target < m_awaited.size() && m_awaited[target]; }

    // From at on, the source expects nothing more even from the targets still awaited: for a
    // source whose answers come at once or not at all.
    void quietFrom(Clock::time_point at) { m_quiet = at; }
    std::optional<Clock::time_point> quietFrom() const { return m_quiet; }

    // True once no target is awaited, or the quiet period has begun.
    bool done(Clock::time_point now) const { return m_count == 0 || (m_quiet && now >= *m_quiet); }

private:
    std::vector<bool> m_awaited;  // one per target
    std::size_t m_count = 0;      // how many are awaited
    std::optional<Clock::time_point> m_quiet;
};

}  // namespace lumo
