#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

class Camera;
class Light;
class Mesh;
class TreeRenderer;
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
    int GetLayer() const override;
    // The memory belongs to the tree renderer's pool.
    void Release() override { this->~TreeIntermediateRenderer(); }
    Kind GetKind() const { return m_Kind; }
    int32_t GetInstanceIndex() const { return m_Instance; }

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
    const TreeRendererPool& GetPool() const { return m_Pool; }
    Mesh* GetSingleBillboardMesh() const { return m_SingleBillboardMesh; }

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
};
