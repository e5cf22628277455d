#pragma once
// A lock-free byte ring for exactly one writer thread and one reader thread, safe to use from
// the real-time process callback (no locks, no allocation after construction).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class TvMIDIByteRing {
public:
    // Holds up to capacity - 1 bytes; capacity is rounded up to a power of two.
    explicit TvMIDIByteRing(std::size_t capacity);

    std::size_t ReadSpace() const;
    std::size_t WriteSpace() const;
    // All or nothing: false (nothing written) when there is not room for every byte.
    bool Write(const void* bytes, std::size_t length);
    // Copies without consuming; false when fewer bytes are there.
    bool Peek(void* bytes, std::size_t length) const;
    bool Read(void* bytes, std::size_t length);
    // Consumes without copying.
    bool Skip(std::size_t length);

private:
    void CopyOut(std::size_t from, void* bytes, std::size_t length) const;

    std::size_t m_mask;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::atomic<std::size_t> m_write{0}; // advanced by the writer only
    std::atomic<std::size_t> m_read{0};  // advanced by the reader only
};
