/*
 * Provides a fixture that builds serialized files in memory and runs the persistent manager over
 * them. MakeTestAssetRecord and MakeTestAssetObject turn a few numbers into an object's bytes,
 * AssetFile gathers such objects into a file description, and PutAssetFile writes it to the memory
 * file system and returns its path. After a test has started a load through m_Manager, Integrate
 * finishes it and Live looks up the resulting object. SetUp creates the services in order of
 * dependence, and TearDown removes objects, manager, files and mount in that order.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestObjects.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

// A test asset's record and its stream-written bytes.
inline SerializeTestAssetRecord MakeTestAssetRecord(const char* name, int32_t value, int32_t otherFileID,
                                                    int64_t otherPathID)
{
    // Most fields derive from value, so a test can check a loaded asset from one number: 5 gives a
    // scale of 7, a flag of 1 and the numbers 5, -5, 7.
    SerializeTestAssetRecord record;
    record.m_Name = name;
    record.m_Value = value;
    record.m_Scale = 2.0f + (float)value;
    record.m_Flag = (uint8_t)(value & 1);
    record.m_Other.m_FileID = otherFileID;
    record.m_Other.m_PathID = otherPathID;
    record.m_Numbers = {value, -value, 7};
    return record;
}

inline SerializedFileTestObject MakeTestAssetObject(int64_t pathID, const SerializeTestAssetRecord& record)
{
    SerializedFileTestObject object;
    object.pathID = pathID;
    // Has to equal the key set in AssetType, which is how the object is matched to its stored
    // layout.
    object.typeKey = ClassID(TextAsset);
    object.classID = ClassID(TextAsset);
    // SerializeWrite takes a non-const reference because the same Transfer method also reads, so
    // the const record is copied first.
    SerializeTestAssetRecord copy = record;
    object.bytes = SerializeWrite(copy);
    return object;
}

// The runtime as the player has it when it loads files: the file system, the
// read thread and the persistent manager, with the test object class
// installed. Files live under "mem:/serialize-"; every file object still
// live at the end of a test is destroyed with the manager.
class SerializedFileFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { InstallSerializeTestClasses(); }
    static void TearDownTestSuite() { UninstallSerializeTestClasses(); }

    void SetUp() override
    {
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        CreateAsyncReadManager();
        m_Manager = CreatePersistentManager();
        // These are static and outlive a test; clearing them here and in TearDown keeps one test's
        // setting out of the next.
        SerializeTestAsset::s_DuringRead = nullptr;
        SerializeTestAsset::s_AfterLoad = nullptr;
        GenerateSerializeTestAssetTree(m_AssetTree);
    }

    void TearDown() override
    {
        SerializeTestAsset::s_DuringRead = nullptr;
        SerializeTestAsset::s_AfterLoad = nullptr;
        std::vector<Object*> objects;
        // The objects are collected before the first one is destroyed, so the search never runs
        // over a changing set.
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
        {
            // Objects with a zero or negative instance ID are left alone.
            if (object->GetInstanceID() > 0)
                DestroySingleObject(object);
        }
        DestroyPersistentManager();
        for (const std::string& path : m_Files)
            DeletePath(path);
        // The mount function is called again for its return value, which Unmount needs to know
        // what to remove.
        GetFileSystem().Unmount(GetFileSystem().MountMemoryFileSystem());
    }

    std::string PutFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = "mem:/serialize-" + name;
        // A failed write marks the test as failed but does not stop it; the path is still noted
        // for deletion and returned.
        EXPECT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), path)) << path;
        m_Files.push_back(path);
        return path;
    }

    SerializedFileTestType AssetType()
    {
        SerializedFileTestType type;
        type.typeKey = ClassID(TextAsset);
        // Points into the fixture, so a description that uses this type must not outlive the test,
        // and the tree must already be generated by SetUp.
        type.tree = &m_AssetTree;
        return type;
    }

    struct AssetEntry
    {
        int64_t pathID;
        SerializeTestAssetRecord record;
    };
    // A file of test assets with the current stored layout.
    SerializedFileTestDescription AssetFile(const std::vector<AssetEntry>& assets,
                                            const std::vector<std::string>& externals = {})
    {
        SerializedFileTestDescription file;
        file.types.push_back(AssetType());
        for (const AssetEntry& asset : assets)
            file.objects.push_back(MakeTestAssetObject(asset.pathID, asset.record));
        // Externals keep the caller's order.
        for (const std::string& path : externals)
        {
            SerializedFileTestExternal external;
            external.path = path;
            file.externals.push_back(external);
        }
        return file;
    }
    std::string PutAssetFile(const std::string& name, const std::vector<AssetEntry>& assets,
                             const std::vector<std::string>& externals = {})
    {
        return PutFile(name, WriteSerializedFileForTests(AssetFile(assets, externals)));
    }

    // Integration happens on the main thread with the main mutex held.
    void Integrate()
    {
        m_Manager->Lock();
        m_Manager->IntegrateAllLoadingObjects();
        m_Manager->Unlock();
    }

    // Gives null both when no object has the ID and when the object is of another class. The class
    // ID is compared before the cast, since static_cast checks nothing itself.
    SerializeTestAsset* Live(int32_t instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->GetClassID() == SerializeTestAsset::kClassID
                   ? static_cast<SerializeTestAsset*>(object)
                   : nullptr;
    }

    // Created in SetUp and destroyed through DestroyPersistentManager, so it is valid only between
    // the two.
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<std::string> m_Files;
    TypeTree m_AssetTree;
};
