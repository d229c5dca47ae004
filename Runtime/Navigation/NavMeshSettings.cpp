/*
 * Ties a scene's baked navigation data to the nav-mesh manager: after loading, a lone settings
 * object hands its data over and keeps the surface id it gets back under the level's name. For an
 * additively loaded level the integration hook has the active object load the newcomer's data
 * instead, then destroys the newcomer. OnAfterLoad tells the two cases apart by a live count
 * shared by all settings objects. A surface belongs to the object that recorded its id and is
 * unloaded when that object is cleaned up.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include <set>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Modules/LevelIntegrationHooks.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObsolete.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Raised in the constructor and lowered in CleanupBeforeDestroy, not in the destructor. An object
// destroyed without that call would stay counted, and OnAfterLoad of later scenes would return
// early.
int s_LiveCount = 0;
NavMeshLevelNameFunction s_LevelName = nullptr;

// The transfer flag of the walk that collects unreferenced assets.
constexpr uint32_t kUnloadDependencyFlag = 0x2000000;

std::string CurrentLevelName()
{
    return s_LevelName != nullptr ? s_LevelName() : std::string();
}
}  // namespace

void SetNavMeshLevelNameFunction(NavMeshLevelNameFunction function)
{
    s_LevelName = function;
}

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    ++s_LiveCount;
}

NavMeshSettings::~NavMeshSettings() {}

int NavMeshSettings::GetLiveCount()
{
    return s_LiveCount;
}

void NavMeshSettings::InitializeClass()
{
    InitializeNavMeshManager();
}

void NavMeshSettings::CleanupClass()
{
    CleanupNavMeshManager();
}

void NavMeshSettings::CleanupBeforeDestroy()
{
    UnloadAll();
    --s_LiveCount;
    Super::CleanupBeforeDestroy();
}

bool NavMeshSettings::HasNavMeshData() const
{
    return (NavMeshData*)m_NavMeshData != nullptr;
}

void NavMeshSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // An additive scene's object waits for the merge.
    if (s_LiveCount != 1)
        return;
    // A lone scene without data still has the manager clean up, so it does not simply keep the nav
    // mesh it held before.
    if (!HasNavMeshData())
    {
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->CleanupNavMesh();
        return;
    }
    LoadLevelData(CurrentLevelName(), m_NavMeshData.GetInstanceID());
}

void NavMeshSettings::LoadLevelData(const std::string& levelName, int32_t dataInstanceID)
{
    // The first load under a name wins: a second call with the same name returns here even if it
    // brings other data, until UnloadAll clears the map.
    if (m_LoadedLevels.find(levelName) != m_LoadedLevels.end())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    PPtr<NavMeshData> reference;
    reference.SetInstanceID(dataInstanceID);
    NavMeshData* data = reference;
    if (manager == nullptr || data == nullptr)
        return;
    const int id = manager->LoadData(*data);
    // A failed load leaves no entry, so a later call tries again.
    if (id != 0)
        m_LoadedLevels[levelName] = id;
}

void NavMeshSettings::MergeAdditive(const std::string& levelName, NavMeshSettings& other)
{
    if (!other.HasNavMeshData())
        return;
    LoadLevelData(levelName, other.m_NavMeshData.GetInstanceID());
    // The surface is recorded in this object's map, so it outlives the other object. The reference
    // is dropped even when the load was skipped or failed, so merging the same object again does
    // nothing.
    other.m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::UnloadAll()
{
    if (NavMeshManager* manager = GetNavMeshManager())
    {
        // Unloading may clean the whole nav mesh up: take the ids first.
        std::vector<int32_t> ids;
        for (const auto& level : m_LoadedLevels)
            ids.push_back(level.second);
        for (int32_t id : ids)
            manager->UnloadSurface(id);
    }
    // Runs without a manager too. With the map empty, a second call unloads nothing and the same
    // level names can be loaded again.
    m_LoadedLevels.clear();
}

void NavMeshSettings::IntegrateLoadedLevel(const char* levelName, Object* const* loadedObjects, size_t count,
                                           int loadKind)
{
    if (loadKind != 1 && loadKind != 5)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = loadedObjects[i];
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(NavMeshSettings)))
            continue;
        NavMeshSettings* active = GetNavMeshSettings();
        if (active != nullptr && active != object)
            active->MergeAdditive(levelName != nullptr ? levelName : "", *static_cast<NavMeshSettings*>(object));
        // Must follow the merge, which reads the object's data reference. Its own UnloadAll
        // reaches only the ids in its own map, so the surface just loaded for the active object
        // stays.
        DestroyObjectHighLevel(object);
        return;
    }
}

template <class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    transfer.SetVersion(2);
    // Decided at compile time: the other transfer types contain no trace of the old field and see
    // only the current layout.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // The former asset cannot be used: only a message remains of it.
            PPtr<NavMeshObsolete> obsolete;
            transfer.Transfer(obsolete, "m_NavMesh");
            if ((NavMeshObsolete*)obsolete != nullptr)
                ErrorStringObject("NavMesh asset format has changed. Please rebake the NavMesh data.", GetInstanceID());
        }
    }
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
    // These references are extra to the stored fields and are passed only when the flag is set, so
    // an ordinary read or write has the same layout whatever is loaded.
    if ((transfer.GetOptions() & kUnloadDependencyFlag) != 0)
    {
        // Every asset the nav mesh points into stays reachable from the scene.
        std::set<int32_t> loaded;
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->CollectLoadedData(loaded);
        for (int32_t id : loaded)
        {
            PPtr<Object> reference;
            reference.SetInstanceID(id);
            transfer.Transfer(reference, "");
        }
    }
}

NavMeshSettings* GetNavMeshSettings()
{
    // The slot is asked for this class by id, which is what the unchecked cast relies on.
    return static_cast<NavMeshSettings*>(GetManagerSlotOfClass(kNavMeshSettingsSlot, ClassID(NavMeshSettings)));
}

VANTU_MODULE_REGISTRATION(Navigation)
{
    RegisterLevelIntegrationHook(&NavMeshSettings::IntegrateLoadedLevel);
}

VANTU_INSTANTIATE_TRANSFER(NavMeshSettings)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NavMeshSettings)

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshSettings, "NavMeshSettings")
