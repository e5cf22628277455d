/*
 * Two indices, changed only under the lock, describe the ring: m_write is the next slot to fill
 * and m_read the oldest waiting event, or -1 when none waits.
 */
#include "app/QSTUtilityEventQueue.h"

#include "support/TvCriticalSectionLock.h"

QSTUtilityEventQueue::QSTUtilityEventQueue() : m_slots(new TvAppEvent[kSlots]) {}

bool QSTUtilityEventQueue::Push(const TvAppEvent& event) {
    TvCriticalSectionLock lock(m_lock);
    const std::int32_t next = (m_write + 1) % kSlots;
    // With m_read 0 and m_write 1023, next wraps to 0 and the event is refused. Filling that slot
    // would make m_write equal m_read, which Pop takes for empty.
    if (next == m_read)
        return false;
    if (m_read == -1)
        m_read = m_write;
    m_slots[m_write] = event;
    m_write = next;
    return true;
}

std::uint32_t QSTUtilityEventQueue::GetCount() {
    TvCriticalSectionLock lock(m_lock);
    if (m_read == -1)
        return 0;
    if (m_write > m_read)
        return static_cast<std::uint32_t>(m_write - m_read);
    // Wrapped round the end: m_read 1020 and m_write 4 give 1024 - 1020 + 4 = 8.
    return static_cast<std::uint32_t>(kSlots - m_read + m_write);
}

bool QSTUtilityEventQueue::Pop(TvAppEvent* event) {
    TvCriticalSectionLock lock(m_lock);
    if (m_read == -1)
        return false;
    // Moving out leaves the slot empty, so it holds no texts or block until reused.
    *event = std::move(m_slots[m_read]);
    m_read = (m_read + 1) % kSlots;
    if (m_read == m_write)
        m_read = -1;
    return true;
}
