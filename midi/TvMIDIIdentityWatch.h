#pragma once
// Counts the identity replies that reach the input ports of one MIDI system, so that the pause
// of the wake-up burst (TvMIDISendWakeUpBurst) ends as soon as the device it woke has answered.
// Input ports note every System Exclusive buffer they receive, on their MIDI input thread;
// any thread may wait.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TvMIDIIdentityWatch {
public:
    // What one input port has seen of the message it is receiving: a reply may come in pieces.
    // Touched only by that port's input thread.
    struct Tracker {
        std::uint8_t head[5] = {};
        std::uint8_t seen = 0; // bytes of head held; 5 once the message is told apart
    };

    // One buffer of an input port's System Exclusive input.
    void Note(Tracker& tracker, const std::uint8_t* bytes, std::uint32_t length);
    std::uint64_t Count() const;
    // Waits until more than `count` replies have arrived, at most `timeout`; true when they have.
    bool WaitForMoreThan(std::uint64_t count, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::uint64_t m_count = 0;
};
