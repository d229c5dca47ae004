// Memory files against plain copies of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const size_t kMemFileSize = (size_t)BenchmarkDataSize(64u << 20);

// Source and destination touched once, so no case pays their first faults.
struct Buffers
{
    Buffers()
    {
        source = static_cast<char*>(VANTU_MALLOC(kMemDefault, kMemFileSize));
        destination = static_cast<char*>(VANTU_MALLOC(kMemDefault, kMemFileSize));
        for (size_t i = 0; i < kMemFileSize; ++i)
            source[i] = (char)(i * 31 + 7);
        memset(destination, 0, kMemFileSize);
    }
    ~Buffers()
    {
        VANTU_FREE(kMemDefault, source);
        VANTU_FREE(kMemDefault, destination);
    }
    char* source;
    char* destination;
};

// Writes 64 MiB into a new memory file, reads them back, deletes the file.
bool WriteReadDelete(const Buffers& buffers)
{
    File file;
    bool wrote = file.Open("mem:/bench/file.bin", FileOpenMode::Write) && file.Write(buffers.source, kMemFileSize);
    file.Close();
    bool read = file.Open("mem:/bench/file.bin", FileOpenMode::Read) &&
                file.Read(buffers.destination, kMemFileSize) == (int64_t)kMemFileSize;
    file.Close();
    DeletePath("mem:/bench/file.bin");
    return wrote && read;
}

void MemFile64MiB_Ours(benchmark::State& state)
{
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    // The folder keeps the memory handler mounted when the file is deleted.
    CreateDirectory("mem:/bench");
    Buffers buffers;
    // Once untimed, so the heap holds the file's blocks as the peer's middle
    // buffer is already touched.
    WriteReadDelete(buffers);
    for (auto _ : state)
    {
        if (!WriteReadDelete(buffers))
            state.SkipWithError("write or read failed");
        benchmark::DoNotOptimize(buffers.destination);
        benchmark::ClobberMemory();
    }
    if (memcmp(buffers.source, buffers.destination, kMemFileSize) != 0)
        state.SkipWithError("bytes differ");
    DeletePath("mem:/bench");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kMemFileSize * 2);
}
BENCHMARK(MemFile64MiB_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied twice through a buffer that already exists.
void MemFile64MiB_Peer(benchmark::State& state)
{
    Buffers buffers;
    char* middle = static_cast<char*>(VANTU_MALLOC(kMemDefault, kMemFileSize));
    memset(middle, 0, kMemFileSize);
    for (auto _ : state)
    {
        memcpy(middle, buffers.source, kMemFileSize);
        benchmark::ClobberMemory();
        memcpy(buffers.destination, middle, kMemFileSize);
        benchmark::DoNotOptimize(buffers.destination);
        benchmark::ClobberMemory();
    }
    VANTU_FREE(kMemDefault, middle);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kMemFileSize * 2);
}
BENCHMARK(MemFile64MiB_Peer)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
