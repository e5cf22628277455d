#pragma once
// The registry of known programs: one TvExternalApp per row of the table, the id of the
// running program, and the two semaphores that every program of the family shares
// ("KVAppMutexFish", made only in a registry made with it, and "KVAppMutexFish2"). How the
// family semaphores are taken belongs to the application base (TvApp).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/TvAppEvent.h"
#include "support/TvExternalApp.h"
#include "support/TvSemaphore.h"

class TvExternalAppRegistry {
public:
    static constexpr const char* kFirstFamilySemaphore = "KVAppMutexFish";
    static constexpr const char* kSecondFamilySemaphore = "KVAppMutexFish2";

    // The process's registry, made on the first call with that call's flag (with the first
    // family semaphore or not); later flags are ignored.
    static TvExternalAppRegistry& GetRegistry(bool withFirstSemaphore);

    TvExternalAppRegistry(const TvExternalAppRegistry&) = delete;
    TvExternalAppRegistry& operator=(const TvExternalAppRegistry&) = delete;

    void SetCurrentId(std::uint32_t id) { m_currentId = id; }
    std::uint32_t GetCurrentId() const { return m_currentId; }

    // Null for a program that is not in the table.
    TvExternalApp* FindProgram(std::uint32_t programId);
    // SendEvent to every known program but the running one.
    void SendToOthers(const TvAppEvent& event);

    // The family semaphores and what the application base holds of them. The watcher thread
    // writes the flags while the user-interface thread may read them.
    bool HasFirstSemaphore() const { return m_hasFirst; }
    TvSemaphore& FirstSemaphore() { return m_first; }
    TvSemaphore& SecondSemaphore() { return m_second; }
    std::atomic<bool> heldFirst{false};
    std::atomic<bool> heldSecond{false};
    std::atomic<bool> exclusive{false};
    std::atomic<bool> stopWatcher{false};
    std::uint32_t watcherThread = 0; // thread manager's number; 0 for none

private:
    TvExternalAppRegistry(bool withFirstSemaphore, const TvProgramDescriptor* table);

    std::uint32_t m_currentId = kTvProgramTableEnd;
    std::vector<std::unique_ptr<TvExternalApp>> m_programs;
    bool m_hasFirst = false;
    TvSemaphore m_first;
    TvSemaphore m_second;
};
