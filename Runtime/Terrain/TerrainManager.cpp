/*
 * Keeps the list of active terrains and drives their drawing for the current camera, while
 * answering queries about heights, bounds and materials for callers that know terrains only as
 * plain objects. CullAllTerrains picks the terrains the camera's mask admits, settles their detail
 * levels together and then has the heightmap, detail and tree renderers draw. Trees also take part
 * in the scene's culling: CollectTreeCullData hands out their nodes and bounds, and the static
 * callback MarkVisibleTrees later receives what was visible. The module functions at the end
 * create the manager, publish it as the terrain interface and take it down again.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Modules/LevelIntegrationHooks.h"
#include "Runtime/Startup/ITerrainPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

namespace
{
// Owned by the module callbacks: InitializeTerrainModule creates it and CleanupTerrainModule
// deletes it.
TerrainManager* g_TerrainManager = nullptr;
// The manager whose tree list the camera's culling took last: the culling
// callback knows no instance.
TerrainManager* s_TreeListOwner = nullptr;

// The checked cast behind the queries that take an Object: another class gives null, which they
// turn into a null or false answer.
Terrain* AsTerrain(Object& object)
{
    return object.IsDerivedFromClassID(ClassID(Terrain)) ? static_cast<Terrain*>(&object) : nullptr;
}

// The level selection, neighbour and render passes of CullAllTerrains share this test, so a
// heightmap is not drawn without having had its levels chosen.
bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.m_RenderFlags & Terrain::kRenderHeightmap) != 0 && terrain.m_DrawHeightmap;
}

int TerrainLayer(const Terrain& terrain)
{
    Vantu::GameObject* gameObject = terrain.GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// Null stands both for no neighbour and for a neighbour without a renderer for this camera.
TerrainRenderer* NeighbourRenderer(Terrain* neighbour)
{
    return neighbour != nullptr ? neighbour->GetTerrainRendererForCurrentCamera() : nullptr;
}
// The camera's tree renderer when the terrain draws trees this frame.
TreeRenderer* DrawnTrees(const Terrain& terrain)
{
    // The distance is compared as a double: 0.001f widens to slightly more than 0.001 and so still
    // passes. The negated form also turns away a NaN distance.
    if ((terrain.m_RenderFlags & Terrain::kRenderTrees) == 0 || !terrain.m_DrawTreesAndFoliage ||
        !((double)terrain.m_TreeDistance > 0.001))
        return nullptr;
    return terrain.GetTreeRendererForCurrentCamera();
}
// The range of baked probes the scene keeps for the terrain's trees, found
// through its GI key; (-1, 0) when it has none.
void BakedTreeProbes(const Terrain& terrain, int32_t& first, int32_t& count)
{
    // The answer for no probes is written first, so every early return below leaves it in place.
    first = -1;
    count = 0;
    if (!terrain.m_BakeLightProbesForTrees || terrain.GetTerrainData() == nullptr)
        return;
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (settings == nullptr || !settings->HasLightProbes())
        return;
    const LightProbes* probes = settings->GetLightProbes();
    probes->FindNonTetrahedralizedProbeSet(settings->GetGISceneMapping().GetInstanceHash(terrain.GetInstanceID()),
                                           first, count);
}
}  // namespace

TerrainManager::TerrainManager()
    : m_CulledTerrains(kMemTerrain),
      m_ActiveTerrains(kMemTerrain),
      m_TreeVisibilityMarks(kMemTerrain),
      m_TreeLights(kMemTerrain)
{
    // The result is kept so that the destructor unregisters the callback only if it was
    // registered.
    m_MarkVisibleTreesRegistered = RegisterAfterCullingCallback(&TerrainManager::MarkVisibleTrees);
}

TerrainManager::~TerrainManager()
{
    if (m_MarkVisibleTreesRegistered)
        UnregisterAfterCullingCallback(&TerrainManager::MarkVisibleTrees);
    // Without this a later culling callback would reach a deleted manager. A list taken from
    // another manager stays with its owner.
    if (s_TreeListOwner == this)
        s_TreeListOwner = nullptr;
}

void* TerrainManager::GetPhysicsHeightField(Heightmap& heightmap)
{
    return heightmap.GetPhysicsHeightField();
}

Vector3f TerrainManager::GetHeightmapSize(const Heightmap& heightmap)
{
    return heightmap.GetSize();
}

// Maps the world point to 0..1 across the terrain and samples there. With the terrain at x = 100
// and a width of 200, world x = 150 gives u = 0.25. Only the terrain's position is taken into
// account, and `height` is left untouched whenever the answer is false.
bool TerrainManager::GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                                           const Vector3f& worldPosition, float& height)
{
    if (terrainData == nullptr || !Object::IsDerivedFrom(terrainData->GetCachedClassID(), ClassID(TerrainData)))
        return false;
    const Heightmap& heightmap = static_cast<const TerrainData*>(terrainData)->GetHeightmap();
    // Interpolation needs at least two samples along each axis.
    if (heightmap.GetWidth() < 2 || heightmap.GetHeight() < 2)
        return false;
    const Vector3f size = heightmap.GetSize();
    // A terrain of no extent along an axis covers no point: dividing by
    // its size would answer a NaN height.
    if (!(size.x > 0.0f) || !(size.z > 0.0f))
        return false;
    const float u = (worldPosition.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPosition.z - terrainPosition.z) * (1.0f / size.z);
    // Written so that a NaN coordinate is outside as well.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = terrainPosition.y + heightmap.GetInterpolatedHeight(u, v);
    return true;
}

// Adding a terrain twice has no effect, so one removal is enough to take it out. The entry at
// index 0 is the one GetActiveTerrain answers.
void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    Terrain** found = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain);
    if (found != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(found);
    // A terrain that leaves between two cullings is not drawn from the old list.
    Terrain** culled = std::find(m_CulledTerrains.begin(), m_CulledTerrains.end(), &terrain);
    if (culled != m_CulledTerrains.end())
        m_CulledTerrains.erase(culled);
}

Terrain* TerrainManager::GetActiveTerrain()
{
    return m_ActiveTerrains.size() != 0 ? m_ActiveTerrains[0] : nullptr;
}

Vantu::Material* TerrainManager::GetBasemapMaterial(Object& terrain)
{
    Terrain* t = AsTerrain(terrain);
    return t != nullptr ? t->GetBasemapMaterial() : nullptr;
}

// The reference is to a static, so it stays valid after the call, but the number behind it is
// refreshed only by calling this again.
const int32_t& TerrainManager::GetMainTexPropertyID()
{
    // Looked up at each call: a restarted shader system numbers properties anew.
    static int32_t s_MainTex = -1;
    s_MainTex = FastPropertyName::Intern("_MainTex");
    return s_MainTex;
}

// `bounds` is written only when the object is a terrain.
bool TerrainManager::GetTerrainBounds(Object& terrain, AABB& bounds)
{
    Terrain* t = AsTerrain(terrain);
    if (t == nullptr)
        return false;
    bounds = t->GetWorldBounds();
    return true;
}

bool TerrainManager::GetTerrainBoundsForReflections(Object& terrain, AABB& bounds)
{
    return GetTerrainBounds(terrain, bounds);
}

Mesh* TerrainManager::GetUnitQuadMesh(Object& terrain)
{
    Terrain* t = AsTerrain(terrain);
    return t != nullptr ? t->GetUnitQuadMesh() : nullptr;
}

// Runs in four passes because each needs the one before finished for all terrains: choose levels,
// link neighbours, even out levels across borders, then render. The list is cleared before the
// camera check, so without a current camera no terrain of an earlier culling remains in it.
void TerrainManager::CullAllTerrains(uint32_t cullingMask)
{
    m_CulledTerrains.clear();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;

    for (Terrain* terrain : m_ActiveTerrains)
    {
        // The layer number selects one bit of the mask: layer 3 tests the value 8. Masking with 31
        // keeps the shift within the 32-bit width.
        if ((cullingMask & (1u << (uint32_t(TerrainLayer(*terrain)) & 31u))) == 0)
            continue;
        m_CulledTerrains.push_back(terrain);
        const Vector3f position = terrain->GetPosition();
        const Vector3f& cached = terrain->GetCachedPosition();
        // Any change of position, however small, drops the renderer sets, since they were made for
        // the old place.
        if (position.x != cached.x || position.y != cached.y || position.z != cached.z)
        {
            terrain->SetCachedPosition(position);
            terrain->FlushRendererSets();
        }
        // Clean-up and delayed changes come before the set is fetched, so that the pointer taken
        // below is not to a set these steps have dropped.
        terrain->GarbageCollectRendererSets();
        terrain->ApplyDelayedChanges();
        TerrainRendererSet* set = terrain->GetRendererSet();
        // The terrain stays in the culled list even so, which is why the later passes test for a
        // missing renderer again.
        if (set == nullptr)
            continue;
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().UpdateBaseMapIfDirty();
        if (DrawsHeightmap(*terrain))
            set->terrainRenderer->SelectLOD(*camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                            terrain->m_SplatMapDistance);
    }

    // A neighbour may come later in the list, so links are set only after the first loop has
    // selected levels for all of them.
    for (Terrain* terrain : m_CulledTerrains)
    {
        TerrainRenderer* renderer = terrain->GetTerrainRendererForCurrentCamera();
        if (renderer == nullptr || !DrawsHeightmap(*terrain))
            continue;
        renderer->SetNeighbors(
            NeighbourRenderer(terrain->GetLeftNeighbor()), NeighbourRenderer(terrain->GetTopNeighbor()),
            NeighbourRenderer(terrain->GetRightNeighbor()), NeighbourRenderer(terrain->GetBottomNeighbor()));
    }
    // Kept apart from the linking loop because a renderer adjusted there could meet neighbours
    // whose own links are not yet set.
    for (Terrain* terrain : m_CulledTerrains)
    {
        TerrainRenderer* renderer = terrain->GetTerrainRendererForCurrentCamera();
        if (renderer != nullptr && DrawsHeightmap(*terrain))
            renderer->EnforceNeighbourLevels();
    }

    for (Terrain* terrain : m_CulledTerrains)
    {
        TerrainRenderer* renderer = terrain->GetTerrainRendererForCurrentCamera();
        if (renderer == nullptr)
            continue;
        const int layer = TerrainLayer(*terrain);
        if (DrawsHeightmap(*terrain))
        {
            // The scratch list is a member, so its storage can serve one terrain after another.
            // Clearing it and resetting `basemap` means a terrain without splat materials passes
            // zero materials and null, not those of the terrain before it.
            m_SplatMaterialScratch.clear();
            Vantu::Material* basemap = nullptr;
            if (SplatMaterials* materials = terrain->GetSplatMaterials())
            {
                materials->GetSplatMaterials(m_SplatMaterialScratch);
                basemap = materials->GetBasemapMaterial();
            }
            Vantu::GameObject* gameObject = terrain->GetGameObject();
            // The transform is handed over only when the terrain uses reflection probes; otherwise
            // the renderer gets a null anchor.
            Transform* anchor =
                terrain->m_ReflectionProbeUsage > 0 && gameObject != nullptr ? gameObject->GetTransform() : nullptr;
            renderer->Render(camera, layer, terrain->m_CastShadows, terrain->m_ReflectionProbeUsage, anchor,
                             m_SplatMaterialScratch.data(), int(m_SplatMaterialScratch.size()), basemap);
        }
        DetailRenderer* details = terrain->GetDetailRendererForCurrentCamera();
        if (details != nullptr && (terrain->m_RenderFlags & Terrain::kRenderDetails) != 0 &&
            terrain->m_DrawTreesAndFoliage && (double)terrain->m_DetailObjectDistance > 0.001)
            details->Render(camera, layer, terrain->m_CollectDetailPatches, terrain->m_DetailObjectDistance,
                            terrain->m_DetailObjectDensity);
        if (TreeRenderer* trees = DrawnTrees(*terrain))
        {
            // Collected anew for each terrain, because the lights are chosen by the terrain's
            // layer.
            m_TreeLights.clear();
            for (Light* light : GetLightManager().GetLights(kLightDirectional, layer))
                m_TreeLights.push_back(light);
            int32_t first = -1, count = 0;
            BakedTreeProbes(*terrain, first, count);
            // Set before every render, even when none were found, so that (-1, 0) replaces a range
            // from an earlier frame.
            trees->SetBakedLightProbes(first, count);
            trees->Render(*camera, m_TreeLights, layer, terrain->m_TreeDistance, terrain->m_TreeBillboardDistance,
                          terrain->m_TreeCrossFadeLength);
        }
    }
}

// Gathers the tree nodes and their boxes from all active terrains, not just the culled ones. The
// two lists run in parallel under the one returned count, and the pointers lead into members, so
// they hold only until the next call refills them.
size_t TerrainManager::CollectTreeCullData(const SceneNode*& nodes, const AABB*& bounds)
{
    m_TreeNodes.clear();
    m_TreeBounds.clear();
    for (Terrain* terrain : m_ActiveTerrains)
        if (TreeRenderer* trees = DrawnTrees(*terrain))
            trees->CollectCullData(m_TreeNodes, m_TreeBounds);
    // Recorded together with the marks, so that MarkVisibleTrees finds the manager whose marks
    // belong to this list.
    s_TreeListOwner = this;
    // One mark per node. The resize leaves the values undefined, so the fill is needed to start
    // each culling with no tree marked.
    m_TreeVisibilityMarks.resize_uninitialized(m_TreeNodes.size());
    std::fill(m_TreeVisibilityMarks.begin(), m_TreeVisibilityMarks.end(), 0);
    nodes = m_TreeNodes.data();
    bounds = m_TreeBounds.data();
    return m_TreeNodes.size();
}

// Called after culling without an instance, so it works on the manager that last gave out a tree
// list. The visible indices refer to positions in the tree node list, and the marks use the same
// positions. If 500 nodes were collected but the list now holds 480, the call returns without
// touching a mark.
void TerrainManager::MarkVisibleTrees(const IndexList* indexLists, const RendererList* rendererLists)
{
    TerrainManager* manager = s_TreeListOwner;
    if (manager == nullptr || indexLists == nullptr || rendererLists == nullptr)
        return;
    const IndexList& visible = indexLists[kTreeRenderers];
    const RendererList& trees = rendererLists[kTreeRenderers];
    // Lists of another size are not the ones the marks were made for.
    if (visible.size <= 0 || trees.count != manager->m_TreeVisibilityMarks.size())
        return;
    UpdateVisibleTreeWind(visible.indices, (size_t)visible.size, trees.nodes, (size_t)trees.count,
                          manager->m_TreeVisibilityMarks.data());
}

// Searches all loaded Terrain objects rather than the active list, so terrains that are not
// registered here are reset too. Persistent ones keep their values.
void TerrainManager::ClearLightmapIndices()
{
    std::vector<Object*> terrains;
    Object::FindAllDerivedObjects(ClassID(Terrain), &terrains, false);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain* terrain = static_cast<Terrain*>(object);
        for (int which = 0; which < 2; ++which)
        {
            // Both lightmap slots get index -1 and the neutral tiling: a scale of 1 and an offset
            // of 0.
            terrain->SetLightmapIndex(-1, which);
            terrain->SetLightmapTilingOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), which);
        }
    }
}

// Goes through the sets of every camera, not only the current one. The sets themselves stay with
// the terrain; only their device side is unloaded.
void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainRendererSet& set : terrain->GetRendererSets())
            set.terrainRenderer->UnloadFromDevice();
}

// Returns null if the object cannot be created. The collider is optional: without a physics
// interface the terrain is still created and returned.
Vantu::GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* asset)
{
    Vantu::GameObject* gameObject = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    if (Terrain* terrain = static_cast<Terrain*>(gameObject->GetComponentExactClassID(ClassID(Terrain))))
        terrain->SetTerrainData(PPtr<TerrainData>(asset));
    if (ITerrainPhysics* physics = GetTerrainPhysicsInterface())
        physics->AddTerrainCollider(*gameObject, asset);
    return gameObject;
}

void TerrainManager::ReattachTerrains()
{
    // The loop runs over a copy, so changes that detaching and attaching make to the active list
    // cannot disturb it.
    const dynamic_array<Terrain*> terrains(m_ActiveTerrains);
    for (Terrain* terrain : terrains)
    {
        TerrainData* data = terrain->GetTerrainData();
        // Terrains whose data already counts their game object among its users need no new
        // attachment.
        if (data == nullptr || data->HasUser(terrain->GetGameObject()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}

// Loaded terrains number their lightmaps from the start of their own scene's list, so they are
// moved past the lightmaps already active: with 3 active ones, each loaded terrain is shifted by
// 3. Other load kinds, and loads without lightmaps of their own, change nothing.
void OffsetLoadedTerrainLightmapIndices(const char*, Object* const* loadedObjects, size_t count, int loadKind)
{
    if (loadKind != 1 && loadKind != 5)
        return;
    const LightmapSettings* loadedSettings = nullptr;
    for (size_t i = 0; i < count && loadedSettings == nullptr; ++i)
        if (loadedObjects[i] != nullptr && loadedObjects[i]->IsDerivedFromClassID(ClassID(LightmapSettings)))
            loadedSettings = static_cast<const LightmapSettings*>(loadedObjects[i]);
    if (loadedSettings == nullptr || loadedSettings->GetLightmaps().empty())
        return;
    const LightmapSettings* active = GetLightmapSettingsIfExists();
    // When the loaded settings are themselves the active ones, the indices already fit that list
    // and a shift would push them past its end.
    if (active == nullptr || active == loadedSettings)
        return;
    // Has to be read before the loaded lightmaps join the active list, or the shift would count
    // them as well.
    const int offset = int(active->GetLightmaps().size());
    if (offset == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        if (loadedObjects[i] != nullptr && loadedObjects[i]->IsDerivedFromClassID(ClassID(Terrain)))
            static_cast<Terrain*>(loadedObjects[i])->ShiftLightmapIndex(offset);
}

// A second call keeps the existing manager. The table is passed through unchanged, as it is in the
// clean-up.
EngineModuleCallbacks* InitializeTerrainModule(EngineModuleCallbacks* table)
{
    RegisterLevelIntegrationHook(&OffsetLoadedTerrainLightmapIndices);
    if (g_TerrainManager == nullptr)
    {
        g_TerrainManager = VANTU_NEW(TerrainManager, kMemTerrain);
        SetTerrainManagerInterface(g_TerrainManager);
    }
    return table;
}

EngineModuleCallbacks* CleanupTerrainModule(EngineModuleCallbacks* table)
{
    UnregisterLevelIntegrationHook(&OffsetLoadedTerrainLightmapIndices);
    if (g_TerrainManager != nullptr)
    {
        // The interface is withdrawn before the manager is deleted, so that no caller obtains a
        // dangling pointer from it. One that has since been replaced by another manager is left
        // alone.
        if (GetTerrainManagerInterface() == g_TerrainManager)
            SetTerrainManagerInterface(nullptr);
        VANTU_DELETE(g_TerrainManager, kMemTerrain);
        g_TerrainManager = nullptr;
    }
    return table;
}

VANTU_MODULE_REGISTRATION(Terrain)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeTerrainModule, DoNothingEngineModuleCallback,
                             CleanupTerrainModule);
}
