#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The main thread's temporary stack: a pointer bump and a pointer move.
void TempAlloc64_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = AllocateWithLabel(64, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempAlloc);
    }
}
BENCHMARK(TempAlloc64_Ours);

void TempAlloc64_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = malloc(64);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(TempAlloc64_Peer);

// Job memory taken and given back by eight threads at once.
void TempJobAlloc8Threads_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = AllocateWithLabel(64, 16, kMemTempJobAlloc, kAllocateOptionNone, "", __LINE__);
        benchmark::DoNotOptimize(p);
        FreeWithLabel(p, kMemTempJobAlloc);
    }
}
BENCHMARK(TempJobAlloc8Threads_Ours)->Threads(8);

void TempJobAlloc8Threads_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = malloc(64);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(TempJobAlloc8Threads_Peer)->Threads(8);
}  // namespace
