/*
 * Runs one piece of work on its own thread and hands its status back on the thread that calls
 * Deliver. The work's thread stores the outcome, sets m_ended and calls the notice, in that order,
 * so a Deliver prompted by the notice finds both.
 */
#include "app/QSTUtilityBackgroundWork.h"

#include <utility>

QSTUtilityBackgroundWork::QSTUtilityBackgroundWork(std::function<void()> notice)
    : m_notice(std::move(notice)) {}

QSTUtilityBackgroundWork::~QSTUtilityBackgroundWork() {
    Stop();
}

void QSTUtilityBackgroundWork::Run(Work work, Done done) {
    if (m_thread.joinable()) {
        Join();
        Deliver();
    }
    m_done = std::move(done);
    m_ended.store(false);
    m_thread = std::thread([this, work = std::move(work)] {
        const TvStatus status = work();
        {
            std::lock_guard lock(m_mutex);
            m_outcome = status;
        }
        m_ended.store(true);
        if (m_notice)
            m_notice();
    });
}

void QSTUtilityBackgroundWork::Deliver() {
    if (!m_ended.exchange(false))
        return;
    Join();
    std::optional<TvStatus> outcome;
    {
        std::lock_guard lock(m_mutex);
        outcome = std::exchange(m_outcome, std::nullopt);
    }
    // Moved out before the call, so a callback that starts the next work with Run does not
    // overwrite itself while running.
    Done done = std::exchange(m_done, {});
    if (outcome && done)
        done(*outcome);
}

void QSTUtilityBackgroundWork::Stop() {
    Join();
    m_done = {};
    std::lock_guard lock(m_mutex);
    m_outcome.reset();
}

void QSTUtilityBackgroundWork::Join() {
    if (m_thread.joinable())
        m_thread.join();
}
