#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileCacherRead.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/CachedReader.h"

namespace
{
// A warm 256 MiB file read in 1 MiB blocks: through the file cacher's block
// path (lock a block, copy it out, unlock it, with the next block read ahead
// on the read thread) against read() of the same blocks.
const uint64_t kFileSize = BenchmarkDataSize(256ull << 20);
const uint64_t kBlockSize = 1ull << 20;

std::string s_Folder;
std::string s_Path;
uint8_t* s_Destination = nullptr;

// The file goes into a folder of its own beside the benchmark program (in the
// build tree), made and removed by the benchmark, so it depends on no system
// temp folder and never lands in the source tree.
void CreateFile(const benchmark::State&)
{
    CreateFileSystem();
    CreateAsyncReadManager();
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty())
        folder = std::filesystem::current_path();
    std::string pattern = (folder / "CachedReadBenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    s_Folder = pattern;
    s_Path = s_Folder + "/data.bin";
    s_Destination = (uint8_t*)AllocateWithLabel(kBlockSize, 64, kMemDefault, kAllocateOptionNone, "", __LINE__);
    for (uint64_t i = 0; i < kBlockSize; ++i)
        s_Destination[i] = (uint8_t)(i * 31);

    int file = open(s_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (uint64_t written = 0; written < kFileSize; written += kBlockSize)
    {
        if (write(file, s_Destination, kBlockSize) != (ssize_t)kBlockSize)
            abort();
    }
    close(file);
    // Warm: the page cache holds the whole file before the first timing.
    file = open(s_Path.c_str(), O_RDONLY);
    while (read(file, s_Destination, kBlockSize) > 0)
    {
    }
    close(file);
}

void RemoveFile(const benchmark::State&)
{
    std::error_code ignored;
    std::filesystem::remove_all(s_Folder, ignored);
    FreeWithLabel(s_Destination, kMemDefault);
    s_Destination = nullptr;
    DestroyAsyncReadManager();
}

// Both sides read every byte where it landed: the cacher's block in place,
// the peer's buffer after read(). Neither copies it again.
uint64_t Consume(const uint8_t* begin, const uint8_t* end)
{
    uint64_t sum = 0;
    for (const uint8_t* at = begin; at + 8 <= end; at += 8)
    {
        uint64_t word;
        memcpy(&word, at, 8);
        sum ^= word;
    }
    return sum;
}

void CachedRead256MiB_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        FileCacherRead cacher(s_Path.c_str(), kBlockSize);
        uint64_t blocks = (cacher.GetFileSize() + kBlockSize - 1) / kBlockSize;
        for (uint64_t block = 0; block < blocks; ++block)
        {
            uint8_t* begin;
            uint8_t* end;
            if (!cacher.LockBlock(block, begin, end))
            {
                state.SkipWithError("a block could not be read");
                break;
            }
            benchmark::DoNotOptimize(Consume(begin, end));
            cacher.UnlockBlock(block);
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}
BENCHMARK(CachedRead256MiB_Ours)->Setup(CreateFile)->Teardown(RemoveFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void CachedRead256MiB_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        int file = open(s_Path.c_str(), O_RDONLY);
        ssize_t got;
        while ((got = read(file, s_Destination, kBlockSize)) > 0)
            benchmark::DoNotOptimize(Consume(s_Destination, s_Destination + got));
        close(file);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}
BENCHMARK(CachedRead256MiB_Peer)->Setup(CreateFile)->Teardown(RemoveFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file read the way serialized files are: a CachedReader over the
// file cacher with the serialized reader's 7,168-byte blocks, asked for 1 MiB
// at a time.
const uint64_t kSerializedBlockSize = 7168;

void CachedReader256MiB_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        FileCacherRead cacher(s_Path.c_str(), kSerializedBlockSize);
        CachedReader reader;
        reader.Init(&cacher, 0, cacher.GetFileSize());
        for (uint64_t done = 0; done < kFileSize; done += kBlockSize)
        {
            reader.Read(s_Destination, kBlockSize);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}
BENCHMARK(CachedReader256MiB_Ours)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader copies into the caller's buffer, so the peer reads into it.
void CachedReader256MiB_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        int file = open(s_Path.c_str(), O_RDONLY);
        while (read(file, s_Destination, kBlockSize) > 0)
            benchmark::ClobberMemory();
        close(file);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}
BENCHMARK(CachedReader256MiB_Peer)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
