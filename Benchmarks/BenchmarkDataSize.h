#pragma once

#include <cstdint>
#include <cstdlib>

// The one-iteration test run of every benchmark (VANTU_BENCHMARK_SMOKE set)
// checks that each one works, not how fast it is: its large data sets shrink
// to a sixty-fourth, so the test command stays quick, but never to nothing:
// a loop of no rounds checks nothing (and one that divides by its count
// threw).
inline uint64_t BenchmarkDataSize(uint64_t fullSize)
{
    static const bool smoke = getenv("VANTU_BENCHMARK_SMOKE") != nullptr;
    if (!smoke)
        return fullSize;
    return fullSize / 64 > 0 ? fullSize / 64 : (fullSize > 0 ? 1 : 0);
}
