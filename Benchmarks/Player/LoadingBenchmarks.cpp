#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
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
// integrated at once. The longest frame is reported next to the budget.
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

void AsyncLevelLoad50k_Ours(benchmark::State& state)
{
    double longestFrame = 0.0;
    for (auto _ : state)
    {
        LoadLevelOperation* operation = QueueLevelLoad("", s_Path, 1, kLoadLevelAdditive, false);
        while (IsLoadingLevel())
        {
            const uint64_t start = GetMonotonicTicks();
            GetPreloadManager().UpdatePreloading();
            longestFrame = std::max(longestFrame, (double)TicksToNanoseconds(GetMonotonicTicks() - start) / 1.0e6);
        }
        operation->Release();
        state.PauseTiming();
        if (!UnloadAssets())
            state.SkipWithError("the objects did not load");
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["frame_budget_ms"] = PreloadManager::GetIntegrationBudgetMs(kBelowNormalPriority);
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
