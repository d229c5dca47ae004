#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tsl/robin_map.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sparsehash/dense_hash_map>
#include <string>
#include <vector>

#include "Benchmarks/MallocAllocator.h"
#include "Benchmarks/PeerIDTable.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Strings/CommonString.h"

namespace
{
// A level file of 100,000 small objects (a few fields each, every one
// referencing the next) loaded whole through the persistent manager as the
// scene loader loads a level, and integrated. Its peer takes the same
// loading steps by hand (below, at the peer), with the tables the system
// fixes for the loading queue and the id table; its lower bound is a
// hand-written loader that keeps the same object model but leaves out the
// steps between a read and the object table: read the file, parse its
// header and metadata (the types with their field trees, the object table),
// give each object an instance id through a remap of the file's path ids (a
// referenced object gets its id and an empty shell before it is read), make
// it as a polymorphic object with plain malloc, read its fields where its
// type's tree puts them, keep its reference as an instance id, then enter
// every object into an id table under its lock and make the after-load
// calls in instance-id order, each looking its reference up in the table.
// What the engine's loading must do and the bound does not: every object
// waits in the loading queue, found or queued under its mutex before its
// read and marked read under it after, with its threaded after-load call
// there, so that the main thread may look into the queue while the load
// runs; a reference's object is found or queued there too; every object is
// made by its class's factory and its memory counted under its label; it
// is read by its class's read routine, range-checked against the file; the
// integration orders the objects by class. Each iteration of every side
// opens the file anew: its metadata is parsed every time.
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

// The hand-written loaders' reading of the file's metadata, written as a user
// would write it against the format: header fields big-endian, the rest in
// the file's (here little-endian) order, the object table 4-aligned from the
// metadata's first byte. False on anything it does not expect.
struct MinimalReader
{
    const uint8_t* bytes;
    size_t size;
    size_t at;
    bool ok;

