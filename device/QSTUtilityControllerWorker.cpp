/*
 * Runs the requests to a controller connection one after another, on a thread of its own or inside
 * the call that makes them. A request becomes a job in m_jobs; RunNext executes it without holding
 * the lock, publishes a fresh state, and Finish puts the outcome in m_results. TellListener then
 * signals the listener, and DeliverResults takes the outcomes and runs the callbacks on the thread
 * that calls it. m_mutex guards the queue, results, counters and state copy, but m_callbacks and
 * m_shutDown are also used without it, so requests, DeliverResults and Shutdown belong on one
 * thread.
 */
#include "device/QSTUtilityControllerWorker.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "device/IQSTUtilityConnectionListener.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTUtilityMIDIController.h"

namespace {

// How often a full event queue is tried again.
constexpr auto kTellRetry = std::chrono::milliseconds(20);

} // namespace

QSTUtilityControllerWorker::QSTUtilityControllerWorker(QSTUtilityMIDIController& connection,
                                                       IQSTUtilityConnectionListener& listener,
                                                       Mode mode)
    : m_connection(connection), m_listener(listener), m_mode(mode) {
    // Published before the thread starts, so that GetState has real content from the beginning and
    // the connection is not read from two threads here.
    PublishState();
    if (m_mode == Mode::kOwnThread)
        m_thread = std::thread([this] { Run(); });
}

QSTUtilityControllerWorker::~QSTUtilityControllerWorker() {
    Shutdown();
}

// Drops the waiting jobs, then waits for the one under way to end. Callbacks not yet delivered are
// discarded without being called, and later requests are ignored by Queue.
void QSTUtilityControllerWorker::Shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    {
        // Set under the lock so that a thread about to sleep in Run or Pause cannot miss both the
        // flag and the notification that follows.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    // Has to come before the join, which lasts as long as the request under way does.
    m_connection.CancelRetries();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_callbacks.clear();
    // The worker's thread is gone: the connection is this thread's now.
    m_connection.Disconnect();
    m_connection.ReleaseMIDISystem();
    PublishState();
}

// ---- State -------------------------------------------------------------------------------------

IQSTUtilityControllerLink::State QSTUtilityControllerWorker::GetState() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Answers from the state last published, so it can lag behind a request still running. Without a
// device the caller's record is left untouched.
bool QSTUtilityControllerWorker::GetSelectedDevice(_TvMIDI_DEVICE& record) const {
    std::lock_guard lock(m_mutex);
    if (!m_state.present)
        return false;
    record = m_state.device;
    return true;
}

std::uint8_t QSTUtilityControllerWorker::GetModel() const {
    return m_connection.GetModel();
}

void QSTUtilityControllerWorker::SetModel(std::uint8_t model) {
    m_connection.SetModel(model);
    // The published copy is changed as well; otherwise GetState would show the old model until the
    // next request ends.
    std::lock_guard lock(m_mutex);
    m_state.model = model;
}

IQSTUtilityControllerLink::Progress QSTUtilityControllerWorker::GetProgress() const {
    std::lock_guard lock(m_mutex);
    Progress progress;
    // A request handed over but not begun yet is what comes next: shown as under way.
    if (!m_running && m_jobs.empty())
        return progress;
    switch (m_running ? m_runningKind : m_jobs.front().kind) {
    case Kind::kFind:
        progress.activity = Activity::kLooking;
        break;
    case Kind::kRead:
        progress.activity = Activity::kReading;
        break;
    case Kind::kWriteControl:
        progress.activity = Activity::kWriting;
        break;
    case Kind::kWriteAll:
        progress.activity = Activity::kWritingAll;
        break;
    case Kind::kDisconnect:
    case Kind::kSuspend:
        progress.activity = Activity::kDisconnecting;
        break;
    case Kind::kResume:
        progress.activity = Activity::kWaking;
        break;
    }
    progress.writesDone = m_writesDone;
    progress.writesTotal = m_writesTotal;
    return progress;
}

// False as soon as the last job has finished, even if its outcome has not been delivered yet.
bool QSTUtilityControllerWorker::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return m_running || !m_jobs.empty();
}

// Looks at waiting jobs only: a write under way has left the queue and does not count.
bool QSTUtilityControllerWorker::IsWriteQueued(std::uint8_t control) const {
    std::lock_guard lock(m_mutex);
    for (const Job& job : m_jobs)
        if (job.kind == Kind::kWriteControl && job.record.control == control)
            return true;
    return false;
}

std::uint32_t QSTUtilityControllerWorker::GetSupersededCount() const {
    std::lock_guard lock(m_mutex);
    return m_superseded;
}

