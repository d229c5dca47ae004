/*
 * Keeps a pointer and a class id for each manager slot in one static table, and fills the pointers
 * from the main data file, from the live objects or with managers made from code.
 * InitializeManagerClassIDs has to run before the loaders, because they find managers by class id.
 * PreloadGlobalManagers fills a few slots and PlayerLoadGlobalManagers all the global ones, while
 * the functions for level loads refill slots from the live managers. The table holds plain
 * pointers, so a manager must leave its slot when it is destroyed.
 */
#include "Runtime/Managers/ManagerTable.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/IManagerLoading.h"
#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Constant-initialised: the table is empty before any code runs.
ManagerTable g_ManagerTable = {
    {},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// Indexed by ManagerSlot: entry 8, for example, names the class of kDelayedCallManagerSlot. The
// two orders must change together, or a slot resolves to another slot's class.
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings",   "InputManager",      "TagManager",
    "AudioManager",     "ScriptMapper",      "ScriptManager",
    "GraphicsSettings", "TimeManager",       "DelayedCallManager",
    "PhysicsManager",   "BuildSettings",     "QualitySettings",
    "ResourceManager",  "NetworkManager",    "MasterServerInterface",
    "NavMeshAreas",     "Physics2DSettings", "RuntimeInitializeOnLoadManager",
    "SceneSettings",    "RenderSettings",    "HaloManager",
    "LightmapSettings", "NavMeshSettings",
};

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < kManagerCount;
}

struct FileManagerEntry
{
    int classID;
    int instanceID;
};

// The global managers of a file, sorted by class id.
void CollectGlobalManagersInFile(const char* path, std::vector<FileManagerEntry>& output)
{
    output.clear();
    IManagerLoading* loading = GetModuleInterface<IManagerLoading>();
    if (loading == nullptr)
        return;
    // Held over the id lookups as well as the listing. Nothing releases it automatically, so no
    // path may return before Unlock.
    loading->Lock();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    if (loading->ListLocalAndClassIDs(path, localIDs, classIDs))
    {
        // The two lists are parallel, entry i of both describing one object; the shorter length
        // bounds the loop.
        size_t count = std::min(localIDs.size(), classIDs.size());
        for (size_t i = 0; i < count; ++i)
        {
            if (Object::IsDerivedFrom(classIDs[i], ClassID(GlobalGameManager)))
                output.push_back(FileManagerEntry{classIDs[i], loading->FileObjectKeyToInstanceID(path, localIDs[i])});
        }
    }
    loading->Unlock();
    // FindManagerInList does a binary search and needs this order. Because the sort is stable, the
    // first listed of two entries with the same class is the one found.
    std::stable_sort(output.begin(), output.end(),
                     [](const FileManagerEntry& a, const FileManagerEntry& b) { return a.classID < b.classID; });
}

// Loads the manager of the class from the file's list; null when the file has none.
Object* FindManagerInList(const std::vector<FileManagerEntry>& list, int classID)
{
    // This gives the first entry whose class id is not below the wanted one, which may be another
    // class: looking for 5 among 3 and 7 stops at 7, hence the equality check after it.
    std::vector<FileManagerEntry>::const_iterator found = std::lower_bound(
        list.begin(), list.end(), classID, [](const FileManagerEntry& entry, int id) { return entry.classID < id; });
    if (found == list.end() || found->classID != classID)
        return nullptr;
    return ResolveInstanceID(found->instanceID);
}

// Null when the class cannot be produced, so a slot filled from here can still be empty. Reset
// runs before OnAfterLoad because no file data has been read into the object.
Object* CreateManagerFromCode(int classID)
{
    Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->OnAfterLoad(0);
    manager->SetName(Object::ClassIDToString(classID));
    return manager;
}
}  // namespace

ManagerTable& GetManagerTable()
{
    return g_ManagerTable;
}

Object* GetManagerFromTable(int slot)
{
    return IsValidSlot(slot) ? g_ManagerTable.m_Managers[slot] : nullptr;
}

Object* GetGameManagerIfExists(int slot)
{
    return GetManagerFromTable(slot);
}

Object* GetManagerSlot(int slot)
{
    return GetManagerFromTable(slot);
}

Object* GetManagerSlotOfClass(int slot, int classID)
{
    Object* manager = GetManagerSlot(slot);
    return manager != nullptr && manager->IsDerivedFromClassID(classID) ? manager : nullptr;
}

bool HasManagerInSlot(int slot)
{
    return GetManagerFromTable(slot) != nullptr;
}

// An index outside the table is ignored, and the manager's class is not checked against the
// slot's.
void SetManagerSlot(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        g_ManagerTable.m_Managers[slot] = manager;
}

void InitializeManagerClassIDs()
{
    for (int slot = 0; slot < kManagerCount; ++slot)
        g_ManagerTable.m_ManagerClassIDs[slot] = Object::StringToClassID(kManagerClassNames[slot]);
}

