#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// An asynchronous load of a level whose shared assets hold 50,000 small
// objects (each referencing the next), driven frame by frame as the player
// loop drives it, against the same file loaded whole on one thread and
// integrated at once. The frames' distribution is reported next to the
// budget, each frame over budget + 2 ms with its cause.
const int kLoadObjects = (int)BenchmarkDataSize(50000);

std::string s_Folder;
std::string s_Path;
PathNamePersistentManager* s_Manager = nullptr;
FILE* s_Quiet = nullptr;

void CreateAssetsFile(const benchmark::State&)
{
    CreateFileSystem();
    CreateAsyncReadManager();
    InstallSerializeTestClasses();
    s_Manager = CreatePersistentManager();
    s_Quiet = std::fopen("/dev/null", "w");
    SetConsoleOutputStream(s_Quiet);

    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty())
        folder = std::filesystem::current_path();
    std::string pattern = (folder / "LoadingBenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    s_Folder = pattern;
    s_Path = s_Folder + "/sharedassets1.assets";

    SerializedFileTestDescription file;
    file.typeTrees = false;
    SerializedFileTestType type;
    type.typeKey = ClassID(TextAsset);
    file.types.push_back(type);
    for (int i = 1; i <= kLoadObjects; ++i)
    {
        SerializeTestAssetRecord record;
        record.m_Value = i;
        record.m_Other.m_PathID = i < kLoadObjects ? i + 1 : 1;
        SerializedFileTestObject object;
        object.pathID = i;
        object.typeKey = ClassID(TextAsset);
        object.classID = ClassID(TextAsset);
        object.bytes = SerializeWrite(record);
        file.objects.push_back(object);
    }
    const std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);
    int output = open(s_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || write(output, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        abort();
    close(output);
}

void RemoveAssetsFile(const benchmark::State&)
{
    ReleasePreloadManager();
    DestroyPersistentManager();
    s_Manager = nullptr;
    UninstallSerializeTestClasses();
    SetConsoleOutputStream(nullptr);
    std::fclose(s_Quiet);
    std::error_code ignored;
    std::filesystem::remove_all(s_Folder, ignored);
}

// Every object of the file goes, and the file is let go, so that the next
// iteration reads it again. False when the objects are not all live.
bool UnloadAssets()
{
    bool complete = true;
    for (int i = 1; i <= kLoadObjects; ++i)
    {
        const int32_t id = s_Manager->FileObjectKeyToInstanceID(s_Path, i);
        complete &= Object::IDToPointer(id) != nullptr;
        DestroyObjectByInstanceID(id);
    }
    s_Manager->UnloadStream(s_Path, true);
    return complete;
}

// Wall time per frame is what the player sees; the thread's own CPU time
// tells a step that overran from a frame the scheduler took the core away in,
// and its page faults one that first touched fresh memory (a growing object
// table faults in its new buckets page by page). Both probes are system calls,
// read outside the frame they measure.
double ThreadCPUMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1.0e3 + (double)now.tv_nsec / 1.0e6;
}

long ThreadPageFaults()
{
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const size_t index = std::min(values.size() - 1, (size_t)(fraction * (double)values.size()));
    std::nth_element(values.begin(), values.begin() + (ptrdiff_t)index, values.end());
    return values[index];
}

// 256 KiB of fresh pages in one frame: more than integrating small objects
// touches, and what the new buckets of an object table regrowing to 16,384
// buckets or more take.
const long kFreshMemoryFaults = 64;