// Called by the worker's thread after each request, and before the thread runs.
void QSTUtilityControllerWorker::PublishState(bool withPorts) {
    State state;
    state.present = m_connection.IsDevicePresent();
    state.device = m_connection.GetSelectedDeviceRecord();
    state.model = m_connection.GetModel();
    state.inPort = m_connection.GetInPortName();
    state.outPort = m_connection.GetOutPortName();
    ITvMIDISys* system = m_connection.GetMIDISystem();
    if (withPorts && system != nullptr) {
        TvArray<TvStringEx> names;
        if (TvSucceeded(system->EnumInputNames(names)))
            state.inputs.assign(names.begin(), names.end());
        names.RemoveAll();
        if (TvSucceeded(system->EnumOutputNames(names)))
            state.outputs.assign(names.begin(), names.end());
    }
    std::lock_guard lock(m_mutex);
    // Without a new enumeration the previous port lists are moved across, as replacing m_state
    // would otherwise empty them.
    if (!withPorts) {
        state.inputs = std::move(m_state.inputs);
        state.outputs = std::move(m_state.outputs);
    }
    m_state = std::move(state);
}

// ---- Requests ----------------------------------------------------------------------------------

void QSTUtilityControllerWorker::Find(const Search& search, Done done) {
    Job job;
    job.kind = Kind::kFind;
    job.search = search;
    Queue(std::move(job), std::move(done));
}

void QSTUtilityControllerWorker::Disconnect(Done done) {
    Job job;
    job.kind = Kind::kDisconnect;
    Queue(std::move(job), std::move(done));
}

void QSTUtilityControllerWorker::Suspend(Done done) {
    Job job;
    job.kind = Kind::kSuspend;
    Queue(std::move(job), std::move(done));
}

void QSTUtilityControllerWorker::Resume(std::uint32_t settleMs, Done done) {
    Job job;
    job.kind = Kind::kResume;
    job.settleMs = settleMs;
    Queue(std::move(job), std::move(done));
}

void QSTUtilityControllerWorker::ReadSettings(Done done) {
    Job job;
    job.kind = Kind::kRead;
    Queue(std::move(job), std::move(done));
}

void QSTUtilityControllerWorker::WriteControl(const ControlRecord& record, Done done) {
    Job job;
    job.kind = Kind::kWriteControl;
    job.record = record;
    Queue(std::move(job), std::move(done));
}

// Bulk writes are not merged: each call adds a job, and that job also keeps later single writes
// from replacing ones queued before it.
void QSTUtilityControllerWorker::WriteAllControls(const ControllerSettings& settings, Done done) {
    Job job;
    job.kind = Kind::kWriteAll;
    job.settings = settings;
    Queue(std::move(job), std::move(done));
}

// Only back to the last request of another kind: a write queued before a bulk write or a read
// must stay before it.
QSTUtilityControllerWorker::Job*
QSTUtilityControllerWorker::FindWaitingWrite(std::uint8_t control) {
    // Needs the lock. With writes for controls 3 and 5 waiting, a new write for 3 finds the first;
    // with a read queued after them, the search stops at the read and the new write goes to the
    // end.
    for (auto job = m_jobs.rbegin(); job != m_jobs.rend(); ++job) {
        if (job->kind != Kind::kWriteControl)
            return nullptr;
        if (job->record.control == control)
            return &*job;
    }
    return nullptr;
}

void QSTUtilityControllerWorker::Queue(Job job, Done done) {
    if (m_shutDown)
        return;
    bool superseded = false;
    {
        std::lock_guard lock(m_mutex);
        job.ticket = m_nextTicket++;
        m_callbacks[job.ticket] = std::move(done);
        Job* waiting =
            job.kind == Kind::kWriteControl ? FindWaitingWrite(job.record.control) : nullptr;
        // The waiting job keeps its place but takes the new record and ticket. If ticket 7 waits
        // and 8 arrives for the same control, 7 is reported as superseded at once and 8 when the
        // write has run. m_writesTotal stays, as no extra write is sent.
        if (waiting != nullptr) {
            m_results.push_back({waiting->ticket, kQSTWriteSuperseded});
            waiting->ticket = job.ticket;
            waiting->record = job.record;
            ++m_superseded;
            superseded = true;
        } else {
            if (job.kind == Kind::kWriteControl)
                ++m_writesTotal;
            m_jobs.push_back(std::move(job));
        }
    }
    if (superseded) {
        (void)TellListener();
    } else if (m_mode == Mode::kInCaller) {
        // The whole request runs before Queue returns, yet its outcome still goes through
        // m_results and DeliverResults, as in the other mode.
        std::unique_lock lock(m_mutex);
        RunNext(lock);
    } else {
        m_wake.notify_one();
    }
}

// ---- The worker's thread -----------------------------------------------------------------------

void QSTUtilityControllerWorker::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        // After a failed signal the wait ends by itself, so outcomes get announced even if no
        // further request ever arrives.
        if (m_tellFailed) {
            m_wake.wait_for(lock, kTellRetry, [this] { return m_stop || !m_jobs.empty(); });
        } else {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        }
        if (m_stop)
            return;
        if (m_jobs.empty()) {
            // A retry of telling the listener about outcomes still undelivered.
            lock.unlock();
            (void)TellListener();
            lock.lock();
            continue;
        }
        RunNext(lock);
    }
}

