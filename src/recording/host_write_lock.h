#ifndef QUORVEX_RECORDING_HOST_WRITE_LOCK_H
#define QUORVEX_RECORDING_HOST_WRITE_LOCK_H

#include "platform/host_mutex.h"
#include "support/host_write_mutex.h"

// Holds the host's write mutex, when the host gave one, for the guard's scope: every
// creation, write and close of a data file runs inside one, for all cameras. The mutex that
// was locked is the one unlocked, even if the host hands over another one meanwhile.
class CHostWriteLock {
public:
    CHostWriteLock() : m_locked(plat::LockHostMutex(hostmutex::WriteMutex())) {}
    ~CHostWriteLock() { plat::UnlockHostMutex(m_locked); }
    CHostWriteLock(const CHostWriteLock&) = delete;
    CHostWriteLock& operator=(const CHostWriteLock&) = delete;

private:
    void* m_locked;
};

#endif  // QUORVEX_RECORDING_HOST_WRITE_LOCK_H
