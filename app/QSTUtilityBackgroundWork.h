#pragma once
// Work that would keep the window waiting on the disk (a backup written and synced before a load
// goes on) runs on a thread of its own, one piece at a time; its outcome is handed back on the
// user-interface thread. The work's thread calls the notice when an outcome waits (the shell
// posts an event for it); Deliver, on the user-interface thread, runs the outcome's callback.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "support/TvStatus.h"

class QSTUtilityBackgroundWork {
public:
    using Work = std::function<TvStatus()>;
    using Done = std::function<void(TvStatus status)>;

    // notice runs on the work's thread, once per piece of work, after it ended.
    explicit QSTUtilityBackgroundWork(std::function<void()> notice);
    // Waits for the work under way; its callback never runs.
    ~QSTUtilityBackgroundWork();
    QSTUtilityBackgroundWork(const QSTUtilityBackgroundWork&) = delete;
    QSTUtilityBackgroundWork& operator=(const QSTUtilityBackgroundWork&) = delete;

    // User-interface thread. A piece still under way is waited for first (and delivered).
    void Run(Work work, Done done);
    // User-interface thread: the callback of the work that ended, if one did; nothing otherwise.
    void Deliver();
    // User-interface thread: waits for the work under way and drops its callback.
    void Stop();

private:
    void Join();

    std::function<void()> m_notice;
    std::thread m_thread;
    std::mutex m_mutex;
    std::optional<TvStatus> m_outcome; // under m_mutex
    std::atomic<bool> m_ended{false};
    Done m_done; // user-interface thread only
};
