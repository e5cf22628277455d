#pragma once
// A waitable event. Nothing exists until Create; Set, Reset and Wait on an event that was never
// created report false. An auto-reset event releases one waiter per Set and then clears itself;
// a manual-reset event stays signalled, releasing every waiter, until Reset.
#include <cstdint>

#include "support/TvTimeout.h"

struct TvEventCell;

class TvEvent {
public:
    TvEvent() = default;
    ~TvEvent();
    TvEvent(const TvEvent&) = delete;
    TvEvent& operator=(const TvEvent&) = delete;

    // Calling Create again on a live event gives it the new state and mode; current waiters
    // keep waiting on the same object.
    bool Create(bool initialState, bool autoReset);
    bool IsCreated() const { return m_cell != nullptr; }

    bool Set();
    bool Reset();
    // True only when the event was signalled within the timeout (kTvWaitInfinite: no limit).
    bool Wait(std::uint32_t timeoutMs);

private:
    TvEventCell* m_cell = nullptr;
};
