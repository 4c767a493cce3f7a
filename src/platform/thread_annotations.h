#ifndef QUORVEX_PLATFORM_THREAD_ANNOTATIONS_H
#define QUORVEX_PLATFORM_THREAD_ANNOTATIONS_H

// Clang's thread-safety attributes. The clang build checks them with -Wthread-safety; g++
// ignores them. A member written under a lock says which lock with QVX_GUARDED_BY, a
// function that expects its caller to hold one says so with QVX_REQUIRES.
#if defined(__clang__)
#define QVX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define QVX_THREAD_ATTRIBUTE(x)
#endif

#define QVX_CAPABILITY(x) QVX_THREAD_ATTRIBUTE(capability(x))
#define QVX_SCOPED_CAPABILITY QVX_THREAD_ATTRIBUTE(scoped_lockable)
#define QVX_GUARDED_BY(x) QVX_THREAD_ATTRIBUTE(guarded_by(x))
#define QVX_PT_GUARDED_BY(x) QVX_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define QVX_ACQUIRED_BEFORE(...) QVX_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define QVX_ACQUIRED_AFTER(...) QVX_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define QVX_REQUIRES(...) QVX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define QVX_EXCLUDES(...) QVX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define QVX_ACQUIRE(...) QVX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define QVX_RELEASE(...) QVX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define QVX_TRY_ACQUIRE(...) QVX_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define QVX_RETURN_CAPABILITY(x) QVX_THREAD_ATTRIBUTE(lock_returned(x))
#define QVX_NO_THREAD_SAFETY_ANALYSIS QVX_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // QUORVEX_PLATFORM_THREAD_ANNOTATIONS_H
