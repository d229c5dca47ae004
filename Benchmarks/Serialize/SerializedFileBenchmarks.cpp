#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/MallocAllocator.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

namespace
{
// A level file of 100,000 small objects (a few fields each, every one
// referencing the next) loaded whole through the persistent manager as the
// scene loader loads a level, and integrated, against a minimal loader doing
// the same inherent work with malloc: read the file, walk the object table,
// allocate each object, read its fields, resolve its reference through a hash
// map, one after-load lookup each. Each of our iterations opens the file
// anew: its metadata is parsed every time.
const int kObjectCount = 100000;

std::string s_Folder;
std::string s_Path;
std::vector<uint8_t> s_Buffer;
PathNamePersistentManager* s_Manager = nullptr;

// The minimal loader's object table: where each object's bytes sit in the
// file, and where its fields sit in those bytes.
struct TableEntry
{
    int64_t pathID;
    size_t offset;
};
std::vector<TableEntry> s_Table;
size_t s_ValueOffset = 0;
size_t s_FileIDOffset = 0;
size_t s_PathIDOffset = 0;

size_t FindBytes(const std::vector<uint8_t>& bytes, size_t from, const void* pattern, size_t size)
{
    const void* found = memmem(bytes.data() + from, bytes.size() - from, pattern, size);
    if (found == nullptr)
        abort();
    return (size_t)((const uint8_t*)found - bytes.data());
}

// The field offsets, found from a record with recognisable values.
void FindFieldOffsets()
{
    SerializeTestAssetRecord probe;
    probe.m_Value = 0x7E5A1234;
    probe.m_Other.m_FileID = 0x1F2E3D4C;
    probe.m_Other.m_PathID = 0x0123456789ABCDEFll;
    std::vector<uint8_t> bytes = SerializeWrite(probe);
    s_ValueOffset = FindBytes(bytes, 0, &probe.m_Value, sizeof(probe.m_Value));
    s_FileIDOffset = FindBytes(bytes, 0, &probe.m_Other.m_FileID, sizeof(probe.m_Other.m_FileID));
    s_PathIDOffset = FindBytes(bytes, 0, &probe.m_Other.m_PathID, sizeof(probe.m_Other.m_PathID));
}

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
    // Objects are stored in path order after the metadata: each one's bytes
    // are found after the previous one's.
    s_Table.clear();
    size_t from = 0;
    for (const SerializedFileTestObject& object : file.objects)
    {
        from = FindBytes(bytes, from, object.bytes.data(), object.bytes.size());
        s_Table.push_back(TableEntry{object.pathID, from});
        from += object.bytes.size();
    }
    FindFieldOffsets();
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

void LoadWholeFileMinimal100kObjects_Ours(benchmark::State& state)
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
BENCHMARK(LoadWholeFileMinimal100kObjects_Ours)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LoadWholeFileMinimal100kObjects_Peer(benchmark::State& state)
{
    struct PlainAsset
    {
        int32_t value;
        int32_t fileID;
        int64_t pathID;
        PlainAsset* other;
        bool awake;
    };
    std::vector<PlainAsset*> objects(s_Table.size());
    std::unordered_map<int64_t, PlainAsset*, std::hash<int64_t>, std::equal_to<int64_t>,
                       MallocAllocator<std::pair<const int64_t, PlainAsset*>>>
        byPathID;
    for (auto _ : state)
    {
        int input = open(s_Path.c_str(), O_RDONLY);
        size_t done = 0;
        ssize_t got;
        while ((got = read(input, s_Buffer.data() + done, s_Buffer.size() - done)) > 0)
            done += (size_t)got;
        close(input);

        byPathID.clear();
        byPathID.reserve(s_Table.size());
        for (size_t i = 0; i < s_Table.size(); ++i)
        {
            const uint8_t* bytes = s_Buffer.data() + s_Table[i].offset;
            PlainAsset* object = static_cast<PlainAsset*>(malloc(sizeof(PlainAsset)));
            memcpy(&object->value, bytes + s_ValueOffset, sizeof(object->value));
            memcpy(&object->fileID, bytes + s_FileIDOffset, sizeof(object->fileID));
            memcpy(&object->pathID, bytes + s_PathIDOffset, sizeof(object->pathID));
            object->other = nullptr;
            object->awake = false;
            objects[i] = object;
            byPathID.emplace(s_Table[i].pathID, object);
        }
        for (PlainAsset* object : objects)
        {
            auto found = byPathID.find(object->pathID);
            object->other = found != byPathID.end() ? found->second : nullptr;
        }
        // The after-load pass: each object looked up by its own id.
        for (const TableEntry& entry : s_Table)
        {
            auto found = byPathID.find(entry.pathID);
            if (found != byPathID.end())
                found->second->awake = true;
        }
        benchmark::DoNotOptimize(objects.data());
        benchmark::ClobberMemory();

        state.PauseTiming();
        for (PlainAsset*& object : objects)
        {
            free(object);
            object = nullptr;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(LoadWholeFileMinimal100kObjects_Peer)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
