/*
 * Runs callables on POSIX threads and gives callers a number in place of a handle. StartThread
 * builds a reference-counted record, enters it in m_threads and launches ThreadEntry, which stores
 * the result, signals the finished event and drops its share of the record. WaitThread, KillThread
 * and RemoveThread look the number up, join or detach the thread and take the record out of the
 * table. They hold m_lock, which must be re-entrant because some of these methods call each other
 * under it. Shutdown empties the table at process exit.
 */
#include "support/TvThreadManager.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/TvCriticalSectionLock.h"

namespace {

using THREADINFO = TvThreadManager::THREADINFO;

constexpr std::uint32_t kKillGraceMs = 100;

// Lets a std::function take the same path as a caller's thread object; the thread parameter is not
// used.
class FunctionProc : public ITvThreadProc {
public:
    explicit FunctionProc(std::function<TvStatus()> body) : m_body(std::move(body)) {}
    TvStatus ThreadProc(std::uintptr_t) override { return m_body(); }

private:
    std::function<TvStatus()> m_body;
};

// The table and the running thread each hold a reference, and whichever lets go last deletes the
// record. A thread can therefore finish normally after its number was forgotten.
void ReleaseInfo(THREADINFO* info) {
    if (info->references.fetch_sub(1) == 1)
        delete info;
}

TvStatus RunProcedure(const THREADINFO& info) {
    // An exception must not cross the thread's entry; the thread then ends with the
    // "no result" value.
    try {
        if (info.kind == TvThreadManager::kPlainFunction)
            return reinterpret_cast<TvThreadFunction>(info.procedure)(info.parameter);
        return static_cast<ITvThreadProc*>(info.procedure)->ThreadProc(info.parameter);
    } catch (...) {
        return kTvErrGeneral;
    }
}

void* ThreadEntry(void* argument) {
    auto* info = static_cast<THREADINFO*>(argument);
    info->thread.id = static_cast<std::uint32_t>(gettid());
    // The order matters: WaitThread reads the result as soon as the event is set, so the result is
    // stored first. The event lives inside the record, so the reference is dropped last.
    info->result = RunProcedure(*info);
    info->running = 0;
    info->finished.Set();
    ReleaseInfo(info);
    return nullptr;
}

// The handle is kept as raw bytes in a field of another type; copying them back avoids a cast that
// pthread_t may not allow.
pthread_t NativeHandle(const TvThreadManager::ThreadHandle& handle) {
    pthread_t native;
    static_assert(sizeof(native) <= sizeof(handle.handle));
    std::memcpy(&native, &handle.handle, sizeof(native));
    return native;
}

// Joins a thread known to have finished, or lets a running one go.
void CloseHandle(TvThreadManager::ThreadHandle& handle, bool finished) {
    if (!handle.attached)
        return;
    // A thread may be joined or detached only once, which the attached flag ensures. Joining under
    // m_lock is brief, because ThreadEntry needs no lock after it has signalled.
    if (finished)
        pthread_join(NativeHandle(handle), nullptr);
    else
        pthread_detach(NativeHandle(handle));
    handle.attached = false;
}

TvThreadManager* g_manager = nullptr;
pid_t g_managerProcess = 0;

// A forked child inherits the records but none of the threads: it must leave them alone.
void ShutdownAtExit() {
    if (getpid() == g_managerProcess)
        g_manager->Shutdown();
}

} // namespace

TvThreadManager& TvThreadManager::Get() {
    static TvThreadManager* manager = [] {
        // Never deleted: threads left running at exit may still be finishing, and late callers
        // from other exit handlers still find a working (empty) manager.
        g_manager = new TvThreadManager;
        g_managerProcess = getpid();
        std::atexit(ShutdownAtExit);
        return g_manager;
    }();
    return *manager;
}

TvStatus TvThreadManager::StartThread(TvThreadFunction procedure, std::uintptr_t parameter,
                                      std::uint32_t* number) {
    return StartThread(kPlainFunction, reinterpret_cast<void*>(procedure), parameter, number);
}

TvStatus TvThreadManager::StartThread(ITvThreadProc* object, std::uintptr_t parameter,
                                      std::uint32_t* number) {
    return StartThread(kThreadObject, object, parameter, number);
}

TvStatus TvThreadManager::StartThread(std::function<TvStatus()> body, std::uint32_t* number) {
    if (!body || number == nullptr)
        return kTvErrBadArgument;
    auto proc = std::make_unique<FunctionProc>(std::move(body));
    // The wrapper must outlive the thread, so the record owns it; it is attached under the lock
    // before the thread can run.
    TvCriticalSectionLock lock(m_lock);
    // The inner call takes m_lock a second time. Holding it out here keeps the record in the table
    // until the wrapper is attached, even if the thread has already ended.
    const TvStatus status = StartThread(kThreadObject, proc.get(), 0, number);
    if (TvSucceeded(status))
        Find(*number)->owned = std::move(proc);
    return status;
}