// Expects the lock held and a job waiting, and returns with the lock held again. It is released in
// between so that requests and state queries need not wait for the controller. The job leaves the
// queue first, so a newer write cannot alter one already being sent.
void QSTUtilityControllerWorker::RunNext(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_running = true;
    m_runningKind = job.kind;
    lock.unlock();
    (void)TellListener(); // what the window shows as under way
    const TvStatus status = Execute(job);
    // Comes before Finish so that a callback asking for the state sees the effect of its own
    // request. The ports are listed again only after a search.
    PublishState(job.kind == Kind::kFind);
    lock.lock();
    Finish(job, status);
    lock.unlock();
    (void)TellListener();
    lock.lock();
}

TvStatus QSTUtilityControllerWorker::Execute(const Job& job) {
    switch (job.kind) {
    case Kind::kFind:
        return RunSearch(job);
    case Kind::kRead:
        return m_connection.RequestSettings();
    case Kind::kWriteControl:
        return m_connection.SendControl(job.record);
    case Kind::kWriteAll:
        return m_connection.SendAllControls(job.settings);
    case Kind::kDisconnect:
        m_connection.Disconnect();
        return kTvOK;
    case Kind::kSuspend:
        m_connection.Disconnect();
        m_connection.ReleaseMIDISystem();
        return kTvOK;
    // Suspend released the MIDI system as well, so waking up goes through Init and not just a new
    // connection.
    case Kind::kResume:
        if (!Pause(job.settleMs))
            return kTvErrCancelled;
        return m_connection.Init(&m_listener);
    }
    return kTvErrFailed;
}

// The saved or last ports first; a scan when they name no controller.
TvStatus QSTUtilityControllerWorker::RunSearch(const Job& job) {
    if (!Pause(job.search.settleMs))
        return kTvErrCancelled;
    const TvStringEx in = job.search.lastPorts ? m_connection.GetInPortName() : job.search.inPort;
    const TvStringEx out =
        job.search.lastPorts ? m_connection.GetOutPortName() : job.search.outPort;
    // Starts as a failure so that an empty port name leads straight to the scan.
    TvStatus status = kTvErrFailed;
    if (!in.IsEmpty() && !out.IsEmpty())
        status = m_connection.Connect(in, out);
    if (TvFailed(status))
        status = m_connection.ScanPorts();
    // The presence of a device decides, not the status: a scan that succeeds without finding one
    // is still reported as kTvErrFailed.
    if (m_connection.IsDevicePresent())
        return kTvOK;
    return TvFailed(status) ? status : kTvErrFailed;
}

bool QSTUtilityControllerWorker::Pause(std::uint32_t ms) {
    if (ms == 0)
        return true;
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's value, so the negation gives true after the full time and
    // false on shutdown. Notifications for new jobs do not cut the pause short.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

// Under the lock.
void QSTUtilityControllerWorker::Finish(const Job& job, TvStatus status) {
    m_results.push_back({job.ticket, status});
    m_running = false;
    if (job.kind == Kind::kWriteControl)
        ++m_writesDone;
    // Two queued writes show 0 of 2, then 1 of 2. When no write is left waiting both counters
    // return to zero, so the next batch counts from the start.
    const bool writesLeft = std::any_of(m_jobs.begin(), m_jobs.end(), [](const Job& waiting) {
        return waiting.kind == Kind::kWriteControl;
    });
    if (!writesLeft)
        m_writesDone = m_writesTotal = 0;
}

// Signals at most once until DeliverResults clears m_told, however many outcomes gather. Must be
// called without the lock, since it takes it itself and the listener may call back into this
// object.
bool QSTUtilityControllerWorker::TellListener() {
    {
        std::lock_guard lock(m_mutex);
        if (m_told)
            return true;
        // Set before the call: DeliverResults may run on another thread before the listener
        // returns, and setting the flag afterwards would undo its reset and suppress later
        // signals.
        m_told = true;
    }
    const bool told = m_listener.OnControllerWorkDone();
    std::lock_guard lock(m_mutex);
    m_tellFailed = !told;
    if (!told)
        m_told = false;
    return told;
}

// ---- Outcomes ----------------------------------------------------------------------------------

// One at a time from the shared list: a callback that runs a nested main loop (a message box)
// delivers the outcomes after its own in their order, and this loop goes on after them.
void QSTUtilityControllerWorker::DeliverResults() {
    {
        // Cleared before the first outcome is taken, so one that arrives during the loop signals
        // anew. Clearing it at the end could lose an outcome added just after the list was found
        // empty.
        std::lock_guard lock(m_mutex);
        m_told = false;
    }
    while (true) {
        Result result;
        {
            std::lock_guard lock(m_mutex);
            if (m_results.empty())
                return;
            result = m_results.front();
            m_results.pop_front();
        }
        const auto callback = m_callbacks.find(result.ticket);
        if (callback == m_callbacks.end())
            continue;
        // Taken out of the map before the call, since the callback may queue new requests or
        // deliver further outcomes and so change m_callbacks. An empty callback is allowed and
        // skipped.
        Done done = std::move(callback->second);
        m_callbacks.erase(callback);
        if (done)
            done(result.status);
    }
}
