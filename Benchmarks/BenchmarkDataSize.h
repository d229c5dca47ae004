#pragma once

#include <cstdint>
#include <cstdlib>

// The one-iteration test run of every benchmark (VANTU_BENCHMARK_SMOKE set)
// checks that each one works, not how fast it is: its large data sets shrink
// to a sixty-fourth, so the test command stays quick.
inline uint64_t BenchmarkDataSize(uint64_t fullSize)
{
    static const bool smoke = getenv("VANTU_BENCHMARK_SMOKE") != nullptr;
    return smoke ? fullSize / 64 : fullSize;
}
