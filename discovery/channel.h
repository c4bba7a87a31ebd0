// An unbuffered channel: send waits until a receiver has taken the value.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace lumo {

template <typename T>
class Channel {
public:
    // Waits for a receiver to take value. False, without sending, once the channel is closed.
    bool send(T value) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_slot || m_closed; });
        if (m_closed) {
            return false;
        }
        m_slot = std::move(value);
        const std::uint64_t ticket = ++m_sent;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_taken >= ticket || m_closed; });
        return true;
    }

    // The next value; nullopt once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_slot || m_closed; });
        if (!m_slot) {
            return std::nullopt;
        }
        std::optional<T> value = std::move(m_slot);
        m_slot.reset();
        ++m_taken;
        m_changed.notify_all();
        return value;
    }

    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<T> m_slot;
    std::uint64_t m_sent = 0;
    std::uint64_t m_taken = 0;
    bool m_closed = false;
};

}  // namespace lumo
