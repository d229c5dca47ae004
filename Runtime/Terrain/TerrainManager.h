#pragma once

#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Startup/ITerrainManager.h"

struct EngineModuleCallbacks;
class Light;
struct IndexList;
struct RendererList;
namespace Vantu
{
class Material;
}

// The terrain module's one implementation of the core's terrain interface:
// the active terrains, the per-camera terrain pipeline run from camera
// culling, and what physics, navigation, lighting and GI ask of terrains.
// Main thread only, except GetInterpolatedHeight (see the interface).
class TerrainManager : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;

    void* GetPhysicsHeightField(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                               const Vector3f& worldPosition, float& height) override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;

    Vantu::Material* GetBasemapMaterial(Object& terrain) override;
    const int32_t& GetMainTexPropertyID() override;
    bool GetTerrainBounds(Object& terrain, AABB& bounds) override;
    bool GetTerrainBoundsForReflections(Object& terrain, AABB& bounds) override;
    Mesh* GetUnitQuadMesh(Object& terrain) override;

    void CullAllTerrains(uint32_t cullingMask) override;
    size_t CollectTreeCullData(const SceneNode*& nodes, const AABB*& bounds) override;
    void ClearLightmapIndices() override;
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override {}
    Vantu::GameObject* CreateTerrainGameObject(TerrainData* asset) override;
    void ReattachTerrains() override;

    const dynamic_array<Terrain*>& GetActiveTerrains() const { return m_ActiveTerrains; }
    // The terrains of the last culling, in active order.
    const dynamic_array<Terrain*>& GetCulledTerrains() const { return m_CulledTerrains; }

    // Run after each camera's culling: each visible tree record is told so
    // once per culling. Tree records come with the tree renderers.
    static void MarkVisibleTrees(const IndexList* indexLists, const RendererList* rendererLists);

private:
    dynamic_array<Terrain*> m_CulledTerrains;
    dynamic_array<Terrain*> m_ActiveTerrains;
    dynamic_array<uint8_t> m_TreeVisibilityMarks;
    dynamic_array<Light*> m_TreeLights;
    dynamic_array<SceneNode> m_TreeNodes;
    dynamic_array<AABB> m_TreeBounds;
    std::vector<Vantu::Material*> m_SplatMaterialScratch;
    bool m_MarkVisibleTreesRegistered = false;
};

// An additive level's terrains move their lightmap indices past the
// lightmaps already in the scene, as its renderers do (load kinds 1 and 5);
// a level without lightmaps changes nothing.
void OffsetLoadedTerrainLightmapIndices(const char* levelName, Object* const* loadedObjects, size_t count,
                                        int loadKind);

// The module's start (the after-load step joins the level integration, the
// manager is made and published) and its stop (both undone).
EngineModuleCallbacks* InitializeTerrainModule(EngineModuleCallbacks* table);
EngineModuleCallbacks* CleanupTerrainModule(EngineModuleCallbacks* table);
