// A plain (non-recursive) mutex, its lock guard and a condition variable, marked for Clang's
// thread-safety analysis: a member marked KAP_GUARDED_BY(fMutex) may only be used with fMutex
// held, a function marked KAP_REQUIRES(fMutex) only called with it held, and one marked
// KAP_EXCLUDES(fMutex) only without it. `make test-clang` builds with -Wthread-safety as an
// error, so a use without the lock does not build. std::mutex itself carries no such mark,
// hence the wrapper; other compilers see plain std::mutex.
#pragma once

#include <pthread.h>

#if defined(__clang__)
#define KAP_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KAP_THREAD_ANNOTATION(x)
#endif

#define KAP_CAPABILITY(x) KAP_THREAD_ANNOTATION(capability(x))
#define KAP_SCOPED_CAPABILITY KAP_THREAD_ANNOTATION(scoped_lockable)
#define KAP_GUARDED_BY(x) KAP_THREAD_ANNOTATION(guarded_by(x))
#define KAP_PT_GUARDED_BY(x) KAP_THREAD_ANNOTATION(pt_guarded_by(x))
#define KAP_REQUIRES(...) KAP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KAP_EXCLUDES(...) KAP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KAP_ACQUIRE(...) KAP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KAP_RELEASE(...) KAP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KAP_ASSERT_HELD(x) KAP_THREAD_ANNOTATION(assert_capability(x))
#define KAP_NO_THREAD_SAFETY_ANALYSIS KAP_THREAD_ANNOTATION(no_thread_safety_analysis)

// The locks of the run are held for a few instructions at a time (a lookup in a map, a
// count), by a few threads at once: one that finds the lock taken spins a little before it
// sleeps (glibc's adaptive mutex), instead of going to the kernel twice at every meeting.
class KAP_CAPABILITY("mutex") TMutex {
  public:
    TMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&fMutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~TMutex() { pthread_mutex_destroy(&fMutex); }
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void lock() KAP_ACQUIRE() { pthread_mutex_lock(&fMutex); }
    void unlock() KAP_RELEASE() { pthread_mutex_unlock(&fMutex); }

  private:
    friend class TCondition;
    pthread_mutex_t fMutex;
};

// Holds `mutex` for the scope.
class KAP_SCOPED_CAPABILITY TMutexLock {
  public:
    explicit TMutexLock(TMutex& mutex) KAP_ACQUIRE(mutex) : fMutex(mutex) { fMutex.lock(); }
    ~TMutexLock() KAP_RELEASE() { fMutex.unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

  private:
    TMutex& fMutex;
};

// Lets go of `mutex`, held, for the scope, and takes it again at its end (also when the scope
// is left by an exception): for work that must not hold up other threads, a disk read.
class KAP_SCOPED_CAPABILITY TMutexUnlock {
  public:
    explicit TMutexUnlock(TMutex& mutex) KAP_RELEASE(mutex) : fMutex(mutex) { fMutex.unlock(); }
    ~TMutexUnlock() KAP_RELEASE() { fMutex.lock(); }  // the scope ends: held again
    TMutexUnlock(const TMutexUnlock&) = delete;
    TMutexUnlock& operator=(const TMutexUnlock&) = delete;

  private:
    TMutex& fMutex;
};

// A condition variable waited on with a TMutex held; a wait lets go of the mutex and holds it
// again when it returns. Waits are written as loops around the condition, which the analysis
// sees with the mutex held.
class TCondition {
  public:
    TCondition() { pthread_cond_init(&fCondition, nullptr); }
    ~TCondition() { pthread_cond_destroy(&fCondition); }
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    void wait(TMutex& mutex) KAP_REQUIRES(mutex) { pthread_cond_wait(&fCondition, &mutex.fMutex); }
    void notifyAll() { pthread_cond_broadcast(&fCondition); }
    void notifyOne() { pthread_cond_signal(&fCondition); }

  private:
    pthread_cond_t fCondition;
};
