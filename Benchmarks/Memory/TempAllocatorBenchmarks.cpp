#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Block pointers are const for the reason given in HeapAllocatorBenchmarks.cpp:
// the read-write DoNotOptimize loses them under GCC 12 and AddressSanitizer.

// The main thread's temporary stack: a pointer bump and a pointer move.
void TempAllocMonotonic64_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* const p = AllocateWithLabel(64, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempAlloc);
    }
}
BENCHMARK(TempAllocMonotonic64_Ours);

// The peer: the standard bump allocator over a buffer of its own, released
// wholesale once the buffer is used up, as a frame's scratch memory is.
void TempAllocMonotonic64_Peer(benchmark::State& state)
{
    alignas(16) static unsigned char buffer[1 << 20];
    std::pmr::monotonic_buffer_resource resource(buffer, sizeof(buffer), std::pmr::null_memory_resource());
    size_t used = 0;
    for (auto _ : state)
    {
        if (used + 64 > sizeof(buffer))
        {
            resource.release();
            used = 0;
        }
        void* const p = resource.allocate(64, 16);
        used += 64;
        benchmark::DoNotOptimize(p);
        resource.deallocate(p, 64, 16);
    }
}
BENCHMARK(TempAllocMonotonic64_Peer);

// Job memory taken and given back by eight threads at once.
void TempJobAlloc8Threads_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* const p = AllocateWithLabel(64, 16, kMemTempJobAlloc, kAllocateOptionNone, "", __LINE__);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempJobAlloc);
    }
}
BENCHMARK(TempJobAlloc8Threads_Ours)->Threads(8);

void TempJobAlloc8Threads_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* const p = malloc(64);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(TempJobAlloc8Threads_Peer)->Threads(8);
}  // namespace
