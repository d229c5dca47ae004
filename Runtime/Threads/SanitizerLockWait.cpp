// Built into every program of the ThreadSanitizer build only.
//
// The managed runtime's collector stops the world by sending each thread a
// signal and waiting for every answer. ThreadSanitizer runs a signal's
// handler at once only in the calls it knows to block; a thread waiting in
// pthread_mutex_lock (the collector's own lock, which its finaliser thread
// waits for while a collection runs) has it held back until the wait ends,
// and the wait ends only after the collection: the process stops for good.
// Here a mutex is taken by tries through the sanitizer's own trylock, with
// short sleeps in between: every try returns through the sanitizer, which
// runs held-back handlers there, and the sleep is a call it knows to block.
// The sanitizer can also leave a thread with every signal blocked after it
// ran held-back handlers nested, so signals are unblocked before each sleep
// (no program of ours blocks any on purpose; the engine's semaphores do the
// same in this build).
#if defined(__SANITIZE_THREAD__)
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include "Runtime/Threads/SanitizerSignals.h"

extern "C" int __interceptor_pthread_mutex_trylock(void* mutex);

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    for (unsigned tries = 0;; ++tries)
    {
        const int result = __interceptor_pthread_mutex_trylock(mutex);
        if (result != EBUSY)
            return result;
        if (tries < 64)
        {
            sched_yield();
            continue;
        }
        UnblockSignalsForCollector();
        const timespec pause = {0, 50 * 1000};
        nanosleep(&pause, nullptr);
    }
}
#endif
