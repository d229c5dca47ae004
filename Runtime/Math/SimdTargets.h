#pragma once

// Code for instruction sets beyond the build's own level is compiled for its
// set by a function attribute and chosen at run time, so one build runs on
// every x86-64 CPU and uses the wider lanes where the CPU has them.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VANTU_HAS_AVX2_CODE 1
#include <immintrin.h>
#define VANTU_AVX2_FUNCTION __attribute__((target("avx2")))

// Whether this CPU runs AVX2 code. Safe from static initialisers, which may
// run before the CPU model is read.
inline bool CPUHasAVX2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif
