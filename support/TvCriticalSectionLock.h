#pragma once
// Holds a critical section for the lifetime of a scope.
#include "support/TvCriticalSection.h"

class TvCriticalSectionLock {
public:
    explicit TvCriticalSectionLock(TvCriticalSection& section) : m_section(section) {
        m_section.Enter();
    }
    ~TvCriticalSectionLock() { m_section.Leave(); }
    TvCriticalSectionLock(const TvCriticalSectionLock&) = delete;
    TvCriticalSectionLock& operator=(const TvCriticalSectionLock&) = delete;

private:
    TvCriticalSection& m_section;
};
