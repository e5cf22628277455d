#pragma once
// A recursive lock: the owning thread may enter again, and must leave as often as it entered.

struct TvCriticalSectionCell;

class TvCriticalSection {
public:
    TvCriticalSection();
    ~TvCriticalSection();
    TvCriticalSection(const TvCriticalSection&) = delete;
    TvCriticalSection& operator=(const TvCriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    TvCriticalSectionCell* m_cell;
};