    template <class T>
    T Read()
    {
        T value{};
        if (size - at < sizeof(T))
        {
            ok = false;
            return value;
        }
        memcpy(&value, bytes + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    const char* ReadString()
    {
        const void* end = memchr(bytes + at, 0, size - at);
        if (end == nullptr)
        {
            ok = false;
            return "";
        }
        const char* text = reinterpret_cast<const char*>(bytes + at);
        at = size_t(static_cast<const uint8_t*>(end) - bytes) + 1;
        return text;
    }
    void Skip(size_t count)
    {
        if (size - at < count)
            ok = false;
        else
            at += count;
    }
};

uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Where an object's fields sit, from its type's tree: the name string
// first, then fixed-size fields at these offsets past the aligned name.
struct MinimalLayout
{
    int32_t typeKey = 0;
    int32_t value = -1, fileID = -1, pathID = -1;
};

struct MinimalNode
{
    uint8_t level;
    uint32_t nameOffset;
    int32_t byteSize;
    uint32_t metaFlag;
};

const char* NodeName(const std::vector<char>& strings, uint32_t offset)
{
    if (offset & 0x80000000u)
    {
        offset &= 0x7FFFFFFFu;
        return offset < uint32_t(kCommonStringBufferSize) ? kCommonStringBuffer + offset : "";
    }
    return offset < strings.size() ? strings.data() + offset : "";
}

// The fields past the name: each top-level node adds its size (and its
// alignment), the reference's two fields sit inside its node in order.
bool LayOut(const std::vector<MinimalNode>& nodes, const std::vector<char>& strings, MinimalLayout& layout)
{
    if (nodes.size() < 2 || strcmp(NodeName(strings, nodes[1].nameOffset), "m_Name") != 0)
        return false;
    int32_t offset = 0;
    for (size_t i = 2; i < nodes.size(); ++i)
    {
        const MinimalNode& node = nodes[i];
        const char* name = NodeName(strings, node.nameOffset);
        if (node.level == 1)
        {
            if (strcmp(name, "m_Value") == 0)
                layout.value = offset;
            if (node.byteSize < 0)
                break;
            if (strcmp(name, "m_Other") == 0)
            {
                layout.fileID = offset;
                layout.pathID = offset + 4;
            }
            offset += node.byteSize;
            if (node.metaFlag & 0x4000u)
                offset = (offset + 3) & ~3;
        }
    }
    return layout.value >= 0 && layout.fileID >= 0;
}

struct MinimalObjectEntry
{
    int64_t pathID;
    uint32_t start;
    uint32_t size;
    int32_t typeKey;
};

bool ReadMinimalMetadata(const std::vector<uint8_t>& file, std::vector<MinimalLayout>& layouts,
                         std::vector<MinimalObjectEntry>& table, size_t& dataOffset)
{
    if (file.size() < 20)
        return false;
    const uint32_t metadataSize = BigEndian32(file.data());
    const uint32_t version = BigEndian32(file.data() + 8);
    dataOffset = BigEndian32(file.data() + 12);
    if (version != 15 || file[16] != 0 || metadataSize > file.size() - 20 || dataOffset > file.size())
        return false;
    MinimalReader reader{file.data() + 20, metadataSize, 0, true};
    reader.ReadString();
    reader.Read<int32_t>();
    const bool trees = reader.Read<uint8_t>() != 0;
    const int32_t typeCount = reader.Read<int32_t>();
    if (!trees || typeCount <= 0 || typeCount > 1024)
        return false;
    layouts.clear();
    std::vector<MinimalNode> nodes;
    std::vector<char> strings;
    for (int32_t t = 0; t < typeCount && reader.ok; ++t)
    {
        MinimalLayout layout;
        layout.typeKey = reader.Read<int32_t>();
        reader.Skip(layout.typeKey < 0 ? 32 : 16);
        const uint32_t nodeCount = reader.Read<uint32_t>();
        const uint32_t stringSize = reader.Read<uint32_t>();
        if (!reader.ok || nodeCount > (reader.size - reader.at) / 24)
            return false;
        nodes.resize(nodeCount);
        for (MinimalNode& node : nodes)
        {
            reader.Read<uint16_t>();
            node.level = reader.Read<uint8_t>();
            reader.Read<uint8_t>();
            reader.Read<uint32_t>();
            node.nameOffset = reader.Read<uint32_t>();
            node.byteSize = reader.Read<int32_t>();
            reader.Read<int32_t>();
            node.metaFlag = reader.Read<uint32_t>();
        }
        if (stringSize > reader.size - reader.at)
            return false;
        strings.assign(reader.bytes + reader.at, reader.bytes + reader.at + stringSize);
        reader.Skip(stringSize);
        if (!LayOut(nodes, strings, layout))
            return false;
        layouts.push_back(layout);
    }
    const int32_t objectCount = reader.Read<int32_t>();
    if (!reader.ok || objectCount < 0 || size_t(objectCount) > (reader.size - reader.at) / 25)
        return false;
    table.resize(size_t(objectCount));
    for (MinimalObjectEntry& entry : table)
    {
        reader.at = (reader.at + 3) & ~size_t(3);
        entry.pathID = reader.Read<int64_t>();
        entry.start = reader.Read<uint32_t>();
        entry.size = reader.Read<uint32_t>();
        entry.typeKey = reader.Read<int32_t>();
        reader.Skip(5);
    }
    return reader.ok;
}

// The hand-written loaders' first steps: the whole file read with plain
// reads, then its metadata parsed.
bool ReadLevelFile(std::vector<MinimalLayout>& layouts, std::vector<MinimalObjectEntry>& table, size_t& dataOffset)
{
    int input = open(s_Path.c_str(), O_RDONLY);
    size_t done = 0;
    ssize_t got;
    while ((got = read(input, s_Buffer.data() + done, s_Buffer.size() - done)) > 0)
        done += (size_t)got;
    close(input);
    return ReadMinimalMetadata(s_Buffer, layouts, table, dataOffset);
}

// The peer's object model: objects with a virtual interface and an instance
// id, the id table they are entered into, and the remap from path ids.
struct HandObject;
typedef tsl::robin_map<int32_t, HandObject*, std::hash<int32_t>, std::equal_to<int32_t>,
                       MallocAllocator<std::pair<int32_t, HandObject*>>>
    HandObjectTable;

struct HandObject
{
    explicit HandObject(int32_t id) : instanceID(id) {}
    virtual ~HandObject() = default;
    // Reads the object's fields from its bytes where its stored type puts
    // them; false when they do not fit in the object's range.
    virtual bool Read(const uint8_t*, uint32_t, const MinimalLayout&, int32_t) { return false; }
    virtual void AfterLoadThreaded() {}
    virtual void AfterLoad(const HandObjectTable& table) = 0;
    virtual void AfterLoad(const google::dense_hash_map<int32_t, HandObject*, InstanceIDHash>& table) = 0;
    int32_t instanceID;
    int32_t classID = 0;
};

struct HandAsset : HandObject
{
    explicit HandAsset(int32_t id) : HandObject(id) {}
    bool Read(const uint8_t* bytes, uint32_t size, const MinimalLayout& layout, int32_t firstID) override
    {
        uint32_t nameLength;
        if (size < 4)
            return false;
        memcpy(&nameLength, bytes, sizeof(nameLength));
        const size_t fieldsAt = (4 + size_t(nameLength) + 3) & ~size_t(3);
        const size_t end = fieldsAt + size_t(std::max(layout.value + 4, layout.pathID + 8));
        if (nameLength > size || end > size)
            return false;
        const uint8_t* fields = bytes + fieldsAt;
        int32_t fileID;
        int64_t pathID;
        memcpy(&value, fields + layout.value, sizeof(value));
        memcpy(&fileID, fields + layout.fileID, sizeof(fileID));
        memcpy(&pathID, fields + layout.pathID, sizeof(pathID));
        otherID = fileID == 0 && pathID != 0 ? firstID + 2 * int32_t(pathID) : 0;
        return true;
    }
    void AfterLoad(const HandObjectTable& table) override
    {
        auto found = table.find(otherID);
        otherLive = found != table.end();
        awake = true;
    }
    void AfterLoad(const google::dense_hash_map<int32_t, HandObject*, InstanceIDHash>& table) override
    {
        auto found = table.find(otherID);
        otherLive = found != table.end();
        awake = true;
    }
    int32_t value = 0;
    int32_t otherID = 0;
    bool otherLive = false;
    bool awake = false;
};

struct HandSlot
{
    int32_t instanceID;
    HandAsset* object;
};

// The peer: the loading steps the engine takes, written by hand over the
// same object model. A level file's objects get a block of instance ids
// (first + 2 x path id, no remap). Each object is made by its class's
// factory from a table indexed by class id, its memory counted under its
// label; it waits in a loading queue (a hash table from instance id, under
// its mutex, which the main thread may look into while the load runs):
// found or queued before its read, its reference's object found or queued
// as an empty shell and the object marked read with its threaded
// after-load call: two steps under the queue's mutex, as the engine's
// loading takes them. Its fields are read by its class's
// read routine, range-checked. The integration moves the queue into a list
// ordered by class and id, enters it into the id table under its lock and
// makes the after-load calls.
struct QueuedObject
{
    HandObject* object;
    bool completed;
    bool readRequested;
};
// The loading queue and the id table are the kind of table the system fixes
// for both: a dense hash map with the engine's hash, empty and deleted keys
// and growth settings; the id table starts at the engine's size.
struct HandLoadingQueue : google::dense_hash_map<int32_t, QueuedObject, InstanceIDHash>
{
    HandLoadingQueue()
    {
        set_empty_key(-1);
        set_deleted_key(-2);
    }
};
typedef PeerIDTable<HandObject*> HandIDTable;
typedef HandObject* (*HandFactory)(int32_t instanceID);

std::atomic<int64_t> s_HandLabelBytes{0};

template <class T>
HandObject* ProduceHand(int32_t instanceID)
{
    s_HandLabelBytes.fetch_add(sizeof(T), std::memory_order_relaxed);
    return new (malloc(sizeof(T))) T(instanceID);
}

template <class T>
void DestroyHand(T* object)
{
    object->~T();
    free(object);
    s_HandLabelBytes.fetch_sub(sizeof(T), std::memory_order_relaxed);
}

void LoadWholeFileMinimal100kObjects_Peer(benchmark::State& state)
{
    std::vector<MinimalLayout> layouts;
    std::vector<MinimalObjectEntry> table;
    std::vector<HandObject*> loaded;
    std::vector<HandFactory> factories(1024, nullptr);
    factories[ClassID(TextAsset)] = &ProduceHand<HandAsset>;
    HandIDTable objects;
    std::mutex objectsLock;
    HandLoadingQueue queue;
    std::mutex queueLock;
    int32_t nextID = 2;
    for (auto _ : state)
    {
        size_t dataOffset = 0;
        if (!ReadLevelFile(layouts, table, dataOffset))
        {
            state.SkipWithError("the file's metadata could not be read");
            break;
        }
        int64_t largest = 0;
        for (const MinimalObjectEntry& entry : table)
            largest = std::max(largest, entry.pathID);
        const int32_t first = nextID;
        nextID = first + 2 * int32_t(largest) + 2;
        const size_t dataSize = s_Buffer.size() - dataOffset;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            queue.resize(queue.size() + table.size());
        }
        auto findOrQueue = [&](int32_t instanceID, int32_t classID, bool readRequested) -> QueuedObject*
        {
            auto found = queue.find(instanceID);
            if (found != queue.end())
            {
                found->second.readRequested |= readRequested;
                return &found->second;
            }
            HandFactory factory = classID >= 0 && size_t(classID) < factories.size() ? factories[classID] : nullptr;
            if (factory == nullptr)
                return nullptr;
            HandObject* object = factory(instanceID);
            object->classID = classID;
            return &queue.insert(std::make_pair(instanceID, QueuedObject{object, false, readRequested})).first->second;
        };
        bool corrupt = false;
        for (const MinimalObjectEntry& entry : table)
        {
            const MinimalLayout* layout = &layouts[0];
            for (const MinimalLayout& candidate : layouts)
                if (candidate.typeKey == entry.typeKey)
                    layout = &candidate;
            const int32_t instanceID = first + 2 * int32_t(entry.pathID);
            QueuedObject* queued;
            {
                std::lock_guard<std::mutex> lock(queueLock);
                queued = findOrQueue(instanceID, layout->typeKey, true);
            }
            if (queued == nullptr || queued->completed)
                continue;
            HandAsset* object = static_cast<HandAsset*>(queued->object);
            if (size_t(entry.start) + entry.size > dataSize ||
                !object->Read(s_Buffer.data() + dataOffset + entry.start, entry.size, *layout, first))
            {
                corrupt = true;
                continue;
            }
            // The reference's object: within the file's block it cannot be
            // live yet, so it is found or queued as a shell of its class,
            // under the same lock as the object's mark.
            std::lock_guard<std::mutex> lock(queueLock);
            if (object->otherID != 0)
                findOrQueue(object->otherID, layout->typeKey, false);
            queued->completed = true;
            object->AfterLoadThreaded();
        }
        {
            std::lock_guard<std::mutex> lock(queueLock);
            loaded.clear();
            loaded.reserve(queue.size());
            for (auto entry = queue.begin(); entry != queue.end(); ++entry)
                loaded.push_back(entry->second.object);
            queue.clear();
        }
        std::sort(loaded.begin(), loaded.end(),
                  [](const HandObject* a, const HandObject* b)
                  { return a->classID != b->classID ? a->classID < b->classID : a->instanceID < b->instanceID; });
        {
            std::lock_guard<std::mutex> lock(objectsLock);
            for (HandObject* object : loaded)
                objects.insert(std::make_pair(object->instanceID, object));
        }
        for (HandObject* object : loaded)
            object->AfterLoad(objects);
        benchmark::DoNotOptimize(loaded.data());
        benchmark::ClobberMemory();

        state.PauseTiming();
        // Object i holds value i + 1 and references the next one, the last
        // the first; every one had its after-load call with its reference live.
        bool valid = !corrupt && loaded.size() == size_t(kObjectCount);
        for (size_t i = 0; valid && i < loaded.size(); ++i)
        {
            const HandAsset* object = static_cast<const HandAsset*>(loaded[i]);
            const HandAsset* next = static_cast<const HandAsset*>(loaded[(i + 1) % loaded.size()]);
            valid = object->value == int32_t(i + 1) && object->awake && object->otherLive &&
                    object->otherID == next->instanceID;
        }
        if (!valid)
            state.SkipWithError("the objects did not load");
        for (HandObject* object : loaded)
        {
            objects.erase(object->instanceID);
            DestroyHand(static_cast<HandAsset*>(object));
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

void LoadWholeFileMinimal100kObjects_Bound(benchmark::State& state)
{
    std::vector<MinimalLayout> layouts;
    std::vector<MinimalObjectEntry> table;
    std::vector<HandAsset*> loaded;
    HandObjectTable objects;
    std::mutex objectsLock;
    tsl::robin_map<int64_t, HandSlot, std::hash<int64_t>, std::equal_to<int64_t>,
                   MallocAllocator<std::pair<int64_t, HandSlot>>>
        remap;
    int32_t nextID = 2;
    for (auto _ : state)
    {
        size_t dataOffset = 0;
        if (!ReadLevelFile(layouts, table, dataOffset))
        {
            state.SkipWithError("the file's metadata could not be read");
            break;
        }
        // The file's objects keep their ids while it stays open; it is opened
        // anew, so they are given anew.
        remap.clear();
        remap.reserve(table.size());
        loaded.clear();
        loaded.reserve(table.size());
        auto slotFor = [&](int64_t pathID) -> HandSlot&
        {
            auto found = remap.find(pathID);
            if (found == remap.end())
            {
                found = remap.emplace(pathID, HandSlot{nextID, nullptr}).first;
                nextID += 2;
            }
            HandSlot& slot = found.value();
            if (slot.object == nullptr)
                slot.object = new (malloc(sizeof(HandAsset))) HandAsset(slot.instanceID);
            return slot;
        };
        for (const MinimalObjectEntry& entry : table)
        {
            const MinimalLayout* layout = &layouts[0];
            for (const MinimalLayout& candidate : layouts)
                if (candidate.typeKey == entry.typeKey)
                    layout = &candidate;
            HandAsset* object = slotFor(entry.pathID).object;
            const uint8_t* bytes = s_Buffer.data() + dataOffset + entry.start;
            uint32_t nameLength;
            memcpy(&nameLength, bytes, sizeof(nameLength));
            const uint8_t* fields = bytes + ((4 + size_t(nameLength) + 3) & ~size_t(3));
            int32_t fileID;
            int64_t pathID;
            memcpy(&object->value, fields + layout->value, sizeof(object->value));
            memcpy(&fileID, fields + layout->fileID, sizeof(fileID));
            memcpy(&pathID, fields + layout->pathID, sizeof(pathID));
            object->otherID = fileID == 0 && pathID != 0 ? slotFor(pathID).instanceID : 0;
            loaded.push_back(object);
        }
        std::sort(loaded.begin(), loaded.end(),
                  [](const HandAsset* a, const HandAsset* b) { return a->instanceID < b->instanceID; });
        {
            std::lock_guard<std::mutex> lock(objectsLock);
            for (HandAsset* object : loaded)
                objects.emplace(object->instanceID, object);
        }
        for (HandAsset* object : loaded)
            object->AfterLoad(objects);
        benchmark::DoNotOptimize(loaded.data());
        benchmark::ClobberMemory();

        state.PauseTiming();
        // Object i holds value i + 1 and references the next one, the last
        // the first; every one had its after-load call with its reference live.
        bool valid = loaded.size() == size_t(kObjectCount);
        for (size_t i = 0; valid && i < loaded.size(); ++i)
            valid = loaded[i]->value == int32_t(i + 1) && loaded[i]->awake && loaded[i]->otherLive &&
                    loaded[i]->otherID == loaded[(i + 1) % loaded.size()]->instanceID;
        if (!valid)
            state.SkipWithError("the objects did not load");
        for (HandAsset* object : loaded)
        {
            objects.erase(object->instanceID);
            object->~HandAsset();
            free(object);
        }
        for (auto entry = remap.begin(); entry != remap.end(); ++entry)
            entry.value().object = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(LoadWholeFileMinimal100kObjects_Bound)
    ->Setup(CreateFile)
    ->Teardown(RemoveFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace
