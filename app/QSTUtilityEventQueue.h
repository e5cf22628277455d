#pragma once
// The application event queue: a fixed ring of 1024 slots under a critical section, so any
// thread may push while the user-interface thread pops. One slot always stays free, so at most
// 1023 events wait at once.
#include <cstdint>
#include <memory>

#include "support/TvAppEvent.h"
#include "support/TvCriticalSection.h"

class QSTUtilityEventQueue {
public:
    static constexpr std::int32_t kSlots = 1024;

    QSTUtilityEventQueue();
    QSTUtilityEventQueue(const QSTUtilityEventQueue&) = delete;
    QSTUtilityEventQueue& operator=(const QSTUtilityEventQueue&) = delete;

    // Copies the event into the ring; false (and nothing changes) when the ring is full.
    bool Push(const TvAppEvent& event);
    // The number of events waiting now.
    std::uint32_t GetCount();
    // Takes the oldest event; false when none waits.
    bool Pop(TvAppEvent* event);

private:
    std::unique_ptr<TvAppEvent[]> m_slots;
    std::int32_t m_read = -1; // -1 while empty
    std::int32_t m_write = 0;
    TvCriticalSection m_lock;
};
