#ifndef QUORVEX_PLATFORM_HOST_MUTEX_H
#define QUORVEX_PLATFORM_HOST_MUTEX_H

namespace plat {

// A mutex that belongs to the host process, handed over as the address of a
// pthread_mutex_t* (the slot that holds the host's handle). A null address, or a slot that
// holds null, means there is nothing to lock. The wait has no time limit.
// Returns the mutex it locked (null for none), which UnlockHostMutex takes back.
void* LockHostMutex(void** handle);
void UnlockHostMutex(void* locked);

}  // namespace plat

#endif  // QUORVEX_PLATFORM_HOST_MUTEX_H
