#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"

class Object;
class AfterLoadQueue;

// The slots of the manager table, in their fixed order: 0-17 hold the global
// managers, 18-22 the managers of the loaded scene.
enum ManagerSlot
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kScriptManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshAreasSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kRuntimeInitializeOnLoadManagerSlot = 17,
    kSceneSettingsSlot = 18,
    kRenderSettingsSlot = 19,
    kHaloManagerSlot = 20,
    kLightmapSettingsSlot = 21,
    kNavMeshSettingsSlot = 22,

    kGlobalManagerCount = 18,
    kManagerCount = 23,
};

// One manager object per slot, and the class id each slot holds (-1 while
// unresolved or when the class is not registered).
struct ManagerTable
{
    Object* m_Managers[kManagerCount];
    int32_t m_ManagerClassIDs[kManagerCount];
};

ManagerTable& GetManagerTable();

// The manager in the slot; null when the slot is empty.
Object* GetManagerFromTable(int slot);
Object* GetGameManagerIfExists(int slot);
Object* GetManagerSlot(int slot);
// The manager in the slot when it is of the class or derived from it, else null.
Object* GetManagerSlotOfClass(int slot, int classID);
bool HasManagerInSlot(int slot);
void SetManagerSlot(int slot, Object* manager);

// Resolves the slots' class ids by name; run once the classes are registered.
void InitializeManagerClassIDs();

// Loads the managers start-up without graphics needs from the main data file.
// Returns the failure text, empty on success; the slots set before a failure
// stay set.
std::string PreloadGlobalManagers(const char* path);
// Fills slots 0-17 from the main data file, making from code every manager the
// file lacks, and checks the table. Returns the failure text, empty on success.
std::string PlayerLoadGlobalManagers(const char* path);
// Rebuilds every slot from the live managers: " Missing <class>" and " Too
// many instances of <class>" for each global slot that has none or several.
std::string ValidateManagerTable();
// After a level load: awakens the queue's managers, then fills every slot from
// the live managers, making missing ones from code.
void ResetManagersAfterLoad(AfterLoadQueue& queue);
// The same for the level managers' slots only (a level load).
void InstallLevelManagers(AfterLoadQueue& queue);
// Appends, in slot order, the instance ids of the level managers in the table;
// with onlySceneData, only of those that hold data of their scene.
void CollectLevelManagerIDs(dynamic_array<int>& output, bool onlySceneData);
// Destroys the level managers of the current scene.
void DestroyLevelManagers();
