#include "Runtime/BaseClasses/IPersistentManager.h"

#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The answers of an object model without files: no object that is not live
// can be loaded, nothing is linked to a file.
class NoPersistentManager final : public IPersistentManager
{
public:
    Object* LoadObjectOnDemand(int32_t instanceID) override;
    Object* GetOrProduceObjectThreaded(int32_t instanceID) override;
    Object* FindCompletedLoadingObject(int32_t instanceID) override;
    bool IsObjectLoadable(int32_t instanceID) override;
    void DetachFromFile(int32_t instanceID, int mode) override;
    FileObjectReference MakeFileReference(int32_t instanceID) override;
    int32_t ResolveFileReference(const FileObjectReference& reference) override;
};

Object* NoPersistentManager::LoadObjectOnDemand(int32_t)
{
    return nullptr;
}

Object* NoPersistentManager::GetOrProduceObjectThreaded(int32_t)
{
    return nullptr;
}

Object* NoPersistentManager::FindCompletedLoadingObject(int32_t)
{
    return nullptr;
}

bool NoPersistentManager::IsObjectLoadable(int32_t)
{
    return false;
}

void NoPersistentManager::DetachFromFile(int32_t, int) {}

FileObjectReference NoPersistentManager::MakeFileReference(int32_t)
{
    return FileObjectReference{0, 0};
}

int32_t NoPersistentManager::ResolveFileReference(const FileObjectReference&)
{
    return 0;
}

// It has no data members, so one instance can serve all callers.
NoPersistentManager s_NoPersistentManager;
}  // namespace

IPersistentManager& GetPersistentManagerOrNone()
{
    // Looked up on each call, so a manager registered or cleared later takes effect at the next
    // call; a kept reference would miss the change.
    IPersistentManager* manager = GetModuleInterface<IPersistentManager>();
    return manager != nullptr ? *manager : s_NoPersistentManager;
}
