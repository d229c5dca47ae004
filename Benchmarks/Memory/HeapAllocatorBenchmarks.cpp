// The heap paths every engine allocation takes, against the system heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Every block pointer below is const: GCC 12 compiles the read-write form of
// DoNotOptimize ("+m,r") under AddressSanitizer as if the empty asm had
// written the pointer's stack slot, so the free that follows received stale
// stack contents. The read-only form keeps the block escaped all the same.

// Size pattern of a typical mix of small engine objects and strings.
const size_t kSizes[8] = {16, 24, 40, 64, 96, 128, 200, 512};

void NewDelete_Ours(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* const p = ::operator new(kSizes[i++ & 7]);
        benchmark::DoNotOptimize(p);
        ::operator delete(p);
    }
}
BENCHMARK(NewDelete_Ours)->ThreadRange(1, 4);

void NewDelete_Peer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* const p = malloc(kSizes[i++ & 7]);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(NewDelete_Peer)->ThreadRange(1, 4);

void DefaultLabel_Ours(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* const p = AllocateWithLabel(kSizes[i++ & 7], 16, kMemDefault, kAllocateOptionNone, "", __LINE__);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemDefault);
    }
}
BENCHMARK(DefaultLabel_Ours);

void DefaultLabel_Peer(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* const p = aligned_alloc(16, kSizes[i++ & 7]);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(DefaultLabel_Peer);
}  // namespace
