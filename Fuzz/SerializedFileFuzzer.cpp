// A serialized file opened by the persistent manager and every object in it
// read and integrated, as a downloaded level or asset bundle would be, with
// resource images beside it in some runs, and ranges of it read through the
// asynchronous reader: the header, metadata, stored layouts, object bytes
// and the ranges are all outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

namespace
{
const char* const kPath = "mem:/fuzz-level";
PathNamePersistentManager* s_Manager = nullptr;

// One manager for the whole run, as in the player: each input replaces the
// file and is unloaded again afterwards.
void StartOnce()
{
    if (s_Manager != nullptr)
        return;
    CreateFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    CreateAsyncReadManager();
    InstallSerializeTestClasses();
    s_Manager = CreatePersistentManager();
}

SerializedFileTestObject Asset(int64_t pathID, const char* name, int32_t otherFileID, int64_t otherPathID)
{
    SerializeTestAssetRecord record;
    record.m_Name = name;
    record.m_Value = (int32_t)pathID;
    record.m_Other.m_FileID = otherFileID;
    record.m_Other.m_PathID = otherPathID;
    record.m_Numbers = {1, 2, 3};
    SerializedFileTestObject object;
    object.pathID = pathID;
    object.typeKey = ClassID(TextAsset);
    object.classID = ClassID(TextAsset);
    object.bytes = SerializeWrite(record);
    return object;
}

// The loads a player makes of one file: whole (as a level or as assets) and
// one object by reference; then every object it made is destroyed and the
// file unloaded.
void LoadEverything(uint32_t variant)
{
    PathNamePersistentManager* manager = s_Manager;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    int options = (variant & 1) != 0 ? PersistentManager::kLoadLevelFile : 0;
    if (manager->LoadWholeFileThreaded(kPath, nullptr, ids, options, nullptr) == PersistentManager::kLoadSucceeded)
    {
        manager->Lock();
        manager->IntegrateAllLoadingObjects();
        manager->Unlock();
    }
    ResolveInstanceID(manager->FileObjectKeyToInstanceID(kPath, 1 + (int64_t)(variant % 5)));

    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
    for (Object* object : objects)
    {
        if (object->GetInstanceID() > 0)
            DestroySingleObject(object);
    }
    manager->UnloadStream(kPath, true);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    StartOnce();
    TypeTree assetTree;
    GenerateSerializeTestAssetTree(assetTree);
    const uint32_t versions[] = {5, 8, 9, 10, 11, 13, 14, 15};
    for (uint32_t version : versions)
    {
        for (int bigEndian = 0; bigEndian <= 1; ++bigEndian)
        {
            SerializedFileTestDescription file;
            file.version = version;
            file.bigEndian = bigEndian != 0;
            file.typeTrees = version < 13 || bigEndian != 0;
            SerializedFileTestType type;
            type.typeKey = ClassID(TextAsset);
            type.tree = &assetTree;
            file.types.push_back(type);
            file.objects.push_back(Asset(1, "first", 0, 2));
            file.objects.push_back(Asset(2, "second", 1, 7));
            file.objects.push_back(Asset(3, "third", 0, 1));
            SerializedFileTestExternal external;
            external.path = "mem:/fuzz-other";
            file.externals.push_back(external);
            std::vector<uint8_t> bytes = WriteSerializedFileForTests(file);
            std::string name = "format" + std::to_string(version) + (bigEndian ? "-big" : "-little");
            VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
        }
    }
}

namespace
{
const char* const kImagePaths[] = {"mem:/fuzz-level.resG", "mem:/fuzz-level.res", "mem:/fuzz-level.resS"};

// Resource images beside the file, cut from the input: the opening reads
// "resG" and "res" whole and keeps the path of "resS".
void WriteResourceImages(const uint8_t* data, size_t size, uint32_t variant)
{
    for (int i = 0; i < 3; ++i)
    {
        if ((variant & (2u << i)) == 0)
            continue;
        size_t from = size * (size_t)(i + 1) / 4;
        WriteBufferToFile(data + from, size - from, kImagePaths[i]);
    }
}

// Ranges of the file and its streamed image read through the asynchronous
// reader, as streamed resources are: offsets and sizes come from the input.
void ReadThroughAsyncReader(const uint8_t* data, size_t size)
{
    static uint8_t s_Buffer[65536];
    for (int i = 0; i < 2; ++i)
    {
        uint64_t offset = 0;
        uint32_t want = 0;
        size_t at = (size / 3) * (size_t)i;
        for (int b = 0; b < 4 && at + (size_t)b < size; ++b)
            offset = (offset << 8) | data[at + (size_t)b];
        for (int b = 4; b < 7 && at + (size_t)b < size; ++b)
            want = (want << 8) | data[at + (size_t)b];
        AsyncReadCommand command;
        command.m_Path = i == 0 ? kPath : kImagePaths[2];
        command.m_Offset = offset % (size + 16);
        command.m_Size = want % sizeof(s_Buffer);
        command.m_Buffer = s_Buffer;
        AsyncReadRequest(command);
        AsyncReadWaitDone(command);
    }
    AsyncReadCloseFile(kPath);
    AsyncReadCloseFile(kImagePaths[2]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (!WriteBufferToFile(data, size, kPath))
        return 0;
    uint32_t variant = size > 0 ? data[size / 2] : 0;
    WriteResourceImages(data, size, variant);
    LoadEverything(variant);
    ReadThroughAsyncReader(data, size);
    for (const char* image : kImagePaths)
        DeletePath(image);
    return 0;
}
