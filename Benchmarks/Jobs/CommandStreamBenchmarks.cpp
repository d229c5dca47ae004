/*
 * Measures how fast 1 GiB passes from one thread to another through a ring buffer, with a plain
 * memcpy of the same volume as the bound. The writer thread and the benchmark thread work at the
 * same time on a block larger than the ring, and both must use the same pass count, block size,
 * alignment and chunk size.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// 1 GiB in all, as passes over one block that is far larger than any cache,
// so both sides of each pair stream from and to main memory.
const uint32_t kBlockSize = 64u << 20;
const uint32_t kPasses = 16;
const uint32_t kRingSize = 8u << 20;
const uint32_t kChunkSize = 256u << 10;

// Owns the two 64 MiB buffers. Filling both here touches their pages before the timed loop starts,
// so first-touch page faults are not measured.
struct Blocks
{
    uint8_t* source;
    uint8_t* destination;

    Blocks()
    {
        source = (uint8_t*)AllocateWithLabel(kBlockSize, 64, kMemDefault, kAllocateOptionNone, "", __LINE__);
        destination = (uint8_t*)AllocateWithLabel(kBlockSize, 64, kMemDefault, kAllocateOptionNone, "", __LINE__);
        for (uint32_t i = 0; i < kBlockSize; ++i)
            source[i] = (uint8_t)(i * 31);
        memset(destination, 0, kBlockSize);
    }
    ~Blocks()
    {
        FreeWithLabel(source, kMemDefault);
        FreeWithLabel(destination, kMemDefault);
    }
};

struct Writer
{
    // Both pointers are borrowed and must stay valid until the thread has been waited for.
    CommandStreamBuffer* stream;
    const uint8_t* source;
};

void* WriteGigabyte(void* userData)
{
    Writer* writer = (Writer*)userData;
    for (uint32_t pass = 0; pass < kPasses; ++pass)
        writer->stream->WriteStreamingData(writer->source, kBlockSize, 16, kChunkSize);
    return nullptr;
}

// One thread streams 1 GiB through the ring while this one reads it out.
void CommandStream1GiB_Ours(benchmark::State& state)
{
    Blocks blocks;
    CommandStreamBuffer stream(kCommandStreamThreaded, kRingSize);
    for (auto _ : state)
    {
        Writer writer = {&stream, blocks.source};
        Thread thread;
        thread.Run(WriteGigabyte, &writer);
        // The 64 MiB block is eight times the ring, so the data has to be drained here while the
        // writer is still filling it.
        for (uint32_t pass = 0; pass < kPasses; ++pass)
            stream.ReadStreamingData(blocks.destination, kBlockSize, 16, kChunkSize);
        thread.WaitForExit(false);
    }
    // Passes overwrite one another, so this compares what the last one left.
    if (memcmp(blocks.source, blocks.destination, kBlockSize) != 0)
        state.SkipWithError("the stream corrupted the data");
    state.SetBytesProcessed((int64_t)state.iterations() * kBlockSize * kPasses);
}
BENCHMARK(CommandStream1GiB_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);

void CommandStream1GiB_Peer(benchmark::State& state)
{
    Blocks blocks;
    for (auto _ : state)
    {
        for (uint32_t pass = 0; pass < kPasses; ++pass)
        {
            memcpy(blocks.destination, blocks.source, kBlockSize);
            // Keeps the 16 identical copies from being merged into one.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBlockSize * kPasses);
}
BENCHMARK(CommandStream1GiB_Peer)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
