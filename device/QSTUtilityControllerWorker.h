#pragma once
// The controller worker: one thread of the device connection that owns every wait on the
// controller (scans, settings requests, writes of one control or of all, the pauses before a
// search and after a system sleep). The user-interface thread queues requests and never waits
// for MIDI; each request's outcome is kept with its ticket, the listener hears (on the worker's
// thread) that outcomes wait, and DeliverResults runs their callbacks on the user-interface
// thread.
//
// Requests run one at a time in the order they came, so what the controller sees is what it saw
// when the user-interface thread made each exchange itself: the same messages, one write at a
// time, each with its wait and its repeats. The one difference: a write of a control that is
// still waiting is replaced in its place by a newer write of that control (the older one ends
// as superseded), so a quick run of edits sends a handful of writes and the controller ends with
// the last. A write already under way completes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "device/IQSTUtilityControllerLink.h"

class IQSTUtilityConnectionListener;
class QSTUtilityMIDIController;

class QSTUtilityControllerWorker final : public IQSTUtilityControllerLink {
public:
    // kInCaller runs each request inside the call that makes it (tests, tools that wait anyway);
    // its outcome still waits for DeliverResults, as with a thread.
    enum class Mode : std::uint8_t { kOwnThread, kInCaller };

    // Both must outlive the worker; the connection is used from the worker's thread only from now
    // on. The listener hears OnControllerWorkDone and is the one given to the connection's Init
    // after a sleep.
    QSTUtilityControllerWorker(QSTUtilityMIDIController& connection,
                               IQSTUtilityConnectionListener& listener,
                               Mode mode = Mode::kOwnThread);
    // Shutdown, when it has not run.
    ~QSTUtilityControllerWorker() override;
    QSTUtilityControllerWorker(const QSTUtilityControllerWorker&) = delete;
    QSTUtilityControllerWorker& operator=(const QSTUtilityControllerWorker&) = delete;

    // Drops what waits (its callbacks never run), ends a write being repeated, waits for the
    // thread, then disconnects and gives back the MIDI system. The connection is the caller's
    // again.
    void Shutdown();

    // IQSTUtilityControllerLink
    State GetState() const override;
    std::uint8_t GetModel() const override;
    void SetModel(std::uint8_t model) override;
    Progress GetProgress() const override;
    bool IsBusy() const override;
    void Find(const Search& search, Done done) override;
    void Disconnect(Done done = {}) override;
    void Suspend(Done done = {}) override;
    void Resume(std::uint32_t settleMs, Done done) override;
    void DeliverResults() override;

    // IQSTUtilityDocumentDevice
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override;
    void WriteControl(const ControlRecord& record, Done done) override;
    void WriteAllControls(const ControllerSettings& settings, Done done) override;
    void ReadSettings(Done done) override;
    bool IsWriteQueued(std::uint8_t control) const override;

    // Tests: how many writes of one control were replaced by newer ones.
    std::uint32_t GetSupersededCount() const;

private:
    using Ticket = std::uint64_t;
    enum class Kind : std::uint8_t {
        kFind,
        kRead,
        kWriteControl,
        kWriteAll,
        kDisconnect,
        kSuspend,
        kResume
    };
    struct Job {
        Ticket ticket = 0;
        Kind kind = Kind::kRead;
        ControlRecord record;
        ControllerSettings settings;
        Search search;
        std::uint32_t settleMs = 0;
    };
    struct Result {
        Ticket ticket;
        TvStatus status;
    };

    void Queue(Job job, Done done);
    // A waiting write of the same control, after the last request of another kind; null when
    // there is none.
    Job* FindWaitingWrite(std::uint8_t control);
    void Run();
    // Takes the next request and runs it; the lock is held on entry and on return.
    void RunNext(std::unique_lock<std::mutex>& lock);
    TvStatus Execute(const Job& job);
    TvStatus RunSearch(const Job& job);
    // A pause that ends early when the worker shuts down; false then.
    bool Pause(std::uint32_t ms);
    void Finish(const Job& job, TvStatus status);
    // After a search, the system's port names too.
    void PublishState(bool withPorts = false);
    // Tells the listener that outcomes or progress wait, unless it was told and has not
    // delivered them yet; false when telling it failed (a full event queue).
    bool TellListener();

    QSTUtilityMIDIController& m_connection;
    IQSTUtilityConnectionListener& m_listener;
    const Mode m_mode;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_running = false;
    Kind m_runningKind = Kind::kRead;
    std::deque<Result> m_results;
    State m_state;
    std::uint32_t m_writesDone = 0;
    std::uint32_t m_writesTotal = 0;
    std::uint32_t m_superseded = 0;
    Ticket m_nextTicket = 1;
    bool m_stop = false;
    // The listener was told and DeliverResults has not run since.
    bool m_told = false;
    bool m_tellFailed = false;
    std::thread m_thread;

    // User-interface thread only.
    std::map<Ticket, Done> m_callbacks;
    bool m_shutDown = false;
};
