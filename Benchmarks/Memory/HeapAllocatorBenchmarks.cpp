// The heap paths every engine allocation takes, against the system heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

// Each side of a pair starts from a heap state of its own: whatever the
// benchmarks run before it left in the system heap goes back first, and one
// pass over the sizes fills the side's own caches, so that the order random
// interleaving picks does not decide which side starts warm.
template <class Allocate, class Free>
void StartFromOwnHeapState(Allocate allocate, Free release)
{
    malloc_trim(0);
    void* blocks[8];
    for (size_t i = 0; i < 8; ++i)
        blocks[i] = allocate(kSizes[i]);
    for (size_t i = 0; i < 8; ++i)
        release(blocks[i]);
}

void DefaultLabel_Ours(benchmark::State& state)
{
    StartFromOwnHeapState([](size_t size)
                          { return AllocateWithLabel(size, 16, kMemDefault, kAllocateOptionNone, "", __LINE__); },
                          [](void* p) { FreeWithLabel(p, kMemDefault); });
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
    // aligned_alloc takes only sizes that are a multiple of the alignment.
    StartFromOwnHeapState([](size_t size) { return aligned_alloc(16, (size + 15) & ~size_t(15)); },
                          [](void* p) { free(p); });
    size_t i = 0;
    for (auto _ : state)
    {
        void* const p = aligned_alloc(16, (kSizes[i++ & 7] + 15) & ~size_t(15));
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(DefaultLabel_Peer);
}  // namespace