std::string PreloadGlobalManagers(const char* path)
{
    std::vector<FileManagerEntry> list;
    CollectGlobalManagersInFile(path, list);

    // What start-up needs before graphics exist: player, input, build,
    // graphics and quality settings, and the run-time initialisation list.
    static const int kPreloadSlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,
                                        kBuildSettingsSlot,   kGraphicsSettingsSlot,
                                        kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
    // The first slot that cannot be filled ends the preload: it is set to null and the ones after
    // it are not touched. For kBuildSettingsSlot the text gives #10 and i=2, the slot and its
    // position in the list above.
    for (int i = 0; i < (int)(sizeof(kPreloadSlots) / sizeof(kPreloadSlots[0])); ++i)
    {
        int slot = kPreloadSlots[i];
        int classID = g_ManagerTable.m_ManagerClassIDs[slot];
        Object* manager = FindManagerInList(list, classID);
        // An object of another class never enters the slot: the typed getters
        // would hand it out as the slot's class.
        if (manager != nullptr && !manager->IsDerivedFromClassID(classID))
            manager = nullptr;
        g_ManagerTable.m_Managers[slot] = manager;
        if (manager == nullptr)
            return FormatString("Could..... not preload global game manager #%i   i=%i", slot, i);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const char* path)
{
    std::vector<FileManagerEntry> list;
    CollectGlobalManagersInFile(path, list);

    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        int classID = g_ManagerTable.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            g_ManagerTable.m_Managers[slot] = nullptr;
            continue;
        }
        Object* manager = FindManagerInList(list, classID);
        if (manager == nullptr)
        {
            manager = CreateManagerFromCode(classID);
            PrintConsole("Loading manager failed, creating from code %d\n", classID);
        }
        g_ManagerTable.m_Managers[slot] = manager;
    }

    // This refills the table from the live managers, so the pointers set above last only if each
    // is the sole live object of its class.
    std::string failure = ValidateManagerTable();
    if (!failure.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", failure.c_str());

    // Ids are reserved last, when the global managers already have theirs; a failed validation
    // returns before this.
    if (IManagerLoading* loading = GetModuleInterface<IManagerLoading>())
        loading->ReserveLowInstanceIDs();
    else
        Object::ReserveRuntimeInstanceIDs();
    return std::string();
}

std::string ValidateManagerTable()
{
    std::vector<Object*> managers;
    Object::FindAllDerivedObjects(ClassID(GameManager), &managers, false);

    std::string failure;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        int classID = g_ManagerTable.m_ManagerClassIDs[slot];
        // Cleared first, so a slot with no match or with several ends up null rather than keeping
        // an old pointer.
        g_ManagerTable.m_Managers[slot] = nullptr;
        if (classID == -1)
            continue;
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            // Objects of derived classes count too, unlike in InstallManagersFrom, which compares
            // the exact class.
            if (manager->IsDerivedFromClassID(classID))
            {
                found = manager;
                ++count;
            }
        }
        // Only a single match is installed. A level slot with none or several is left null without
        // a report, since a scene need not be loaded yet.
        if (count == 1)
            g_ManagerTable.m_Managers[slot] = found;
        else if (slot < kGlobalManagerCount)
            failure +=
                std::string(count == 0 ? " Missing " : " Too many instances of ") + Object::ClassIDToString(classID);
    }
    return failure;
}

namespace
{
void InstallManagersFrom(AfterLoadQueue& queue, int firstSlot)
{
    // The queued managers are awakened before the slots are filled, and their bucket is emptied so
    // the rest of the queue's processing does not meet them again.
    queue.AwakeBucket(AfterLoadQueue::kManagerBucket, 3);
    queue.ClearBucket(AfterLoadQueue::kManagerBucket);

    // Sorted, so the one kept of several does not depend on the object table's order.
    std::vector<Object*> managers;
    Object::FindAllDerivedObjects(ClassID(GameManager), &managers, true);

    for (int slot = firstSlot; slot < kManagerCount; ++slot)
    {
        int classID = g_ManagerTable.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            g_ManagerTable.m_Managers[slot] = nullptr;
            continue;
        }
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            if (manager->GetCachedClassID() != classID)
                continue;
            // The first match is kept while counting goes on, so duplicates can be reported.
            if (found == nullptr)
                found = manager;
            ++count;
        }
        // With two live RenderSettings, the error is printed and the first still takes the slot;
        // with none, a new one is made.
        if (count == 0)
            found = CreateManagerFromCode(classID);
        else if (count > 1)
            ErrorString(std::string("Multiple managers are loaded of type: ") + Object::ClassIDToString(classID));
        g_ManagerTable.m_Managers[slot] = found;
    }
}
}  // namespace

void ResetManagersAfterLoad(AfterLoadQueue& queue)
{
    // Starting at slot 0 takes in the global managers: a live one is found again, and a missing
    // one is made from code.
    InstallManagersFrom(queue, 0);
}

void InstallLevelManagers(AfterLoadQueue& queue)
{
    // Starts at slot 18, leaving the pointers in slots 0-17 as they are.
    InstallManagersFrom(queue, kGlobalManagerCount);
}

void CollectLevelManagerIDs(dynamic_array<int>& output, bool onlySceneData)
{
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        Object* manager = g_ManagerTable.m_Managers[slot];
        // The object's class decides, not its slot number, and this test is what makes the cast
        // below valid.
        if (manager == nullptr || !manager->IsDerivedFromClassID(ClassID(LevelGameManager)))
            continue;
        if (onlySceneData && !static_cast<LevelGameManager*>(manager)->HasSceneData())
            continue;
        output.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelManagers()
{
    // The ids are gathered before anything is destroyed, because destruction changes the table.
    // Each is looked up again just before use, so a manager that has gone in the meantime is
    // skipped.
    dynamic_array<int> ids(kMemTempAlloc);
    CollectLevelManagerIDs(ids, false);
    for (int id : ids)
    {
        // Each manager's CleanupBeforeDestroy clears its slot.
        if (Object* manager = Object::IDToPointer(id))
            DestroySingleObject(manager);
    }
}
