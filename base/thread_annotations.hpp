#pragma once

// Which lock guards which data, written where the data is declared and checked by clang's
// -Wthread-safety at every build (other compilers read the macros as nothing). std::mutex
// carries no such annotations in libstdc++, hence the small Mutex and MutexLock below.

#include <mutex>

#if defined(__clang__)
#define ZANTREL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZANTREL_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) ZANTREL_THREAD_ANNOTATION(capability(name))
// A type that holds a lock for its lifetime.
#define SCOPED_CAPABILITY ZANTREL_THREAD_ANNOTATION(scoped_lockable)
// Data read or written only with the lock held.
#define GUARDED_BY(lock) ZANTREL_THREAD_ANNOTATION(guarded_by(lock))
// A function called only with the locks held.
#define REQUIRES(...) ZANTREL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes or lets go of the locks.
#define ACQUIRE(...) ZANTREL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ZANTREL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace zantrel {

// std::mutex as the analysis sees it. Also a BasicLockable, so std::condition_variable_any
// waits on it.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// Holds a Mutex from construction to the end of the scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace zantrel
