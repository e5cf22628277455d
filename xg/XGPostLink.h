#pragma once
// XGPostLink: how other threads reach a window port. Threads keep the link (shared), never the
// port itself, so the port may go with its window while a MIDI or USB thread still holds it: a
// post after that finds the link closed and fails.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class XGPostLink {
public:
    // Queues (wParam, lParam) for delivery on the window's thread; false when it could not.
    using Enqueue = std::function<bool(std::uint32_t wParam, std::uint32_t lParam)>;

    explicit XGPostLink(Enqueue enqueue) : m_enqueue(std::move(enqueue)) {}
    XGPostLink(const XGPostLink&) = delete;
    XGPostLink& operator=(const XGPostLink&) = delete;

    // Safe from any thread. False once the link is closed or when queueing failed.
    [[nodiscard]] bool Post(std::uint32_t wParam, std::uint32_t lParam) {
        std::lock_guard lock(m_mutex);
        return m_enqueue && m_enqueue(wParam, lParam);
    }
    // Called by the port when its window goes; a post running on another thread finishes first.
    void Close() {
        std::lock_guard lock(m_mutex);
        m_enqueue = nullptr;
    }
    bool IsOpen() const {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_enqueue);
    }

private:
    mutable std::mutex m_mutex;
    Enqueue m_enqueue;
};
