/*
 * The callbacks record bytes and thread ids under one mutex, release it, and then notify the
 * condition variable on which the waiting methods sleep. The readers return copies made under the
 * same mutex, so a test can examine them while the input thread goes on delivering. A free
 * function at the end builds framed messages of a chosen length.
 */
#pragma once
// A listener for port tests: records what arrives and on which thread, and lets a test wait
// for it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/WaitUntil.h"
#include "midi/ITvMIDIInputCallback.h"

class TvMIDITestListener : public ITvMIDIInputCallback {
public:
    using Bytes = std::vector<std::uint8_t>;
    static constexpr int kPatienceMs = static_cast<int>(kTestPatience.count());

    TvStatus OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes, std::uint32_t length) override {
        // The hook is copied under the lock but called after it is released. The mutex is not
        // recursive, so a hook that calls SysEx() or Clear() would otherwise deadlock.
        std::function<void(const Bytes&)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_pieces.emplace_back(bytes, bytes + length);
            m_sysex.insert(m_sysex.end(), bytes, bytes + length);
            m_threads.push_back(std::this_thread::get_id());
            hook = m_onSysEx;
        }
        // Waiters can wake before the hook has run, so a successful WaitSysExBytes does not mean
        // that the hook has finished.
        m_changed.notify_all();
        if (hook)
            hook(Bytes(bytes, bytes + length));
        return 0;
    }

    TvStatus OnShortMessage(ITvMIDIInPort*, const std::uint8_t* bytes) override {
        {
            std::lock_guard lock(m_mutex);
            // Four bytes are read whatever the message's real length, so the port must pass a
            // buffer of at least four.
            m_shorts.emplace_back(bytes, bytes + 4);
            m_threads.push_back(std::this_thread::get_id());
        }
        m_changed.notify_all();
        return 0;
    }

    // Called on the input thread after each System Exclusive piece is recorded.
    void SetSysExHook(std::function<void(const Bytes&)> hook) {
        std::lock_guard lock(m_mutex);
        m_onSysEx = std::move(hook);
    }

    // Waits until at least `bytes` System Exclusive bytes arrived.
    bool WaitSysExBytes(std::size_t bytes, int timeoutMs = kPatienceMs) {
        // The count is the total since the last Clear, so bytes that came before the call satisfy
        // it at once. A timeout returns false.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_sysex.size() >= bytes; });
    }

    bool WaitShorts(std::size_t count, int timeoutMs = kPatienceMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_shorts.size() >= count; });
    }

    Bytes SysEx() const {
        std::lock_guard lock(m_mutex);
        return m_sysex;
    }
    std::vector<Bytes> Pieces() const {
        std::lock_guard lock(m_mutex);
        return m_pieces;
    }
    std::vector<Bytes> Shorts() const {
        std::lock_guard lock(m_mutex);
        return m_shorts;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    // The hook stays installed; only the records are dropped.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_sysex.clear();
        m_pieces.clear();
        m_shorts.clear();
        m_threads.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_sysex;
    std::vector<Bytes> m_pieces;
    std::vector<Bytes> m_shorts;
    // One entry per callback of either kind, so indexes match m_pieces only while no short message
    // arrives.
    std::vector<std::thread::id> m_threads;
    std::function<void(const Bytes&)> m_onSysEx;
};

// A System Exclusive message of `length` bytes, F0 ... F7, with a counting payload.
inline std::vector<std::uint8_t> TvMIDITestSysEx(std::size_t length, std::uint8_t seed = 0) {
    // The length must be at least 2 to hold both frame bytes. The mask keeps the payload below
    // 0x80: length 4 with seed 0x7E gives F0 7F 00 F7.
    std::vector<std::uint8_t> message(length);
    message.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < length; ++i)
        message[i] = static_cast<std::uint8_t>((i + seed) & 0x7F);
    message.back() = 0xF7;
    return message;
}
