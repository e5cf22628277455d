#pragma once
// Requests to the JACK server (joining and leaving it, registering, connecting and removing
// ports) wait for the server's answer, for ever when the server is frozen (stopped by a
// signal, hung). They run here, on a thread of their own, while the caller waits at most
// kAnswerLimit: a request still unanswered then leaves the server for frozen, the thread is
// abandoned inside its call, and no further request is made. So no thread of ours, the
// user-interface thread least of all, is ever held by the server for longer than the limit.
//
// A request may still finish after it was abandoned: it must own what it touches (capture by
// value or through a shared pointer), never the caller's locals.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class TvMIDIJackRequests {
public:
    static constexpr std::chrono::milliseconds kAnswerLimit{3000};

    TvMIDIJackRequests();
    // Ends the thread; one stuck in a request is left behind with what it needs.
    ~TvMIDIJackRequests();
    TvMIDIJackRequests(const TvMIDIJackRequests&) = delete;
    TvMIDIJackRequests& operator=(const TvMIDIJackRequests&) = delete;

    // Runs the request and waits for it; false when the server did not answer within the
    // limit, now or before.
    bool Run(std::function<void()> request);
    bool ServerFrozen() const;

private:
    struct Shared;
    static void Serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::mutex m_runMutex; // one request at a time
};
