#pragma once
// Starts worker threads, knows them by a number (1, 2, ... process-wide), hands out their
// results and ends them at shutdown. One manager serves the process; Get makes it on first use
// and it shuts down when the process exits.
//
// A thread cannot be ended safely from outside on this system, so "killing" one that does not
// finish within 100 ms detaches it instead: the manager forgets it at once (its number is then
// unknown), the thread runs on until its procedure returns, and the process's exit ends it.
// Every lock call holds the manager's lock, WaitThread for its whole wait: a managed thread
// must not call into the manager while another thread waits for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "support/ITvThreadProc.h"
#include "support/TvCriticalSection.h"
#include "support/TvEvent.h"
#include "support/TvMap.h"
#include "support/TvThreadStatus.h"
#include "support/TvTimeout.h"

using TvThreadFunction = TvStatus (*)(std::uintptr_t parameter);

class TvThreadManager {
public:
    enum CallableKind : std::uint8_t {
        kPlainFunction = 0, // procedure is a TvThreadFunction
        kThreadObject = 1,  // procedure is an ITvThreadProc*
    };

    // The system thread behind a managed thread.
    struct ThreadHandle {
        std::uint64_t handle = 0;
        std::atomic<std::uint32_t> id{0}; // the kernel's thread id, set once the thread runs
        bool attached = false;            // not yet joined or detached
    };

    struct THREADINFO {
        std::uint32_t number = 0;
        std::uint8_t kind = kPlainFunction;
        void* procedure = nullptr;
        std::uintptr_t parameter = 0;
        TvEvent finished; // manual reset; set when the procedure has returned
        std::atomic<std::int32_t> result{kTvErrGeneral};
        std::atomic<std::uint8_t> running{1};
        ThreadHandle thread;
        // Shared by the manager and the running thread, so a forgotten thread can finish.
        std::atomic<int> references{1};
        std::unique_ptr<ITvThreadProc> owned; // the std::function form's wrapper
    };

    static TvThreadManager& Get();

    TvThreadManager(const TvThreadManager&) = delete;
    TvThreadManager& operator=(const TvThreadManager&) = delete;

    // 0 and the new thread's number on success; kTvErrThreadStart when no thread can be made.
    [[nodiscard]] TvStatus StartThread(TvThreadFunction procedure, std::uintptr_t parameter,
                                       std::uint32_t* number);
    [[nodiscard]] TvStatus StartThread(CallableKind kind, void* procedure, std::uintptr_t parameter,
                                       std::uint32_t* number);
    [[nodiscard]] TvStatus StartThread(ITvThreadProc* object, std::uintptr_t parameter,
                                       std::uint32_t* number);
    [[nodiscard]] TvStatus StartThread(std::function<TvStatus()> body, std::uint32_t* number);

    // The procedure's result when the thread finished within the timeout (it is then
    // forgotten); kTvErrTimeout when it did not; kTvErrThreadNotFound for an unknown number.
    [[nodiscard]] TvStatus WaitThread(std::uint32_t number, std::uint32_t timeoutMs);
    // Waits up to 100 ms, detaches the thread when it is still running, and forgets it.
    // kTvOK when it had ended, kTvErrTimeout when it was left running.
    TvStatus KillThread(std::uint32_t number);
    // Forgets the thread without waiting; it runs on by itself.
    TvStatus RemoveThread(std::uint32_t number);

    // Collects every finished thread and kills the rest, lowest number first. Runs by itself
    // when the process exits; the manager stays usable afterwards.
    void Shutdown();

private:
    TvThreadManager() = default;

    TvStatus Launch(THREADINFO* info);
    void Forget(THREADINFO* info);
    THREADINFO* Find(std::uint32_t number);

    TvCriticalSection m_lock;
    TvMap<std::uint32_t, THREADINFO*> m_threads;
    std::uint32_t m_lastNumber = 0;
};
