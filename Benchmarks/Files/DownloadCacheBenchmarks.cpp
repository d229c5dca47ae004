/*
 * Times how long a download cache takes to index a folder full of entries, against a plain
 * directory walk over the same tree. MakeCache builds the tree on disk once, both benchmarks then
 * only read it, and an exit handler removes it.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/PathNameUtility.h"

namespace
{
// Indexing a cache of 10,000 entry folders (two small files and an "__info"
// each) on its own thread, against a recursive directory walk that sums the
// same files' sizes.
const int kEntries = (int)BenchmarkDataSize(10000);
// Also the mark that the tree exists: empty until MakeCache has run.
std::string s_Root;

void MakeCache(const benchmark::State&)
{
    if (!s_Root.empty())
        return;
    CreateFileSystem();
    char folder[] = "/tmp/vantu-bench-cache-XXXXXX";
    s_Root = mkdtemp(folder);
    // Registered after s_Root was constructed, so it runs before that string is destroyed and can
    // still read the path.
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(s_Root, ignored);
        });
    SetCacheRoot(s_Root);
    std::string shared = JoinPath(s_Root, "Shared");
    GetFileSystem().CreateDirectoryRecursive(shared.c_str());
    std::string bytes(200, 'x');
    for (int i = 0; i < kEntries; ++i)
    {
        // The number in the address gives each entry its own name.
        std::string entry =
            JoinPath(shared, DownloadCache::MakeEntryName("http://host/bundle" + std::to_string(i), 0, 0));
        CreateDirectory(entry);
        WriteBufferToFile(bytes.data(), bytes.size(), JoinPath(entry, "CAB-a"));
        WriteBufferToFile(bytes.data(), 100, JoinPath(entry, "CAB-a.resS"));
        DownloadCache::WriteInfoNow(entry, {"CAB-a", "CAB-a.resS"});
    }
}

void DownloadCacheIndex10k_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new cache per iteration, so no index is carried over from the last one.
        DownloadCache cache;
        cache.SetMaximumBytes(INT64_MAX);
        cache.Open("Shared", true);
        // Without this wait the loop could end its timing while the indexing thread is still at
        // work.
        cache.WaitForIndex();
        benchmark::DoNotOptimize(cache.GetUsedBytes());
    }
}
BENCHMARK(DownloadCacheIndex10k_Ours)->Setup(MakeCache)->UseRealTime()->Unit(benchmark::kMillisecond);

void DownloadCacheIndex10k_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t total = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(JoinPath(s_Root, "Shared")))
        {
            if (item.is_regular_file())
                total += item.file_size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(DownloadCacheIndex10k_Peer)->Setup(MakeCache)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace
