#pragma once
// The application base: the program's arguments, its single-instance semaphore and its place in
// the registry of known programs (the family semaphores, with a watcher thread while another
// program of the family holds them).
#include <cstdint>

#include "support/TvAppStatus.h"
#include "support/TvArray.h"
#include "support/TvSemaphore.h"
#include "support/TvStringEx.h"

class TvExternalAppRegistry;

class TvApp {
public:
    // How long a start waits for the semaphore of a copy that is just quitting.
    static constexpr std::uint32_t kSemaphoreWaitMs = 1000;
    static constexpr std::uint32_t kRegistryWaitMs = 1000;

    TvApp() = default;
    virtual ~TvApp();
    TvApp(const TvApp&) = delete;
    TvApp& operator=(const TvApp&) = delete;

    // argumentCount 0: arguments[0] is a whole command line, split into words at blanks outside
    // double quotes. 2 or more: arguments[1] onward (arguments[0] is the program). With a
    // semaphore name the semaphore is taken; kTvErrAlreadyRunning when another copy holds it
    // and requireSingle is set, or when the registry refuses this program. kTvErrAccessDenied
    // when the lock folder cannot hold the semaphore at all.
    [[nodiscard]] virtual TvStatus Init(int argumentCount, const char* const* arguments,
                                        std::uint32_t programIdentifier, void* instance,
                                        const char* semaphoreName, bool requireSingle);
    // Gives the semaphore back, tells the other programs, leaves the registry. Once.
    virtual void Shutdown();

    const TvArray<TvStringEx>& GetArguments() const { return m_arguments; }
    bool OwnsSemaphore() const { return m_semaphoreOwned; }
    bool IsShutDown() const { return m_shutDown; }
    std::uint32_t GetProgramIdentifier() const { return m_programIdentifier; }
    void* GetInstance() const { return m_instance; }

    // Words of a command line: blanks outside double quotes separate them, quotes toggle the
    // quoted state and are dropped, empty words are skipped.
    static void SplitCommandLine(const char* commandLine, TvArray<TvStringEx>* words);

    // The family semaphores of the registry. Attach returns false when this program may not
    // run beside the family programs already running.
    static bool AttachRegistry(TvExternalAppRegistry& registry, std::uint32_t timeoutMs,
                               bool exclusive);
    static void DetachRegistry(TvExternalAppRegistry& registry, bool keepThread);

protected:
    // Asked while waiting for the single-instance semaphore: true when its holder is a copy
    // that is up and answering, which will not give it back, so the wait ends at once.
    virtual bool IsSemaphoreHolderAnswering() { return false; }

private:
    bool TakeSemaphore();

    TvSemaphore m_semaphore;
    bool m_semaphoreOwned = false;
    TvArray<TvStringEx> m_arguments{8};
    void* m_instance = nullptr;
    std::uint32_t m_programIdentifier = 0;
    bool m_initialized = false;
    bool m_shutDown = false;
};
