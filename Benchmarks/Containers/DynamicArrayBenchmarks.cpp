// Appending to a growable array, the commonest container operation of the
// engine, against the standard vector over the system heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Benchmarks/MallocAllocator.h"
#include "Runtime/Containers/dynamic_array.h"

namespace
{
// Growth, not heap trimming: glibc would otherwise give the top of the heap
// back to the system (and map large blocks afresh) on every round. Both sides
// run with the raised thresholds, since our heap sits on the same malloc.
void KeepHeapPages()
{
    static bool done = false;
    if (!done)
    {
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        done = true;
    }
}

void PushBackNoTrim_Ours(benchmark::State& state)
{
    KeepHeapPages();
    const int32_t count = (int32_t)state.range(0);
    for (auto _ : state)
    {
        dynamic_array<int32_t> array(kMemDynamicArray);
        for (int32_t i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PushBackNoTrim_Ours)->Arg(16)->Arg(1000)->Arg(100000);

void PushBackNoTrim_Peer(benchmark::State& state)
{
    KeepHeapPages();
    const int32_t count = (int32_t)state.range(0);
    for (auto _ : state)
    {
        std::vector<int32_t, MallocAllocator<int32_t>> array;
        for (int32_t i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PushBackNoTrim_Peer)->Arg(16)->Arg(1000)->Arg(100000);

// The append path alone: the block is reserved up front.
void PushBackReserved_Ours(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    dynamic_array<int32_t> array(kMemDynamicArray);
    array.reserve(count);
    for (auto _ : state)
    {
        array.clear();
        for (int32_t i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PushBackReserved_Ours)->Arg(1000);

void PushBackReserved_Peer(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    std::vector<int32_t, MallocAllocator<int32_t>> array;
    array.reserve(count);
    for (auto _ : state)
    {
        array.clear();
        for (int32_t i = 0; i < count; ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(PushBackReserved_Peer)->Arg(1000);
}  // namespace
