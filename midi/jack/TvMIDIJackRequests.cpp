/*
 * Runs requests one at a time on a detached thread and limits how long the caller waits for each.
 * Run posts a request and waits until the answered count reaches its ticket, while Serve takes the
 * request, runs it without the lock and raises the count. The first timeout sets the frozen flag
 * for good, and later requests are refused at once.
 */
#include "midi/jack/TvMIDIJackRequests.h"

#include <condition_variable>
#include <cstdint>
#include <thread>

struct TvMIDIJackRequests::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    std::uint64_t posted = 0;
    std::uint64_t answered = 0;
    bool frozen = false;
    bool quit = false;
};

TvMIDIJackRequests::TvMIDIJackRequests() : m_shared(std::make_shared<Shared>()) {
    // The thread owns the shared state too, so an abandoned thread never outlives it.
    std::thread([shared = m_shared] { Serve(shared); }).detach();
}

TvMIDIJackRequests::~TvMIDIJackRequests() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->quit = true;
    }
    m_shared->changed.notify_all();
}

bool TvMIDIJackRequests::Run(std::function<void()> request) {
    std::lock_guard one(m_runMutex);
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->frozen || m_shared->quit)
        return false;
    m_shared->pending = std::move(request);
    // The fifth request gets ticket 5 and is done once answered reaches 5.
    const std::uint64_t ticket = ++m_shared->posted;
    m_shared->changed.notify_all();
    if (m_shared->changed.wait_for(lock, kAnswerLimit,
                                   [&] { return m_shared->answered >= ticket; }))
        return true;
    m_shared->frozen = true;
    return false;
}

bool TvMIDIJackRequests::ServerFrozen() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->frozen;
}

void TvMIDIJackRequests::Serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->quit || shared->pending; });
        // A request posted before the quit is still run; the thread ends only when none is
        // pending.
        if (!shared->pending)
            return; // quit
        std::function<void()> request = std::move(shared->pending);
        shared->pending = nullptr;
        lock.unlock();
        request();
        // Frees what the request captured before the caller is told that it is done.
        request = nullptr;
        lock.lock();
        ++shared->answered;
        shared->changed.notify_all();
    }
}
