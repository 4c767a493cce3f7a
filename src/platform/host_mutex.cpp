/*
 * Locks and unlocks a host process's pthread mutex through the slot that holds its handle, doing
 * nothing when there is none.
 */
#include "platform/host_mutex.h"

#include <pthread.h>

namespace plat {

void* LockHostMutex(void** handle) {
    auto* mutex = handle != nullptr ? static_cast<pthread_mutex_t*>(*handle) : nullptr;
    if (mutex != nullptr) {
        pthread_mutex_lock(mutex);
    }
    return mutex;
}

void UnlockHostMutex(void* locked) {
    if (locked != nullptr) {
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(locked));
    }
}

}  // namespace plat
