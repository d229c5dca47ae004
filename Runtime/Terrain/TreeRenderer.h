#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeWind.h"

class Camera;
class LODGroupManager;
class Light;
class Mesh;
class TreeRenderer;
class TreeWindAsset;
struct TreeInstance;
struct Plane;
namespace Vantu
{
class Material;
}

// Blocks the instance renderers are carved from; nothing is given back one
// by one: a reset rewinds the first block and frees the rest.
class TreeRendererPool
{
public:
    enum
    {
        kBlockSize = 8192
    };
    TreeRendererPool() = default;
    ~TreeRendererPool();
    TreeRendererPool(const TreeRendererPool&) = delete;
    TreeRendererPool& operator=(const TreeRendererPool&) = delete;
    void* Allocate(size_t bytes, size_t alignment);
    void Reset();
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        uint8_t* storage;
        size_t size;
        size_t used;
    };
    std::vector<Block> m_Blocks;
};

// The base of the tree renderer's one-frame instance renderers.
class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    enum Kind : int32_t
    {
        kLegacy = 0,
        kLOD = 1,
        kBillboard = 2,
    };
    TreeIntermediateRenderer(Kind kind, TreeRenderer& owner, int32_t instance)
        : m_Kind(kind), m_Owner(&owner), m_Instance(instance)
    {
    }
    // A borrowed block is not the base's to free.
    ~TreeIntermediateRenderer() override
    {
        if (m_CustomProperties != &GetPropertyBlock())
            m_CustomProperties = nullptr;
    }
    int GetLayer() const override;
    // The memory belongs to the tree renderer's pool.
    void Release() override { this->~TreeIntermediateRenderer(); }
    Kind GetKind() const { return m_Kind; }
    int32_t GetInstanceIndex() const { return m_Instance; }
    TreeRenderer& GetOwner() const { return *m_Owner; }
    const TreeInstance& GetTreeInstance() const;
    // Wind blocks belong to the tree renderer, the default billboard block
    // to the batch manager: drawing only reads them.
    void SetCustomProperties(const MaterialPropertyBlock* block)
    {
        m_CustomProperties = const_cast<MaterialPropertyBlock*>(block);
    }

protected:
    // One sub-mesh with the renderer's block, and batches of the mesh kinds.
    void DrawTreeMesh(Mesh* mesh, int subsetIndex, const ChannelAssigns& channels);
    static void DrawTreeMeshesBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                      const ChannelAssigns& channels);

private:
    Kind m_Kind;
    TreeRenderer* m_Owner;
    int32_t m_Instance;
};

// A single-mesh tree drawn as its mesh with the prototype's material copies.
class LegacyTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LegacyTreeInstanceRenderer(TreeRenderer& owner, int32_t instance, Mesh* mesh,
                               const dynamic_array<Vantu::Material*>* materials)
        : TreeIntermediateRenderer(kLegacy, owner, instance), m_Mesh(mesh), m_Materials(materials)
    {
    }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return m_Mesh != nullptr; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return m_Materials != nullptr ? (int)m_Materials->size() : 0; }
    PPtr<Vantu::Material> GetMaterial(int i) const override;
    int GetSubsetIndex(int i) const override { return i; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnMeshDeleted() override
    {
        m_Mesh = nullptr;
        IntermediateRenderer::OnMeshDeleted();
    }

private:
    Mesh* m_Mesh;
    const dynamic_array<Vantu::Material*>* m_Materials;
};

// One mesh renderer of a LOD tree prefab, found once per prototype.
struct LODTreeRendererInfo
{
    int32_t rendererID;
    Matrix4x4f localMatrix;
    // Bit k: listed in LOD k.
    uint32_t lodMask;
};

// What every instance of one LOD prototype shares.
struct LODTreePrototype
{
    // Sorted by renderer id, without duplicates.
    std::vector<LODTreeRendererInfo> renderers;
    int32_t windAssetID = 0;
    TreeWindAsset* windAsset = nullptr;
    Vector3f rootScale = Vector3f(1.0f, 1.0f, 1.0f);

    const LODTreeRendererInfo* Find(int32_t rendererID) const;
};

