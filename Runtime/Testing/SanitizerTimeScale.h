#pragma once

#include <time.h>

// A bound on elapsed time that catches a quadratic walk in a plain build
// scales with the sanitizer builds, which run the same work several times
// slower (ThreadSanitizer about ten times on the large cost cases).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerTimeScale = 10.0;
#else
constexpr double kSanitizerTimeScale = 1.0;
#endif

// The calling thread's processor time. A cost bound measured on it holds on a
// loaded machine, where the wall time of the same work stretches with every
// other program's (a 10 s bound met in 12.7 s beside eight builds).
inline double ThreadCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The whole process's processor time, for work that runs on threads of its
// own (a loading thread): other programs' load does not stretch it either.
inline double ProcessCPUSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
