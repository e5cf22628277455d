/*
 * Buffers messages between a producer and a reader that empties it in batches. When full it gives
 * up the oldest message and counts the loss.
 */
#include "app/QSTUtilityMessageRing.h"

#include <algorithm>
#include <chrono>

void QSTUtilityMessageRing::Push(const std::uint8_t* bytes, std::size_t length,
                                 std::uint64_t timeMs) {
    if (bytes == nullptr || length == 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_count == kCapacity) {
        // With m_first 5 in a full ring, m_first becomes 6 and the new message goes into slot 5,
        // the one just freed.
        m_first = (m_first + 1) % kCapacity;
        --m_count;
        ++m_lost;
    }
    Message& slot = m_slots[(m_first + m_count) % kCapacity];
    slot.timeMs = timeMs;
    // Longer messages are cut to kMaxBytes. Bytes beyond length may be left over from an earlier
    // message.
    slot.length = static_cast<std::uint8_t>(std::min(length, kMaxBytes));
    std::copy_n(bytes, slot.length, slot.bytes.begin());
    ++m_count;
}

std::size_t QSTUtilityMessageRing::TakeAll(std::vector<Message>& out) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_count; ++i)
        out.push_back(m_slots[(m_first + i) % kCapacity]);
    // Emptied under the same lock as the copy, so no message falls between batches.
    m_first = 0;
    m_count = 0;
    const std::size_t lost = m_lost;
    m_lost = 0;
    return lost;
}

std::uint64_t QSTUtilityMessageRing::Now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}