TvStatus TvThreadManager::StartThread(CallableKind kind, void* procedure, std::uintptr_t parameter,
                                      std::uint32_t* number) {
    if (procedure == nullptr || number == nullptr ||
        (kind != kPlainFunction && kind != kThreadObject))
        return kTvErrBadArgument;
    TvCriticalSectionLock lock(m_lock);
    auto* info = new THREADINFO;
    if (!info->finished.Create(false, false)) {
        delete info;
        return kTvErrThreadStart;
    }
    info->finished.Reset();
    // 0 means "no thread" to callers, so it is skipped when the count wraps.
    if (++m_lastNumber == 0)
        ++m_lastNumber;
    info->number = m_lastNumber;
    info->kind = kind;
    info->procedure = procedure;
    info->parameter = parameter;
    // The record and the caller's number are in place before the launch, so the new thread can
    // already rely on both. A failed launch undoes them, and the record can be deleted directly
    // since no thread ever received it.
    m_threads[info->number] = info;
    *number = info->number;
    const TvStatus status = Launch(info);
    if (TvFailed(status)) {
        m_threads.RemoveKey(info->number);
        delete info;
        *number = 0;
    }
    return status;
}

TvStatus TvThreadManager::Launch(THREADINFO* info) {
    // Taken on the thread's behalf before it exists: a short procedure may end and release its
    // reference before pthread_create returns here.
    info->references.fetch_add(1);
    pthread_t native;
    if (pthread_create(&native, nullptr, ThreadEntry, info) != 0) {
        info->references.fetch_sub(1);
        return kTvErrThreadStart;
    }
    // The caller holds m_lock, so no WaitThread or KillThread can read the handle before it is
    // stored.
    std::memcpy(&info->thread.handle, &native, sizeof(native));
    info->thread.attached = true;
    return kTvOK;
}

TvThreadManager::THREADINFO* TvThreadManager::Find(std::uint32_t number) {
    const auto* node = m_threads.Lookup(number);
    return node == nullptr ? nullptr : node->value;
}

void TvThreadManager::Forget(THREADINFO* info) {
    m_threads.RemoveKey(info->number);
    ReleaseInfo(info);
}

TvStatus TvThreadManager::WaitThread(std::uint32_t number, std::uint32_t timeoutMs) {
    TvCriticalSectionLock lock(m_lock);
    THREADINFO* info = Find(number);
    if (info == nullptr)
        return kTvErrThreadNotFound;
    // On a timeout the record stays, so the same number can be waited on again. After a successful
    // wait it is gone, and a second wait reports kTvErrThreadNotFound.
    if (!info->finished.Wait(timeoutMs))
        return kTvErrTimeout;
    const TvStatus result = info->result;
    CloseHandle(info->thread, true);
    Forget(info);
    return result;
}

// Nothing is stopped by force. The thread gets 100 ms to end by itself; after that it is detached
// and runs on, and kTvErrTimeout tells the caller so. The number is forgotten either way.
TvStatus TvThreadManager::KillThread(std::uint32_t number) {
    TvCriticalSectionLock lock(m_lock);
    THREADINFO* info = Find(number);
    if (info == nullptr)
        return kTvErrThreadNotFound;
    const bool ended = info->finished.Wait(kKillGraceMs);
    CloseHandle(info->thread, ended);
    Forget(info);
    return ended ? kTvOK : kTvErrTimeout;
}

TvStatus TvThreadManager::RemoveThread(std::uint32_t number) {
    TvCriticalSectionLock lock(m_lock);
    THREADINFO* info = Find(number);
    if (info == nullptr)
        return kTvErrThreadNotFound;
    // Detaching is also valid for a thread that has already ended, so its state need not be
    // checked.
    CloseHandle(info->thread, false);
    Forget(info);
    return kTvOK;
}

void TvThreadManager::Shutdown() {
    TvCriticalSectionLock lock(m_lock);
    while (const auto* lowest = m_threads.GetFirst()) {
        const std::uint32_t number = lowest->key;
        // WaitThread passes on the thread's own status, so a failure here can also come from a
        // finished thread whose record is already gone; KillThread then finds nothing and does no
        // harm. For a running thread KillThread removes the record, so each round shortens the
        // table and the loop ends. Three threads that keep running delay the exit by about 300 ms.
        if (TvFailed(WaitThread(number, 0)))
            KillThread(number);
    }
}
