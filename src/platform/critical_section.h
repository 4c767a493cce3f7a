#ifndef QUORVEX_PLATFORM_CRITICAL_SECTION_H
#define QUORVEX_PLATFORM_CRITICAL_SECTION_H

#include <mutex>

#include "platform/thread_annotations.h"

namespace plat {

// A re-entrant lock: the owning thread may take it again, as the callers nest their
// operations (a public member calling another public member of the same object).
// Take it through CScopedLock; the annotations let clang check which members it guards.
class QVX_CAPABILITY("mutex") CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() QVX_ACQUIRE() { m_mutex.lock(); }
    void unlock() QVX_RELEASE() { m_mutex.unlock(); }
    bool try_lock() QVX_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a CCriticalSection for the guard's scope.
class QVX_SCOPED_CAPABILITY CScopedLock {
public:
    explicit CScopedLock(CCriticalSection& lock) QVX_ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
    ~CScopedLock() QVX_RELEASE() { m_lock.unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CCriticalSection& m_lock;
};

}  // namespace plat

#endif  // QUORVEX_PLATFORM_CRITICAL_SECTION_H
