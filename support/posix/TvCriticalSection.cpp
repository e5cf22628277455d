/*
 * Wraps a recursive pthread mutex: a thread may enter again while it holds the lock, and must
 * leave as many times as it entered.
 */
#include "support/TvCriticalSection.h"

#include <pthread.h>

#include <new>

struct TvCriticalSectionCell {
    pthread_mutex_t mutex;
};

TvCriticalSection::TvCriticalSection() : m_cell(new TvCriticalSectionCell) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(&m_cell->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        // The destructor does not run when the constructor throws, so the cell is freed here.
        delete m_cell;
        throw std::bad_alloc();
    }
}

TvCriticalSection::~TvCriticalSection() {
    pthread_mutex_destroy(&m_cell->mutex);
    delete m_cell;
}

void TvCriticalSection::Enter() {
    pthread_mutex_lock(&m_cell->mutex);
}

void TvCriticalSection::Leave() {
    pthread_mutex_unlock(&m_cell->mutex);
}
