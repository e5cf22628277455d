/*
 * A waitable event built from a mutex, a condition variable and a flag. Create must succeed before
 * the other calls do anything; until then they return false. The flag is read and changed under
 * the mutex, so a Set made before a Wait is not lost.
 */
#include "support/TvEvent.h"

#include <pthread.h>

#include "support/posix/TvPosixTime.h"

struct TvEventCell {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signalled = false;
    bool autoReset = false;
};

TvEvent::~TvEvent() {
    if (m_cell == nullptr)
        return;
    pthread_cond_destroy(&m_cell->cond);
    pthread_mutex_destroy(&m_cell->mutex);
    delete m_cell;
}

bool TvEvent::Create(bool initialState, bool autoReset) {
    // A second Create keeps the existing cell and only resets its mode and state.
    if (m_cell == nullptr) {
        auto* cell = new TvEventCell;
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        // Timed waits follow the monotonic clock, so changing the system time does not stretch or
        // cut them.
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        const bool ok = pthread_mutex_init(&cell->mutex, nullptr) == 0 &&
                        pthread_cond_init(&cell->cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
        if (!ok) {
            delete cell;
            return false;
        }
        m_cell = cell;
    }
    pthread_mutex_lock(&m_cell->mutex);
    m_cell->autoReset = autoReset;
    m_cell->signalled = initialState;
    if (initialState)
        pthread_cond_broadcast(&m_cell->cond);
    pthread_mutex_unlock(&m_cell->mutex);
    return true;
}

bool TvEvent::Set() {
    if (m_cell == nullptr)
        return false;
    pthread_mutex_lock(&m_cell->mutex);
    m_cell->signalled = true;
    // One waiter suffices for auto-reset: the first to wake clears the state again.
    if (m_cell->autoReset)
        pthread_cond_signal(&m_cell->cond);
    else
        pthread_cond_broadcast(&m_cell->cond);
    pthread_mutex_unlock(&m_cell->mutex);
    return true;
}

bool TvEvent::Reset() {
    if (m_cell == nullptr)
        return false;
    pthread_mutex_lock(&m_cell->mutex);
    m_cell->signalled = false;
    pthread_mutex_unlock(&m_cell->mutex);
    return true;
}

bool TvEvent::Wait(std::uint32_t timeoutMs) {
    if (m_cell == nullptr)
        return false;
    // Fixed once before the loop, so early wake-ups do not extend the total wait.
    const timespec deadline = TvPosixTime::After(timeoutMs == kTvWaitInfinite ? 0 : timeoutMs);
    pthread_mutex_lock(&m_cell->mutex);
    int rc = 0;
    // A wake-up proves nothing by itself: it may be spurious, or another waiter may have taken an
    // auto-reset signal.
    while (!m_cell->signalled && rc == 0) {
        if (timeoutMs == kTvWaitInfinite)
            pthread_cond_wait(&m_cell->cond, &m_cell->mutex);
        else
            rc = pthread_cond_timedwait(&m_cell->cond, &m_cell->mutex, &deadline);
    }
    // The flag decides, not rc, so an event set just as the time ran out still counts.
    const bool signalled = m_cell->signalled;
    if (signalled && m_cell->autoReset)
        m_cell->signalled = false;
    pthread_mutex_unlock(&m_cell->mutex);
    return signalled;
}
