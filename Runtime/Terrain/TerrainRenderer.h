#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/Heightmap.h"

class Camera;
class IndexBuffer;
class TerrainPatchRenderer;
class MeshVertexFormat;
class TerrainData;
class Transform;
class VertexBuffer;
namespace Vantu
{
class Material;
}

// One patch of the quadtree: 17 x 17 vertices at (x, z, level), as the
// heightmap numbers patches. What the selection and the neighbour pass read
// fills the first cache line; the drawing state the second.
struct alignas(64) QuadTreeNode
{
    enum State
    {
        kNotDrawn = 0,
        kSplit = 1,
        kDrawn = 2,
    };
    enum Flags
    {
        kFlagNear = 1,
        kFlagRebuildVertices = 2,
        kFlagRefetchIndices = 4,
    };

    AABB worldBounds = AABB::zero;
    float error = 1.0f;
    int32_t state = kNotDrawn;
    int32_t previousState = kNotDrawn;
    int32_t x = 0, z = 0, level = 0;
    int32_t edgeMask = -1;
    uint8_t flags = 0;

    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    uint32_t vertexStride = 0;
    uint32_t firstIndex = 0;
    uint32_t baseVertex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localBounds = AABB::zero;
};
static_assert(sizeof(QuadTreeNode) == 128, "two cache lines per node");

// A terrain's height surface for one camera: every patch of every level,
// chosen each frame by screen-space error, kept within one level of its
// neighbours (across adjacent terrains too) and handed to the camera as
// one-frame patch renderers. Patch vertices live in vertex buffers recycled
// first in, first out; indices come from 16 index buffers, one per edge
// stitch mask. Main thread only; buffers go through the current device.
class TerrainRenderer : public TerrainNeighbourLinks
{
public:
    enum Direction
    {
        kDirLeft = 0,
        kDirRight = 1,
        kDirTop = 2,
        kDirBottom = 3,
    };
    static constexpr uint32_t kVertexStride = 32;
    static constexpr uint32_t kPatchVertexCount = 289;
    static constexpr uint32_t kChannelMask = 27;

    TerrainRenderer(PPtr<TerrainData> asset, const Vector3f& position);
    ~TerrainRenderer() override;
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void SelectLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance);
    // The same choice from explicit camera values: the field of view in
    // degrees, near plane, pixel-rectangle height and world position.
    void SelectLOD(const Vector3f& cameraPosition, float fieldOfView, float nearPlane, float pixelHeight,
                   int maximumLOD, float pixelError, float basemapDistance);
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    void EnforceNeighbourLevels();
    void Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                Vantu::Material* const* splatMaterials, int splatMaterialCount, Vantu::Material* basemapMaterial);

    void ReloadPrecomputedError();
    void ReloadAll();
    void ReleaseAll();
    void UnloadFromDevice();

    QuadTreeNode* GetNode(int x, int z, int level);
    QuadTreeNode* GetNodeAndRenderer(int x, int z, int level, TerrainRenderer*& holder);
    QuadTreeNode* GetNeighbourNode(const QuadTreeNode& node, int direction);
    QuadTreeNode* GetChild(const QuadTreeNode& node, int child);
    int CalculateEdgeMask(const QuadTreeNode& node);

    // The mask's index buffer with its index count, built on first use.
    IndexBuffer* GetPatchIndexBuffer(int mask, uint32_t& indexCount);
    MeshVertexFormat* GetVertexFormat();

    // The patch's vertex and index buffers, fetched or refreshed as its
    // flags ask (what a patch renderer does before it draws).
    void PrepareNodeBuffers(QuadTreeNode& node);

    const TerrainNeighbourLinks* GetNeighbour(Side side) const override;
    const Heightmap* GetNeighbourHeightmap() const override;

    // Patch renderers handed out and not yet released. A terrain renderer
    // that goes away, or rebuilds its nodes, while a camera's list still
    // holds some leaves them drawing nothing.
    void ForgetPatchRenderer(TerrainPatchRenderer& renderer);
    size_t GetLivePatchRendererCount() const { return m_LivePatches.size(); }

    // The terrain writes its lightmap data here.
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_DynamicLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;

    dynamic_array<QuadTreeNode>& GetNodes() { return m_Nodes; }
    QuadTreeNode& GetRoot() { return m_Nodes.back(); }
    int GetLevels() const { return m_Levels; }
    int GetStopLevel() const { return m_StopLevel; }
    float GetLODScale() const { return m_LODScale; }
    // The pooled vertex buffers, the next one to be reused first.
    size_t GetPooledVertexBufferCount() const { return m_VertexBufferPool.size() - m_PoolFront; }
    VertexBuffer* GetPooledVertexBuffer(size_t i) const { return m_VertexBufferPool[m_PoolFront + i]; }
    const Vector3f& GetPosition() const { return m_Position; }