// The wind of one wind-driven LOD tree, prepared at most once a frame.
struct TreeWindInstance
{
    enum Flags : uint16_t
    {
        kPrepared = 1,
        kHasWind = 2,
    };
    uint16_t flags = 0;
    uint16_t prototype = 0;
    AABB bounds;
    TreeWindAsset* windAsset = nullptr;
    TreeWindInstanceTimes clocks;
    MaterialPropertyBlock meshProperties{kMemTerrain};
    MaterialPropertyBlock billboardProperties{kMemTerrain};
    bool meshLaidOut = false;
    bool billboardLaidOut = false;
};

// One billboard asset as the tree renderer's billboard renderers draw it.
struct TreeBillboardAsset
{
    int32_t assetID = 0;
    int32_t materialID = 0;
    int32_t meshID = 0;
    // Positions in the LOD nodes of the billboard renderers showing it.
    std::vector<int32_t> nodes;
};

// A mesh renderer of a LOD tree placed by the instance.
class LODTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LODTreeInstanceRenderer(TreeRenderer& owner, int32_t instance, Mesh* mesh,
                            const std::vector<PPtr<Vantu::Material>>* materials, int32_t windIndex, bool noWind)
        : TreeIntermediateRenderer(kLOD, owner, instance),
          m_Mesh(mesh),
          m_Materials(materials),
          m_WindIndex(windIndex),
          m_NoWind(noWind ? 1 : 0)
    {
    }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // A wind block differs per tree: those are drawn one by one.
    bool SupportsBatchedDraw() const override { return m_Mesh != nullptr && m_HasWindData == 0; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return m_Materials != nullptr ? (int)m_Materials->size() : 0; }
    PPtr<Vantu::Material> GetMaterial(int i) const override;
    int GetSubsetIndex(int i) const override { return i; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnMeshDeleted() override
    {
        m_Mesh = nullptr;
        IntermediateRenderer::OnMeshDeleted();
    }
    int32_t GetWindIndex() const { return m_WindIndex; }
    bool HasWindData() const { return m_HasWindData != 0; }
    void SetHasWindData(bool has) { m_HasWindData = has ? 1 : 0; }
    bool GetNoWind() const { return m_NoWind != 0; }

private:
    Mesh* m_Mesh;
    const std::vector<PPtr<Vantu::Material>>* m_Materials;
    int32_t m_WindIndex;
    uint8_t m_HasWindData = 0;
    uint8_t m_NoWind;
};

// The billboard last LOD of a LOD tree, drawn from the batch manager's
// mesh and material for its asset.
class BillboardTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    enum
    {
        kMaxRunVertices = 65536,
        kMaxRunIndices = 32001
    };
    BillboardTreeInstanceRenderer(TreeRenderer& owner, int32_t instance, int32_t assetID, int32_t windIndex)
        : TreeIntermediateRenderer(kBillboard, owner, instance), m_AssetID(assetID), m_WindIndex(windIndex)
    {
    }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return m_Mesh != nullptr; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnMeshDeleted() override
    {
        m_Mesh = nullptr;
        IntermediateRenderer::OnMeshDeleted();
    }
    void SetMaterialAndMesh(Vantu::Material* material, Mesh* mesh);
    int32_t GetAssetID() const { return m_AssetID; }
    int32_t GetWindIndex() const { return m_WindIndex; }
    float GetWindTime() const { return m_WindTime; }
    void SetWindTime(float time) { m_WindTime = time; }
    bool GetNoWind() const { return m_NoWind != 0; }

private:
    void DrawOne(const ChannelAssigns& channels);

    Mesh* m_Mesh = nullptr;
    PPtr<Vantu::Material> m_Material;
    int32_t m_AssetID;
    int32_t m_WindIndex;
    float m_WindTime = 0.0f;
    uint8_t m_NoWind = 1;
};

// What a tree renderer hands a visible LOD or billboard renderer.
struct TreeWindProperties
{
    const MaterialPropertyBlock* block = nullptr;
    float time = 0.0f;
    bool hasWind = false;
};

// The culling callback's step: the wind of every visible LOD and billboard
// tree renderer not yet done, once per node.
void UpdateVisibleTreeWind(const int32_t* visible, size_t visibleCount, const SceneNode* nodes, size_t nodeCount,
                           uint8_t* done);

