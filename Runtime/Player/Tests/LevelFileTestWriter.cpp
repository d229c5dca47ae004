#include "Runtime/Player/Tests/LevelFileTestWriter.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/IPersistentManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Stands in for the persistent manager while the objects are written: it
// numbers references against the file being written and loads nothing.
class WritingReferences : public IPersistentManager
{
public:
    std::map<int32_t, FileObjectReference> references;

    Object* LoadObjectOnDemand(int32_t) override { return nullptr; }
    Object* GetOrProduceObjectThreaded(int32_t instanceID) override { return Object::IDToPointer(instanceID); }
    Object* FindCompletedLoadingObject(int32_t) override { return nullptr; }
    bool IsObjectLoadable(int32_t) override { return false; }
    void DetachFromFile(int32_t, int) override {}
    FileObjectReference MakeFileReference(int32_t instanceID) override
    {
        auto found = references.find(instanceID);
        return found != references.end() ? found->second : FileObjectReference{0, 0};
    }
    int32_t ResolveFileReference(const FileObjectReference&) override { return 0; }
};
}  // namespace

namespace
{
std::vector<uint8_t> WriteFile(const std::vector<Object*>& objects, const std::vector<int64_t>& localIDs,
                               const std::vector<ObjectsFileTestExternal>& externals)
{
    WritingReferences writing;
    for (size_t i = 0; i < objects.size(); ++i)
        writing.references[objects[i]->GetInstanceID()] = FileObjectReference{0, localIDs[i]};
    SerializedFileTestDescription file;
    file.typeTrees = false;
    for (size_t k = 0; k < externals.size(); ++k)
    {
        for (size_t i = 0; i < externals[k].objects.size(); ++i)
            writing.references[externals[k].objects[i]->GetInstanceID()] = FileObjectReference{
                (int32_t)k + 1, externals[k].localIDs.empty() ? (int64_t)i + 1 : externals[k].localIDs[i]};
        SerializedFileTestExternal external;
        external.path = externals[k].path;
        file.externals.push_back(external);
    }

    ScopedModuleInterface<IPersistentManager> scope(&writing);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        Object& object = *objects[i];
        const int classID = object.GetClassID();
        SerializedFileTestObject stored;
        stored.pathID = localIDs[i];
        stored.typeKey = classID;
        stored.classID = (uint16_t)classID;
        stored.bytes = SerializeWriteWith(TransferOption::FromFile, [&](StreamWriteTransfer& transfer)
                                          { object.VirtualTransferStreamWrite(transfer); });
        // A behaviour's entry names its script, so that the behaviour takes
        // its class when it is produced, before its own data is read.
        if (ScriptBehaviour* behaviour = dynamic_cast<ScriptBehaviour*>(&object))
        {
            auto script = writing.references.find(behaviour->GetScriptInstanceID());
            if (script != writing.references.end())
            {
                const ScriptTypeReference type{script->second.fileID, script->second.pathID};
                auto known = std::find_if(file.scriptTypes.begin(), file.scriptTypes.end(),
                                          [&](const ScriptTypeReference& entry)
                                          { return entry.fileIndex == type.fileIndex && entry.pathID == type.pathID; });
                stored.scriptTypeIndex = (uint16_t)(known - file.scriptTypes.begin());
                if (known == file.scriptTypes.end())
                    file.scriptTypes.push_back(type);
            }
        }
        file.objects.push_back(stored);
        if (std::none_of(file.types.begin(), file.types.end(),
                         [&](const SerializedFileTestType& type) { return type.typeKey == classID; }))
        {
            SerializedFileTestType type;
            type.typeKey = classID;
            file.types.push_back(type);
        }
    }
    return WriteSerializedFileForTests(file);
}
}  // namespace

std::vector<uint8_t> WriteObjectsFileForTests(const std::vector<Object*>& objects,
                                              const std::vector<ObjectsFileTestExternal>& externals)
{
    std::vector<int64_t> localIDs;
    for (size_t i = 0; i < objects.size(); ++i)
        localIDs.push_back((int64_t)i + 1);
    return WriteFile(objects, localIDs, externals);
}

std::vector<uint8_t> WriteObjectsFileWithIDsForTests(const std::vector<Object*>& objects,
                                                     const std::vector<int64_t>& localIDs,
                                                     const std::vector<ObjectsFileTestExternal>& externals)
{
    return WriteFile(objects, localIDs, externals);
}