private:
    void BuildNodes();
    void DetachLivePatches();
    TerrainData* GetAsset() const;
    void SelectNode(QuadTreeNode& node);
    void PrefetchChildren(const QuadTreeNode& node);
    void SetDrawn(QuadTreeNode& node);
    void ClearSubtree(QuadTreeNode& node);
    void EnforceNode(QuadTreeNode& node);
    void MakeDrawn(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node);
    void ReleaseSubtree(QuadTreeNode& node);
    void Recycle(QuadTreeNode& node);
    void Submit(QuadTreeNode& node);
    QuadTreeNode* GetParent(const QuadTreeNode& node);
    QuadTreeNode& NodeAt(int x, int z, int level)
    {
        return m_Nodes[size_t(m_LevelStart[level]) + size_t(x) + (size_t(z) << (m_Levels - level))];
    }

    TerrainRenderer* m_Top = nullptr;
    TerrainRenderer* m_Right = nullptr;
    TerrainRenderer* m_Bottom = nullptr;
    TerrainRenderer* m_Left = nullptr;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    dynamic_array<QuadTreeNode> m_Nodes;
    int32_t m_Levels = 0;
    Vector3f m_Position;
    bool m_CastShadows = false;
    Vector3f m_CameraPosition{0.0f, 0.0f, 0.0f};
    int32_t m_StopLevel = 0;
    float m_LODScale = 0.0f;
    float m_SplatDistanceSquared = 0.0f;
    int32_t m_Layer = 0;
    Camera* m_Camera = nullptr;
    Vantu::Material* m_BasemapMaterial = nullptr;
    int32_t m_SplatMaterialCount = 0;
    Vantu::Material* const* m_SplatMaterials = nullptr;
    int32_t m_ReflectionProbeUsage = 0;
    Transform* m_ProbeAnchor = nullptr;
    int32_t m_ProbeAnchorID = 0;
    Matrix4x4f m_Matrix;
    // The matrix's scale class, the probe anchor and the materials of the
    // render under way, the same for every patch renderer it makes.
    uint32_t m_TransformType = 0;
    PPtr<Transform> m_ProbeAnchorPPtr;
    PPtr<Vantu::Material> m_BasemapMaterialPPtr;
    PPtr<TerrainData> m_Asset;
    dynamic_array<TerrainPatchRenderer*> m_LivePatches;
    dynamic_array<VertexBuffer*> m_VertexBufferPool;
    // The pool's first live entry: buffers are taken from the front.
    size_t m_PoolFront = 0;
    struct PatchIndexBuffer
    {
        int32_t count = 0;
        IndexBuffer* buffer = nullptr;
    };
    PatchIndexBuffer m_IndexBuffers[16];
    ChannelInfo m_VertexLayout[kShaderChannelCount];
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint32_t m_VertexStride = kVertexStride;
    // Level offsets into the node vector, finest level first.
    int32_t m_LevelStart[Heightmap::kMaxLevels + 2] = {};
};

// The one-frame renderer of one patch with one material, taken from the
// process-wide "TerrainPatchRenderer" block pool and given back to it when
// the camera's list releases it.
class TerrainPatchRenderer : public IntermediateRenderer
{
public:
    static TerrainPatchRenderer* Create();
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void Release() override;

    TerrainRenderer* m_TerrainRenderer = nullptr;
    QuadTreeNode* m_Node = nullptr;
    // Its place in the terrain renderer's list of patch renderers still out.
    uint32_t m_LiveIndex = 0;
};

// Patch renderers handed out by the pool and not yet given back.
size_t GetTerrainPatchRendererLiveCount();
