#pragma once
// Messages from the controller on their way from the MIDI input thread to the thread that shows
// them (the MIDI monitor, qstctl monitor): a ring of fixed slots, so a pedal sweep allocates
// nothing and holds at most kCapacity messages; when the ring is full the oldest message goes
// and is counted as lost. Any thread may push; one thread takes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class QSTUtilityMessageRing {
public:
    static constexpr std::size_t kCapacity = 1024;
    // A channel message has three bytes, an MMC command six; longer ones keep their start.
    static constexpr std::size_t kMaxBytes = 16;

    struct Message {
        std::uint64_t timeMs = 0; // of the system clock, when it arrived
        std::uint8_t length = 0;  // of bytes, at most kMaxBytes
        std::array<std::uint8_t, kMaxBytes> bytes{};
    };

    void Push(const std::uint8_t* bytes, std::size_t length, std::uint64_t timeMs);
    // Appends the waiting messages to out, oldest first, and returns how many were lost since
    // the last take because the ring was full.
    std::size_t TakeAll(std::vector<Message>& out);

    // Milliseconds since the epoch of the system clock: the time a message is stamped with.
    static std::uint64_t Now();

private:
    std::mutex m_mutex;
    std::array<Message, kCapacity> m_slots;
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::size_t m_lost = 0;
};
