#pragma once
// A counting semaphore whose initial and maximum count are the same. With a name it is shared
// by every process of the user that creates the same name: each count is a lock file held with
// an advisory lock, so the count of a process that dies comes back by itself.
#include <cstdint>
#include <string>

#include "support/TvTimeout.h"

struct TvSemaphoreCell;

class TvSemaphore {
public:
    TvSemaphore() = default;
    virtual ~TvSemaphore();
    TvSemaphore(const TvSemaphore&) = delete;
    TvSemaphore& operator=(const TvSemaphore&) = delete;

    // A null or empty name makes an unnamed semaphore. Fails when count is below 1 or the
    // lock folder cannot be used. Creating again first closes what the object held.
    bool Create(std::int32_t count, const char* name);
    bool IsCreated() const { return m_cell != nullptr; }

    // Gives back one count; false when this object holds none (the count is at its maximum).
    bool Release();
    // True when a count was taken within the timeout (kTvWaitInfinite: no limit).
    bool Wait(std::uint32_t timeoutMs);

    // The system-wide name of a named semaphore: "Global\" and the first 248 bytes of name.
    static std::string SystemName(const std::string& name);
    // The file name, inside the lock folder, of count slot `slot` of a semaphore. Every byte
    // that could leave the folder or hide the file is escaped, so the result is always one
    // plain entry name of at most 255 bytes.
    static std::string LockFileName(const std::string& systemName, std::int32_t slot);

private:
    void Close();

    TvSemaphoreCell* m_cell = nullptr;
};
