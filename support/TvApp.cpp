/*
 * Starts and ends a program as one of a family whose members limit each other through semaphores.
 * Init collects the arguments, takes the program's own semaphore, lets AttachRegistry try the
 * registry's two family semaphores, and announces the program to the others only when all of that
 * succeeded. When the family semaphores are busy, a watcher thread waits for the second one to
 * come free. The registry's held flags record what this process took, and DetachRegistry gives
 * back just that.
 */
#include "support/TvApp.h"

#include <atomic>

#include "support/TvAppEvent.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvThreadManager.h"
#include "support/TvTrace.h"

namespace {

// One process attaches once.
std::atomic<bool> g_attached{false};

// The watcher looks at its stop flag only between waits, so the stop wait has to be longer than
// one 2000 ms wait; otherwise DetachRegistry could kill a thread that is about to end by itself.
constexpr std::uint32_t kWatcherWaitMs = 2000;
constexpr std::uint32_t kWatcherStopWaitMs = 4000;
// The semaphore is polled in these steps, asking between them whether its holder answers.
constexpr std::uint32_t kSemaphoreStepMs = 100;

TvStatus WatchFamily(TvExternalAppRegistry* registry) {
    while (!registry->stopWatcher.load()) {
        if (!registry->SecondSemaphore().Wait(kWatcherWaitMs))
            continue;
        registry->heldSecond = true;
        // Wait(0) takes the first semaphore only if it is free at this moment; a busy one does not
        // keep the watcher running.
        if (registry->HasFirstSemaphore() && registry->exclusive.load() &&
            registry->FirstSemaphore().Wait(0))
            registry->heldFirst = true;
        break;
    }
    return kTvOK;
}

// Without a second semaphore there is nothing a watcher could ever take.
bool StartWatcher(TvExternalAppRegistry& registry) {
    if (!registry.SecondSemaphore().IsCreated())
        return true;
    // Cleared before the thread starts, or a flag left from an earlier stop would end it at once.
    registry.stopWatcher = false;
    std::uint32_t number = 0;
    TvExternalAppRegistry* target = &registry;
    if (TvSucceeded(TvThreadManager::Get().StartThread([target]() { return WatchFamily(target); },
                                                       &number)))
        registry.watcherThread = number;
    return true;
}

} // namespace

// The derived part is already destroyed here, so an override of Shutdown does not run; a derived
// class that needs its own must call it earlier.
TvApp::~TvApp() {
    if (!m_shutDown)
        TvApp::Shutdown();
}

void TvApp::SplitCommandLine(const char* commandLine, TvArray<TvStringEx>* words) {
    if (commandLine == nullptr || words == nullptr)
        return;
    std::string word;
    bool quoted = false;
    for (const char* p = commandLine;; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // The end of the text closes a word even inside open quotes. The line a "b c" d"e f" gives
        // the three words a, b c and de f.
        if (c == '\0' || (!quoted && (c == ' ' || c == '\t'))) {
            if (!word.empty())
                words->Add(TvStringEx(std::string_view(word)));
            word.clear();
            if (c == '\0')
                return;
            continue;
        }
        word += c;
    }
}

TvStatus TvApp::Init(int argumentCount, const char* const* arguments,
                     std::uint32_t programIdentifier, void* instance, const char* semaphoreName,
                     bool requireSingle) {
    m_programIdentifier = programIdentifier;
    m_instance = instance;
    m_initialized = true;
    m_arguments.RemoveAll();
    if (argumentCount == 0 && arguments != nullptr) {
        SplitCommandLine(arguments[0], &m_arguments);
    } else if (arguments != nullptr) {
        for (int i = 1; i < argumentCount; ++i)
            if (arguments[i] != nullptr)
                m_arguments.Add(TvStringEx(arguments[i]));
    }
    TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
    registry.SetCurrentId(programIdentifier);

    TvStatus status = kTvOK;
    if (semaphoreName != nullptr && semaphoreName[0] != '\0') {
        if (!m_semaphore.Create(1, semaphoreName)) {
            TraceFormat(kTvTraceError, "single instance: no lock for \"%s\" can be made\n",
                        semaphoreName);
            status = kTvErrAccessDenied;
        } else {
            m_semaphoreOwned = TakeSemaphore();
            if (!m_semaphoreOwned && requireSingle)
                status = kTvErrAlreadyRunning;
        }
    }
    if (status == kTvOK && !AttachRegistry(registry, kRegistryWaitMs, true))
        status = kTvErrAlreadyRunning;
    if (status == kTvOK) {
        registry.SendToOthers(
            TvAppEvent(kTvAppEventProgramStarted, static_cast<std::int32_t>(programIdentifier)));
        return kTvOK;
    }
    // A refused attach may have left the second family semaphore held; it is given back here.
    DetachRegistry(registry, false);
    return status;
}

bool TvApp::TakeSemaphore() {
    // At most ten waits of 100 ms fit in kSemaphoreWaitMs; the default hook answers false, so all
    // ten are used before giving up.
    for (std::uint32_t waited = 0; waited < kSemaphoreWaitMs; waited += kSemaphoreStepMs) {
        if (m_semaphore.Wait(kSemaphoreStepMs))
            return true;
        if (IsSemaphoreHolderAnswering())
            return false;
    }
    return false;
}

void TvApp::Shutdown() {
    if (m_semaphoreOwned) {
        m_semaphore.Release();
        m_semaphoreOwned = false;
    }
    // An application that never started has no place in the registry to leave.
    if (m_initialized) {
        TvExternalAppRegistry& registry = TvExternalAppRegistry::GetRegistry(true);
        registry.SendToOthers(
            TvAppEvent(kTvAppEventProgramQuitting, static_cast<std::int32_t>(m_programIdentifier)));
        DetachRegistry(registry, false);
    }
    m_shutDown = true;
}

bool TvApp::AttachRegistry(TvExternalAppRegistry& registry, std::uint32_t timeoutMs,
                           bool exclusive) {
    registry.exclusive = exclusive;
    // A later attach in this process takes no semaphore and succeeds only when the registry has no
    // first one.
    if (g_attached.exchange(true))
        return !registry.HasFirstSemaphore();
    if (registry.HasFirstSemaphore()) {
        if (registry.FirstSemaphore().Wait(timeoutMs)) {
            if (exclusive)
                registry.heldFirst = true;
            else
                registry.FirstSemaphore().Release();
        } else {
            // The first semaphore is held elsewhere. If the second is free, this program is
            // refused and keeps it until DetachRegistry; if the second is busy too, the program
            // may run with a watcher.
            if (registry.SecondSemaphore().Wait(0)) {
                registry.heldSecond = true;
                return false;
            }
            return StartWatcher(registry);
        }
    }
    if (registry.SecondSemaphore().Wait(0)) {
        registry.heldSecond = true;
        return true;
    }
    return StartWatcher(registry);
}

void TvApp::DetachRegistry(TvExternalAppRegistry& registry, bool keepThread) {
    if (!keepThread && registry.watcherThread != 0) {
        registry.stopWatcher = true;
        TvThreadManager& threads = TvThreadManager::Get();
        if (TvFailed(threads.WaitThread(registry.watcherThread, kWatcherStopWaitMs)))
            (void)threads.KillThread(registry.watcherThread);
        registry.watcherThread = 0;
    }
    // The exchange clears each flag as it reads it, so a second detach releases nothing again. The
    // watcher sets these flags too, which is why it is stopped first.
    if (registry.heldFirst.exchange(false) && registry.HasFirstSemaphore())
        registry.FirstSemaphore().Release();
    if (registry.heldSecond.exchange(false))
        registry.SecondSemaphore().Release();
}
