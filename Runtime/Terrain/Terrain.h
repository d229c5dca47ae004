#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class DetailRenderer;
class Mesh;
class SplatMaterials;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
namespace Vantu
{
class Material;
}

// The renderers one camera draws a terrain with, and the frame it last did.
// The camera is held by id: a destroyed camera leaves a set that no longer
// resolves, and the next collection drops it.
struct TerrainRendererSet
{
    PPtr<Camera> camera;
    TerrainRenderer* terrainRenderer = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    int32_t lastUsedFrame = 0;
};

// Puts a terrain asset into a scene at its game object's world position
// (rotation and scale are never applied). While enabled and active it is one
// of the terrain manager's active terrains, a user of its asset and the
// owner of its splat materials; each camera that culls it gets a renderer
// set of its own. Changes of the asset wait for the next culling, except a
// rebuild, which drops every set at once. Main thread only.
class Terrain : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Terrain, Behaviour, Terrain)

public:
    enum
    {
        kNoLightmap = 0xFFFF,
        // Sets unused for more frames than this are dropped.
        kRendererSetFrameLimit = 100,
        kRenderHeightmap = 1,
        kRenderTrees = 2,
        kRenderDetails = 4,
    };

    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;

    void CleanupBeforeDestroy() override;
    void Reset() override;
    void PostReset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    TerrainData* GetTerrainData() const;
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }
    void SetTerrainData(PPtr<TerrainData> data);
    PPtr<Vantu::Material> GetMaterialTemplate() const { return m_MaterialTemplate; }
    void SetMaterialTemplate(PPtr<Vantu::Material> material);

    Vector3f GetPosition() const;
    AABB GetWorldBounds() const;

    // The current camera's set, made on its first culling; null when the
    // camera does not see the terrain's layer or the asset is gone.
    TerrainRendererSet* GetRendererSet();
    TerrainRenderer* GetTerrainRendererForCurrentCamera() const;
    DetailRenderer* GetDetailRendererForCurrentCamera() const;
    TreeRenderer* GetTreeRendererForCurrentCamera() const;
    void GarbageCollectRendererSets();
    void FlushRendererSets();
    void ApplyDelayedChanges();
    const dynamic_array<TerrainRendererSet>& GetRendererSets() const { return m_RendererSets; }

    // Called by the asset for each user.
    void OnTerrainChanged(int32_t flags);
    int32_t GetPendingChanges() const { return m_PendingChanges; }

    // which: 0 the static lightmap, 1 the dynamic one. An index of -1 means
    // none; one outside -1 ... 65535 is stored as none with an error.
    void SetLightmapIndex(int value, int which);
    uint16_t GetLightmapIndex(int which) const { return which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic; }
    void ShiftLightmapIndex(int offset);
    void SetLightmapTilingOffset(const Vector4f& value, int which);
    Vector4f GetLightmapScaleOffset(int which) const;
    void SetDynamicUVST(const Vector4f& value) { m_DynamicUVST = value; }

    Vantu::Material* GetBasemapMaterial() const;
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }
    Mesh* GetUnitQuadMesh();

    // The neighbours drawn crack-free against this terrain: left (-X), top
    // (+Z), right (+X) and bottom (-Z); none for an empty reference.
    void SetNeighbors(PPtr<Terrain> left, PPtr<Terrain> top, PPtr<Terrain> right, PPtr<Terrain> bottom);
    Terrain* GetLeftNeighbor() const { return m_LeftNeighbor; }
    Terrain* GetTopNeighbor() const { return m_TopNeighbor; }
    Terrain* GetRightNeighbor() const { return m_RightNeighbor; }
    Terrain* GetBottomNeighbor() const { return m_BottomNeighbor; }

    // The drawing settings.
    float m_HeightmapPixelError = 5.0f;
    int32_t m_HeightmapMaximumLOD = 0;
    float m_SplatMapDistance = 1000.0f;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    float m_DetailObjectDensity = 1.0f;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    bool m_CollectDetailPatches = true;
    int32_t m_ReflectionProbeUsage = 1;
    int32_t m_MaterialType = 0;
    ColorRGBA32 m_LegacySpecular{127, 127, 127, 255};
    float m_LegacyShininess = 0.078125f;
    bool m_BakeLightProbesForTrees = true;
    uint32_t m_RenderFlags = kRenderHeightmap | kRenderTrees | kRenderDetails;

    const Vector3f& GetCachedPosition() const { return m_CachedPosition; }
    void SetCachedPosition(const Vector3f& position) { m_CachedPosition = position; }
    bool IsRegistered() const { return m_Registered; }

private:
    void ResetSettings();
    void CreateSplatMaterials();
    void CopyLightmapsToRenderers();
    static void DeleteRenderers(TerrainRendererSet& set);
    const TerrainRendererSet* FindRendererSetForCurrentCamera() const;
    int32_t GetCurrentFrame() const;

    bool m_Registered = false;
    Vector3f m_CachedPosition{0.0f, 0.0f, 0.0f};
    PPtr<TerrainData> m_TerrainData;
    PPtr<Vantu::Material> m_MaterialTemplate;
    SplatMaterials* m_SplatMaterials = nullptr;
    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = kNoLightmap;
    uint16_t m_LightmapIndexDynamic = kNoLightmap;
    Vector4f m_DynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_ChunkDynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Mesh* m_UnitQuadMesh = nullptr;
    PPtr<Terrain> m_LeftNeighbor;
    PPtr<Terrain> m_TopNeighbor;
    PPtr<Terrain> m_RightNeighbor;
    PPtr<Terrain> m_BottomNeighbor;
    int32_t m_PendingChanges = 0;
    dynamic_array<TerrainRendererSet> m_RendererSets;
};
