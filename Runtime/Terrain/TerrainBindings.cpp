// The internal calls behind the scripting API's terrain and terrain data.

#include <cstddef>
#include <cstring>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

// These bindings give scripts a terrain's size, its tree instances, its asset and the active
// terrain. Each call on an object first turns the script object into its native one and gives up
// quietly when there is none. Tree instances cross the boundary as raw records, so the script-side
// struct must have the layout of TreeInstance. Reading copies whole records out; writing replaces
// the entire list and then has the tree database update itself.
static void TerrainData_INTERNAL_get_size(ScriptingObject* self, Vector3f* value)
{
    TerrainData* data = ScriptingReceiver<TerrainData>(self);
    if (data != nullptr && value != nullptr)
        *value = data->GetHeightmap().GetSize();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TerrainData::INTERNAL_get_size", TerrainData_INTERNAL_get_size)

static ScriptingArray* TerrainData_get_treeInstances(ScriptingObject* self)
{
    TerrainData* data = ScriptingReceiver<TerrainData>(self);
    if (data == nullptr)
        return nullptr;
    // The element class is looked up from the common classes; without it no array can be typed,
    // and the script gets null.
    ScriptingClass* element = GetScriptingManager().GetCommonClasses().treeInstance;
    if (element == nullptr)
        return nullptr;
    const dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    ScriptingArray* array = ScriptingArrayNew(element, sizeof(TreeInstance), instances.size());
    // An asset without trees yields an array of length zero. The copy is skipped then, since there
    // is no element 0 to take the address of.
    if (array != nullptr && instances.size() != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(TreeInstance)), instances.data(),
                    instances.size() * sizeof(TreeInstance));
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TerrainData::get_treeInstances", TerrainData_get_treeInstances)

static void TerrainData_set_treeInstances(ScriptingObject* self, ScriptingArray* value)
{
    TerrainData* data = ScriptingReceiver<TerrainData>(self);
    if (data == nullptr)
        return;
    if (ScriptingNullCheck(value) == nullptr)
        return;
    const uint32_t count = GetScriptingArrayLength(value);
    dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    // An empty array is valid input: the list shrinks to nothing and the update below still runs.
    instances.resize_uninitialized(count);
    // The seven stored fields are taken; the trailing working value is the
    // tree renderer's, never the script's.
    constexpr size_t kStoredBytes = offsetof(TreeInstance, temporaryDistance);
    static_assert(kStoredBytes == 36, "a tree instance stores 36 bytes");
    for (uint32_t i = 0; i < count; ++i)
    {
        // The resize left raw memory, so each record is set to its defaults first. The copy then
        // overwrites only the first 36 bytes, and temporaryDistance keeps its default.
        instances[i] = TreeInstance();
        std::memcpy(static_cast<void*>(&instances[i]), ScriptingArrayElementAddress(value, i, sizeof(TreeInstance)),
                    kStoredBytes);
    }
    data->GetTreeDatabase().UpdateTreeInstances();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TerrainData::set_treeInstances", TerrainData_set_treeInstances)

static ScriptingObject* Terrain_get_terrainData(ScriptingObject* self)
{
    Terrain* terrain = ScriptingReceiver<Terrain>(self);
    return terrain != nullptr ? ScriptingWrapperFor(terrain->GetTerrainData()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Terrain::get_terrainData", Terrain_get_terrainData)

static ScriptingObject* Terrain_get_activeTerrain()
{
    ITerrainManager* manager = GetTerrainManagerInterface();
    return manager != nullptr ? ScriptingWrapperFor(manager->GetActiveTerrain()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Terrain::get_activeTerrain", Terrain_get_activeTerrain)
