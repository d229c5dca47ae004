/*
 * Forwards the manager table's loading requests to the persistent manager through one static
 * object, which is registered and withdrawn as the IManagerLoading interface. The persistent
 * manager is looked up on every call rather than kept, so each method also copes with there being
 * none.
 */
#include "Runtime/Managers/ManagerLoadingHooks.h"

#include "Runtime/Managers/IManagerLoading.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class ManagerLoadingHooks : public IManagerLoading
{
public:
    void Lock() override
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->Lock();
    }
    void Unlock() override
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->Unlock();
    }
    bool ListLocalAndClassIDs(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<int>& classIDs) override
    {
        PersistentManager* manager = GetPersistentManager();
        // False tells the caller to leave the lists unread. With a persistent manager the answer
        // is true, even for a file that lists nothing.
        if (manager == nullptr)
            return false;
        manager->ListLocalAndClassIDs(path, localIDs, classIDs);
        return true;
    }
    int FileObjectKeyToInstanceID(const char* path, int64_t localID) override
    {
        PersistentManager* manager = GetPersistentManager();
        return manager != nullptr ? manager->FileObjectKeyToInstanceID(path, localID) : 0;
    }
    void ReserveLowInstanceIDs() override
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->ReserveLowInstanceIDs();
    }
};

ManagerLoadingHooks g_Hooks;
}  // namespace

void InstallManagerLoadingHooks()
{
    SetModuleInterface<IManagerLoading>(&g_Hooks);
}

void RemoveManagerLoadingHooks()
{
    ClearModuleInterface<IManagerLoading>(&g_Hooks);
}
