#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

namespace
{
// A level file of 100,000 small objects (a few fields each, every one
// referencing the next) loaded whole through the persistent manager as the
// scene loader loads a level, and integrated, against read() of the same
// file into memory. Each of our iterations opens the file anew: its metadata
// is parsed every time.
const int kObjectCount = 100000;

std::string s_Folder;
std::string s_Path;
std::vector<uint8_t> s_Buffer;
PathNamePersistentManager* s_Manager = nullptr;

void CreateFile(const benchmark::State&)
{
    CreateFileSystem();
    CreateAsyncReadManager();
    InstallSerializeTestClasses();
    s_Manager = CreatePersistentManager();

    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty())
        folder = std::filesystem::current_path();
    std::string pattern = (folder / "SerializedFileBenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    s_Folder = pattern;
    s_Path = s_Folder + "/level.assets";

    TypeTree tree;
    GenerateSerializeTestAssetTree(tree);
    SerializedFileTestDescription file;
    SerializedFileTestType type;
    type.typeKey = ClassID(TextAsset);
    type.tree = &tree;
    file.types.push_back(type);
    file.objects.reserve(kObjectCount);
    for (int i = 1; i <= kObjectCount; ++i)
    {
        SerializeTestAssetRecord record;
        record.m_Value = i;
        record.m_Other.m_PathID = i < kObjectCount ? i + 1 : 1;
        SerializedFileTestObject object;
        object.pathID = i;
        object.typeKey = ClassID(TextAsset);
        object.classID = ClassID(TextAsset);
        object.bytes = SerializeWrite(record);
        file.objects.push_back(object);
    }
    std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);
    int output = open(s_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || write(output, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        abort();
    close(output);
    s_Buffer.resize(bytes.size());
}

void RemoveFile(const benchmark::State&)
{
    DestroyPersistentManager();
    s_Manager = nullptr;
    UninstallSerializeTestClasses();
    std::error_code ignored;
    std::filesystem::remove_all(s_Folder, ignored);
}

void LoadWholeFile100kObjects_Ours(benchmark::State& state)
{
    dynamic_array<int32_t> ids(kMemDefault);
    for (auto _ : state)
    {
        s_Manager->Lock();
        if (s_Manager->LoadWholeFileThreaded(s_Path, nullptr, ids, PersistentManager::kLoadLevelFile, nullptr) !=
            PersistentManager::kLoadSucceeded)
            state.SkipWithError("the file could not be opened");
        s_Manager->IntegrateAllLoadingObjects();
        s_Manager->Unlock();

        state.PauseTiming();
        if (ids.size() != (size_t)kObjectCount || Object::IDToPointer(ids[kObjectCount - 1]) == nullptr)
            state.SkipWithError("the objects did not load");
        // Destroyed the way an unloaded scene is (no record in the file),
        // then the file is let go so that the next iteration opens it again.
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        s_Manager->UnloadStream(s_Path, true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(LoadWholeFile100kObjects_Ours)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LoadWholeFile100kObjects_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        int input = open(s_Path.c_str(), O_RDONLY);
        size_t done = 0;
        ssize_t got;
        while ((got = read(input, s_Buffer.data() + done, s_Buffer.size() - done)) > 0)
            done += (size_t)got;
        close(input);
        benchmark::DoNotOptimize(s_Buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(LoadWholeFile100kObjects_Peer)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
