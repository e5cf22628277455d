/*
 * Passes bytes from one thread to another through a circular buffer. Each side advances only its
 * own index and reads the other's with acquire, which pairs with the release store that follows
 * the copying. Equal indexes mean empty, so one byte stays unused to tell full from empty.
 */
#include "midi/jack/TvMIDIByteRing.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives 128 for 100 and 2 for 0 or 1. A power of two lets a mask do the wrapping.
std::size_t RoundUpToPowerOfTwo(std::size_t n) {
    std::size_t size = 2;
    while (size < n)
        size <<= 1;
    return size;
}

} // namespace

TvMIDIByteRing::TvMIDIByteRing(std::size_t capacity)
    : m_mask(RoundUpToPowerOfTwo(capacity) - 1), m_bytes(new std::uint8_t[m_mask + 1]) {}

// Unsigned subtraction and the mask handle wrapping: with size 8, write at 2 and read at 6, (2 -
// 6) & 7 gives 4.
std::size_t TvMIDIByteRing::ReadSpace() const {
    return (m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed)) &
           m_mask;
}

std::size_t TvMIDIByteRing::WriteSpace() const {
    return m_mask -
           ((m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire)) &
            m_mask);
}

bool TvMIDIByteRing::Write(const void* bytes, std::size_t length) {
    if (length > WriteSpace())
        return false;
    const std::size_t at = m_write.load(std::memory_order_relaxed);
    // With size 8, a write of 4 at index 6 puts two bytes at 6 and 7 and two at 0 and 1; the index
    // becomes 2.
    const std::size_t first = std::min(length, m_mask + 1 - at);
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    std::memcpy(m_bytes.get() + at, source, first);
    std::memcpy(m_bytes.get(), source + first, length - first);
    m_write.store((at + length) & m_mask, std::memory_order_release);
    return true;
}

// Checks nothing itself: the caller must have made sure that length bytes are readable.
void TvMIDIByteRing::CopyOut(std::size_t from, void* bytes, std::size_t length) const {
    const std::size_t first = std::min(length, m_mask + 1 - from);
    auto* target = static_cast<std::uint8_t*>(bytes);
    std::memcpy(target, m_bytes.get() + from, first);
    std::memcpy(target + first, m_bytes.get(), length - first);
}

bool TvMIDIByteRing::Peek(void* bytes, std::size_t length) const {
    if (length > ReadSpace())
        return false;
    CopyOut(m_read.load(std::memory_order_relaxed), bytes, length);
    return true;
}

bool TvMIDIByteRing::Read(void* bytes, std::size_t length) {
    if (!Peek(bytes, length))
        return false;
    // Cannot fail after the Peek, as only this thread consumes and the writer can only add.
    return Skip(length);
}

bool TvMIDIByteRing::Skip(std::size_t length) {
    if (length > ReadSpace())
        return false;
    const std::size_t at = m_read.load(std::memory_order_relaxed);
    // Release hands the space back to the writer only after earlier copies out of it are done.
    m_read.store((at + length) & m_mask, std::memory_order_release);
    return true;
}