void AsyncLevelLoad50k_Ours(benchmark::State& state)
{
    const double budget = PreloadManager::GetIntegrationBudgetMs(kBelowNormalPriority);
    const double bound = budget + 2.0;
    // The distribution is over frames that worked a tenth of a millisecond or
    // more, or made the level live; the others found nothing to integrate (or
    // the integration lock taken). Frames that start while the loading thread
    // still reads and nothing is queued are not probed: they are the most
    // numerous, and probing them slows the load the pair compares: their wall
    // time stands for their work, and one over the bound has no cause.
    std::vector<double> work;
    work.reserve(4096);
    double longest = 0.0, longestCPU = 0.0, workMs = 0.0, longestRehashCPU = 0.0;
    int over = 0, overOnCore = 0, overFresh = 0, overUnprobed = 0, rehashFrames = 0, overRehash = 0;
    for (auto _ : state)
    {
        LoadLevelOperation* operation = QueueLevelLoad("", s_Path, 1, kLoadLevelAdditive, false);
        while (IsLoadingLevel())
        {
            const bool probed = operation->GetIntegrationQueue().GetQueuedBytes() > 0 ||
                                operation->GetState() != PreloadManagerOperation::kWaiting;
            const size_t buckets = probed ? GetObjectTableHeadroom().bucketCount : 0;
            const long faults = probed ? ThreadPageFaults() : 0;
            const double cpu = probed ? ThreadCPUMs() : 0.0;
            const uint64_t start = GetMonotonicTicks();
            GetPreloadManager().UpdatePreloading();
            const double wallMs = (double)TicksToNanoseconds(GetMonotonicTicks() - start) / 1.0e6;
            const double cpuMs = probed ? ThreadCPUMs() - cpu : wallMs;
            const long pageFaults = probed ? ThreadPageFaults() - faults : 0;
            // The object table regrew (or shrank) in this frame.
            const bool rehashed = probed && GetObjectTableHeadroom().bucketCount != buckets;
            longest = std::max(longest, wallMs);
            if (probed)
                longestCPU = std::max(longestCPU, cpuMs);
            // Over the bound with the CPU time within it: the scheduler took
            // the rest. Over it on the core: the step's own overrun, and its
            // page faults tell whether fresh memory made it.
            over += wallMs > bound ? 1 : 0;
            overUnprobed += !probed && wallMs > bound ? 1 : 0;
            overOnCore += probed && cpuMs > bound ? 1 : 0;
            overFresh += probed && cpuMs > bound && pageFaults >= kFreshMemoryFaults ? 1 : 0;
            rehashFrames += rehashed ? 1 : 0;
            overRehash += rehashed && cpuMs > bound ? 1 : 0;
            if (rehashed)
                longestRehashCPU = std::max(longestRehashCPU, cpuMs);
            if (cpuMs >= 0.1 || operation->IsDone())
            {
                work.push_back(wallMs);
                workMs += probed ? cpuMs : 0.0;
            }
        }
        operation->Release();
        state.PauseTiming();
        if (!UnloadAssets())
            state.SkipWithError("the objects did not load");
        state.ResumeTiming();
    }
    const double iterations = (double)state.iterations();
    state.counters["frame_budget_ms"] = budget;
    state.counters["longest_frame_ms"] = longest;
    state.counters["p99_frame_ms"] = Percentile(work, 0.99);
    state.counters["median_frame_ms"] = Percentile(work, 0.5);
    state.counters["longest_frame_cpu_ms"] = longestCPU;
    state.counters["work_frames"] = (double)work.size() / iterations;
    state.counters["main_thread_work_ms"] = workMs / iterations;
    state.counters["over_bound"] = (double)over / iterations;
    state.counters["over_bound_on_core"] = (double)overOnCore / iterations;
    state.counters["over_bound_fresh_memory"] = (double)overFresh / iterations;
    state.counters["over_bound_unprobed"] = (double)overUnprobed / iterations;
    state.counters["rehash_frames"] = (double)rehashFrames / iterations;
    state.counters["longest_rehash_frame_cpu_ms"] = longestRehashCPU;
    state.counters["over_bound_rehash"] = (double)overRehash / iterations;
    state.SetItemsProcessed(state.iterations() * kLoadObjects);
}
BENCHMARK(AsyncLevelLoad50k_Ours)
    ->Setup(CreateAssetsFile)
    ->Teardown(RemoveAssetsFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void AsyncLevelLoad50k_Peer(benchmark::State& state)
{
    dynamic_array<int32_t> ids(kMemDefault);
    for (auto _ : state)
    {
        s_Manager->Lock();
        s_Manager->LoadWholeFileThreaded(s_Path, nullptr, ids, 0, nullptr);
        s_Manager->IntegrateAllLoadingObjects();
        s_Manager->Unlock();
        state.PauseTiming();
        if (!UnloadAssets())
            state.SkipWithError("the objects did not load");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoadObjects);
}
BENCHMARK(AsyncLevelLoad50k_Peer)
    ->Setup(CreateAssetsFile)
    ->Teardown(RemoveAssetsFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The unused-asset collection over 100,000 live assets that one kept object
// reaches through a chain of references (nothing is deleted, so every
// iteration sees the same objects), against a plain walk that marks the same
// references in a std::unordered_set.
const int kCollectObjects = (int)BenchmarkDataSize(100000);
std::vector<SerializeTestAsset*> s_Assets;

void MakeAssets(const benchmark::State&)
{
    InstallSerializeTestClasses();
    s_Quiet = std::fopen("/dev/null", "w");
    SetConsoleOutputStream(s_Quiet);
    for (int i = 0; i < kCollectObjects; ++i)
    {
        SerializeTestAsset* asset = MakeLiveObject<SerializeTestAsset>();
        asset->SetIsPersistent(i != 0);
        s_Assets.push_back(asset);
    }
    for (int i = 0; i + 1 < kCollectObjects; ++i)
        s_Assets[(size_t)i]->data.m_Other = PPtr<Object>(s_Assets[(size_t)i + 1]->GetInstanceID());
    s_Assets.front()->SetHideFlags(32);
}

void FreeAssets(const benchmark::State&)
{
    for (SerializeTestAsset* asset : s_Assets)
        DestroySingleObject(asset);
    s_Assets.clear();
    UninstallSerializeTestClasses();
    SetConsoleOutputStream(nullptr);
    std::fclose(s_Quiet);
}

void CollectUnusedAssets100k_Ours(benchmark::State& state)
{
    for (auto _ : state)
        UnloadUnusedAssets();
    if (Object::IDToPointer(s_Assets.back()->GetInstanceID()) == nullptr)
        state.SkipWithError("a reachable asset was collected");
    state.SetItemsProcessed(state.iterations() * kCollectObjects);
}
BENCHMARK(CollectUnusedAssets100k_Ours)->Setup(MakeAssets)->Teardown(FreeAssets)->Unit(benchmark::kMillisecond);

void CollectUnusedAssets100k_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unordered_set<int32_t> marked;
        std::vector<int32_t> stack = {s_Assets.front()->GetInstanceID()};
        marked.insert(stack.back());
        while (!stack.empty())
        {
            const int32_t id = stack.back();
            stack.pop_back();
            Object* object = Object::IDToPointer(id);
            if (object == nullptr)
                continue;
            const int32_t other = static_cast<SerializeTestAsset*>(object)->data.m_Other.GetInstanceID();
            if (other != 0 && marked.insert(other).second)
                stack.push_back(other);
        }
        benchmark::DoNotOptimize(marked.size());
    }
    state.SetItemsProcessed(state.iterations() * kCollectObjects);
}
BENCHMARK(CollectUnusedAssets100k_Peer)->Setup(MakeAssets)->Teardown(FreeAssets)->Unit(benchmark::kMillisecond);
}  // namespace