// A mesh tree's lean into the horizontal wind: 7 degrees per unit of wind
// and bend strength, about the horizontal axis across the wind.
Quaternionf TreeLeanRotation(const Vector4f& wind, float bend);

// Draws the trees of one terrain for one camera. Single-mesh trees near the
// camera are meshes, farther ones billboards from the imposter atlas: whole
// far leaves of the spatial tree as one mesh each, the rest one by one.
// Main thread only.
class TreeRenderer
{
public:
    // Over a database; the terrain's heightmap size and world position place
    // the instances. Inert (drawing nothing, for good) when no prototype can
    // be drawn.
    TreeRenderer(const TreeDatabase& database, const Vector3f& terrainSize, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    enum
    {
        kLeafSize = 500,
        kTreeLightCount = 4
    };

    // Rebuilds the spatial tree now and the instance renderers at the next
    // Render.
    void ReloadTrees();
    // One camera's frame: which trees draw as meshes, far leaves and single
    // billboards, the lights, the imposter and every mesh tree's values.
    void Render(Camera& camera, const dynamic_array<Light*>& lights, int layer, float treeDistance,
                float billboardDistance, float crossFadeLength);
    void SetBakedLightProbes(int first, int count);
    // Appends this frame's renderers to the camera's culling input.
    void CollectCullData(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);

    bool IsInert() const { return m_Database == nullptr; }
    int GetLayer() const { return m_Layer; }
    Vantu::Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const dynamic_array<int32_t>& GetInstanceRendererIndex() const { return m_InstanceRendererIndex; }
    LegacyTreeInstanceRenderer* GetLegacyRenderer(int64_t instance) const;
    // The LOD and billboard renderers in node order, with their nodes.
    const dynamic_array<TreeIntermediateRenderer*>& GetLODRenderers() const { return m_LODRenderers; }
    const dynamic_array<SceneNode>& GetLODNodes() const { return m_LODNodes; }
    // Whether the LOD node at this position is drawn.
    bool IsLODNodeEnabled(size_t node) const { return m_LODNodeOff[node] == 0; }
    const std::vector<LODTreePrototype>& GetLODPrototypes() const { return m_LODPrototypes; }
    const std::vector<TreeBillboardAsset>& GetBillboardAssets() const { return m_BillboardAssets; }
    const TreeWindInstance* GetWindInstance(int32_t index) const
    {
        return index >= 0 && (size_t)index < m_WindInstances.size() ? m_WindInstances[(size_t)index].get() : nullptr;
    }
    size_t GetWindInstanceCount() const { return m_WindInstances.size(); }
    const LODGroupManager& GetLODArray() const { return *m_LODArray; }

    void BuildLODPrototypeData();
    void RegisterBillboardAssets();
    void CreateLODTreeRenderers(int32_t instance);
    void RefreshWindAssets();
    void SyncFrameState(int layer);
    TreeWindProperties GetWindProperties(int32_t windIndex, bool billboard);
    const TreeRendererPool& GetPool() const { return m_Pool; }
    Mesh* GetSingleBillboardMesh() const { return m_SingleBillboardMesh; }

    // At most this many single-mesh trees get a renderer of their own (about
    // 1.4 KB each); later ones are drawn as billboards only.
    static constexpr size_t kMaxMeshTreeRenderers = 65536;
    // At most this many trees are drawn as meshes in a frame, the nearest
    // ones; the rest of those in mesh range are drawn as billboards.
    static constexpr size_t kMaxMeshTreesPerFrame = 2048;
    // The single billboards of a frame share one mesh of 16-bit indices: at
    // most this many quads, the nearest.
    static constexpr size_t kMaxSingleBillboardsPerFrame = 16384;
    // Keeps the nearest kMaxMeshTreesPerFrame trees with renderers inside the
    // mesh range in the mesh list; the others in that range move to the
    // single billboards when there are imposters, and are dropped otherwise.
    void LimitMeshTrees(dynamic_array<int64_t>& singleBillboards, float meshLimitSquared, bool imposters);
    // The renderer index of a single-mesh tree past kMaxMeshTreeRenderers.
    static constexpr int32_t kPastRendererCap = -2;
    bool PastRendererCap(int64_t instance) const
    {
        return instance >= 0 && (size_t)instance < m_InstanceRendererIndex.size() &&
               m_InstanceRendererIndex[(size_t)instance] == kPastRendererCap;
    }

    // Sorts single-mesh trees into the mesh list, whole far leaves and the
    // single-billboard list; every visited near instance gets its view
    // distance. Limits are squared horizontal distances.
    void CullTreeBinaryTree(TreeBinaryTree* node, const Plane planes[6], dynamic_array<int64_t>& singleBillboards,
                            const Vector3f& cameraPosition, float meshLimitSquared, float treeLimitSquared);
    void UseBillboardNode(TreeBinaryTree& node);
    void FillBillboardMesh(Mesh& mesh, const dynamic_array<int64_t>& instances, bool withIndices);
    void DrawBillboardMesh(Mesh* mesh, Vantu::Material* material, int layer, Camera* camera,
                           const MaterialPropertyBlock& properties);
    void SetBillboardCameraProperties(Camera& camera, float treeLimitSquared);

    // Marks last frame's far leaves retiring and forgets them; the caller
    // culls, then RetireUnusedBillboardNodes destroys the meshes of those
    // left unused.
    void BeginBillboardFrame();
    void RetireUnusedBillboardNodes();
    // A new spatial tree; the old nodes destroy their meshes.
    void RebuildSpatialTree();

    TreeBinaryTree* GetSpatialTree() const { return m_SpatialTree.get(); }
    const dynamic_array<int64_t>& GetMeshList() const { return m_MeshList; }
    const dynamic_array<TreeBinaryTree*>& GetUsedBillboardNodes() const { return m_UsedBillboardNodes; }
    ImposterRenderTexture* GetImposter() const { return m_Imposter.get(); }
    const MaterialPropertyBlock& GetBillboardCameraProperties() const { return m_BillboardCameraProperties; }
    const TreeDatabase* GetDatabase() const { return m_Database; }
    Vector3f GetWorldPosition(int64_t instance) const;

private:
    void CreateInstanceRenderers();
    void ReleaseInstanceRenderers();
    void ApplyProbe(BaseRenderer& renderer, int32_t instance) const;
    void SetMeshTreeProperties(int64_t instance, LegacyTreeInstanceRenderer& renderer, float fade, float time,
                               float squash, const Vector3f& forward);
    void SetBillboardMaterialTexture();

    const TreeDatabase* m_Database;
    Vantu::Material* m_BillboardMaterial = nullptr;
    MaterialPropertyBlock m_BillboardCameraProperties;
    int32_t m_Layer = -1;
    Vector3f m_TerrainSize;
    Vector3f m_TerrainPosition;
    std::unique_ptr<TreeBinaryTree> m_SpatialTree;
    dynamic_array<int64_t> m_MeshList;
    dynamic_array<TreeBinaryTree*> m_UsedBillboardNodes;
    dynamic_array<TreeBinaryTree*> m_RetiringNodes;
    std::unique_ptr<ImposterRenderTexture> m_Imposter;
    Mesh* m_SingleBillboardMesh = nullptr;
    TreeRendererPool m_Pool;
    bool m_Reload = false;
    dynamic_array<int32_t> m_InstanceRendererIndex;
    dynamic_array<SceneNode> m_LegacyNodes;
    dynamic_array<AABB> m_LegacyBounds;
    dynamic_array<LegacyTreeInstanceRenderer*> m_LegacyRenderers;
    dynamic_array<uint8_t> m_LegacyEnabled;
    int32_t m_ProbeFirst = -1;
    int32_t m_ProbeCount = 0;
    std::unique_ptr<LODGroupManager> m_LODArray;
    std::vector<LODTreePrototype> m_LODPrototypes;
    std::vector<std::unique_ptr<TreeWindInstance>> m_WindInstances;
    dynamic_array<SceneNode> m_LODNodes;
    dynamic_array<AABB> m_LODBounds;
    dynamic_array<TreeIntermediateRenderer*> m_LODRenderers;
    // Per LOD node: bit 0 scaled to nothing, bit 1 its billboard asset has
    // no material or mesh; drawn only when 0.
    dynamic_array<uint8_t> m_LODNodeOff;
    std::vector<TreeBillboardAsset> m_BillboardAssets;
};
