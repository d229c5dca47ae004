#pragma once

// The managed runtime's collector stops the world by a signal to every
// registered thread and waits for each one's answer. The thread sanitizer of
// this toolchain can leave a thread with every signal blocked after it ran
// held-back handlers nested; the collector then waits for ever. In that
// build, a thread that waits or sleeps unblocks signals first (no program of
// ours blocks any on purpose).

#if defined(__SANITIZE_THREAD__)
#define VANTU_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTU_THREAD_SANITIZER 1
#endif
#endif

#if defined(VANTU_THREAD_SANITIZER)
#include <pthread.h>
#include <signal.h>

inline void UnblockSignalsForCollector()
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}
#endif
