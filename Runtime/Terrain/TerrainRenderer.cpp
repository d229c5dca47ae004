/*
 * Chooses which patches of one terrain's quad tree are drawn for a camera, and draws them.
 * BuildNodes lays out the tree, SelectLOD leaves one cut of drawn patches through it, and
 * EnforceNeighbourLevels evens out the detail between adjoining patches. Render compares each node
 * with its last rendered state and submits patch renderers, whose own Render fills the GPU buffers
 * at draw time. All linked terrains must be selected before the neighbour pass, which reads and
 * changes them, and Render comes last. Patch renderers point into the tree, so those links are cut
 * before it is rebuilt or destroyed.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRendererPool.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"

namespace
{
const uint32_t kPatchRendererPageSize = 6800;

// Patch renderers still out when the runtime shuts down keep the pool until
// the last of them comes back.
IntermediateRendererPool g_PatchRenderers = {"TerrainPatchRenderer",
                                             uint32_t(sizeof(TerrainPatchRenderer)),
                                             kPatchRendererPageSize,
                                             &kMemTerrain,
                                             nullptr,
                                             0,
                                             false};
// The detail renderers' patch entries: 64-byte blocks in 32 KB pages.
IntermediateRendererPool g_DetailPatchBlocks = {"TerrainDetailPatchPool", 64, 32768, &kMemTerrain, nullptr, 0, false};

void OpenPatchRendererPool()
{
    g_PatchRenderers.Open();
}

void ClosePatchRendererPool()
{
    g_PatchRenderers.Close();
    g_DetailPatchBlocks.Close();
}

RegisterRuntimeInitializeAndCleanup s_PatchRendererPoolCallbacks(OpenPatchRendererPool, ClosePatchRendererPool, 0);

// The directions (bits of an edge mask) in which a patch below the root
// borders a sibling: the other children of its split parent, which are
// drawn or split themselves, never not drawn.
inline int SiblingDirections(const QuadTreeNode& node)
{
    // An odd x is the right child of its parent, so its sibling lies to the left; an odd z has its
    // sibling below. Node (3, 2) thus has siblings on the left at (2, 2) and on top at (3, 3).
    return (node.x & 1 ? 1 << TerrainRenderer::kDirLeft : 1 << TerrainRenderer::kDirRight) |
           (node.z & 1 ? 1 << TerrainRenderer::kDirBottom : 1 << TerrainRenderer::kDirTop);
}

inline float SquaredDistanceToAABB(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The offset is how far the point lies beyond the box face on this axis. With centre 10,
        // extent 4 and a point at 17 it is 3 and adds 9; within the box's range it is negative and
        // adds nothing, so a point inside the box has distance 0.
        const float offset = std::fabs(p[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (offset > 0.0f)
            sum += offset * offset;
    }
    return sum;
}
}  // namespace

size_t GetTerrainPatchRendererLiveCount()
{
    return g_PatchRenderers.live;
}

void* TakeTerrainDetailPatchBlock()
{
    return g_DetailPatchBlocks.Take();
}

void GiveTerrainDetailPatchBlock(void* block)
{
    if (block != nullptr)
        g_DetailPatchBlocks.Give(block);
}

size_t GetTerrainDetailPatchBlockCount()
{
    return g_DetailPatchBlocks.live;
}

TerrainRenderer::TerrainRenderer(PPtr<TerrainData> asset, const Vector3f& position)
    : m_Nodes(kMemTerrain),
      m_Position(position),
      m_Asset(asset),
      m_LivePatches(kMemTerrain),
      m_VertexBufferPool(kMemTerrain)
{
    if (TerrainData* data = GetAsset())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetLevels();
    }
    // One interleaved stream of 32 bytes per vertex: position at 0, normal at 12, texture
    // coordinates at 24. Both texture coordinate channels read the same two floats.
    // PrepareNodeBuffers writes with these offsets, so the two must change together.
    m_VertexLayout[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    m_VertexLayout[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    m_VertexLayout[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    m_VertexLayout[kShaderChannelTexCoord1] = {0, 24, kChannelFormatFloat, 2};
    BuildNodes();
}

TerrainRenderer::~TerrainRenderer()
{
    // Submitted patches can outlive the terrain renderer, so their pointers back to it are cleared
    // first. Recycling the nodes next puts their vertex buffers into the pool, and one loop can
    // then delete them all.
    DetachLivePatches();
    for (QuadTreeNode& node : m_Nodes)
        Recycle(node);
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        // Entries before m_PoolFront have already been handed out again and may be in the pool a
        // second time, further back. Starting at the front index keeps a buffer from being deleted
        // twice.
        for (size_t i = m_PoolFront; i < m_VertexBufferPool.size(); ++i)
            device->DeleteVertexBuffer(m_VertexBufferPool[i]);
        for (PatchIndexBuffer& entry : m_IndexBuffers)
            if (entry.buffer != nullptr)
                device->DeleteIndexBuffer(entry.buffer);
    }
}

TerrainData* TerrainRenderer::GetAsset() const
{
    return m_Asset;
}

void TerrainRenderer::DetachLivePatches()
{
    // A patch without these links draws nothing, and its Release no longer calls back into this
    // renderer.
    for (TerrainPatchRenderer* patch : m_LivePatches)
    {
        patch->m_TerrainRenderer = nullptr;
        patch->m_Node = nullptr;
    }
    m_LivePatches.clear();
}

void TerrainRenderer::ForgetPatchRenderer(TerrainPatchRenderer& renderer)
{
    const uint32_t index = renderer.m_LiveIndex;
    // Only a patch that really sits at its recorded index is removed; a stale index leaves the
    // list alone.
    if (index >= m_LivePatches.size() || m_LivePatches[index] != &renderer)
        return;
    // The last patch fills the gap and learns its new index, so removal takes constant time but
    // does not keep the order. If the patch is itself the last one, it is written over itself and
    // then popped.
    TerrainPatchRenderer* last = m_LivePatches.back();
    m_LivePatches[index] = last;
    last->m_LiveIndex = index;
    m_LivePatches.pop_back();
}

void TerrainRenderer::BuildNodes()
{
    // Live patches hold raw pointers into m_Nodes, which is about to be cleared or resized.
    DetachLivePatches();
    TerrainData* data = GetAsset();
    if (data == nullptr || !data->GetHeightmap().IsValid())
    {
        // An emptied heightmap has no patches: nothing is selected or drawn.
        for (QuadTreeNode& node : m_Nodes)
            Recycle(node);
        m_Nodes.clear();
        return;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    size_t count = 0;
    for (int level = 0; level <= m_Levels; ++level)
    {
        // Level 0 is the finest and comes first, the single root last. With m_Levels 2 the levels
        // hold 16, 4 and 1 nodes and start at 0, 16 and 20; the extra entry after the root's holds
        // the total, 21.
        m_LevelStart[level] = int32_t(count);
        count += size_t(1) << (2 * (m_Levels - level));
    }
    m_LevelStart[m_Levels + 1] = int32_t(count);
    m_Nodes.ResizeFilled(count, QuadTreeNode());
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int side = 1 << (m_Levels - level);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                QuadTreeNode& node = NodeAt(x, z, level);
                node.x = x;
                node.z = z;
                node.level = level;
                node.error = heightmap.GetPrecomputedError(x, z, level);
                AABB bounds = heightmap.GetPatchBounds(x, z, level);
                // The heightmap gives bounds relative to the terrain, while the selection measures
                // from a camera position in the world. The node's localBounds stay unshifted,
                // because Submit passes them along with the translation matrix.
                bounds.m_Center += m_Position;
                node.worldBounds = bounds;
            }
    }
}

QuadTreeNode* TerrainRenderer::GetNode(int x, int z, int level)
{
    TerrainRenderer* holder;
    return GetNodeAndRenderer(x, z, level, holder);
}

// Follows the neighbour links when the coordinate lies one past an edge, and re-expresses it in
// the grid of the terrain it enters. On success holder is the renderer that owns the node, which
// callers need to reach the node's parent.
QuadTreeNode* TerrainRenderer::GetNodeAndRenderer(int x, int z, int level, TerrainRenderer*& holder)
{
    TerrainRenderer* r = this;
    // Each step moves into an adjacent terrain; a coordinate one past the
    // edge is all a neighbour lookup asks for, so a few steps suffice.
    for (int step = 0; step < 4 && r != nullptr; ++step)
    {
        holder = r;
        if (level < 0 || r->m_Levels < level || r->m_Nodes.empty())
            return nullptr;
        const int d = 1 << (r->m_Levels - level);
        if (x >= 0 && x < d && z >= 0 && z < d)
            return &r->NodeAt(x, z, level);
        if (x == -1 && r->m_Left != nullptr)
        {
            // Entering the left terrain lands in its last column. If that terrain has 3 levels and
            // level is 1, its side is 4 patches and x becomes 3; z is carried over unchanged.
            x = (1 << (r->m_Left->m_Levels - level)) - 1;
            r = r->m_Left;
        }
        else if (x == d && r->m_Right != nullptr)
        {
            x = 0;
            r = r->m_Right;
        }
        else if (z == d && r->m_Top != nullptr)
        {
            z = 0;
            r = r->m_Top;
        }
        else if (z == -1 && r->m_Bottom != nullptr)
        {
            z = (1 << (r->m_Bottom->m_Levels - level)) - 1;
            r = r->m_Bottom;
        }
        else
            return nullptr;
    }
    holder = r;
    return nullptr;
}

QuadTreeNode* TerrainRenderer::GetNeighbourNode(const QuadTreeNode& node, int direction)
{
    // The directions run left, right, top, bottom, with top towards larger z. The order has to
    // agree with the direction bits of the edge mask.
    static const int dx[4] = {-1, 1, 0, 0};
    static const int dz[4] = {0, 0, 1, -1};
    return GetNode(node.x + dx[direction], node.z + dz[direction], node.level);
}

QuadTreeNode* TerrainRenderer::GetChild(const QuadTreeNode& node, int child)
{
    if (node.level <= 0)
        return nullptr;
    // Bit 0 of the child number steps in x and bit 1 in z: child 3 of node (1, 2) is (3, 5) one
    // level down. GetParent undoes this by integer division, (3, 5) giving (1, 2) again.
    return &NodeAt(2 * node.x + (child & 1), 2 * node.z + (child >> 1), node.level - 1);
}

QuadTreeNode* TerrainRenderer::GetParent(const QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return nullptr;
    return &NodeAt(node.x / 2, node.z / 2, node.level + 1);
}

void TerrainRenderer::SelectLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance)
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (camera.GetGameObject() != nullptr)
        if (Transform* transform = camera.GetGameObject()->GetTransform())
            position = transform->GetPosition();
    SelectLOD(position, camera.GetFieldOfView(), camera.GetNear(), camera.GetPixelRect(false).height, maximumLOD,
              pixelError, basemapDistance);
    // Set last, because the overload called above clears m_Camera.
    m_Camera = &camera;
}

void TerrainRenderer::SelectLOD(const Vector3f& cameraPosition, float fieldOfView, float nearPlane, float pixelHeight,
                                int maximumLOD, float pixelError, float basemapDistance)
{
    // Selection stops splitting at this level, so a larger maximumLOD means coarser terrain. A
    // negative value counts as 0, the finest level, and a value above the root's level is lowered
    // to it, which draws the root alone.
    m_StopLevel = maximumLOD >= 0 ? (maximumLOD < m_Levels ? maximumLOD : m_Levels) : 0;
    const float t = std::tan(fieldOfView * 0.5f / 360.0f * 2.0f * 3.1415927f);
    const float n = nearPlane;
    const float denominator = std::fabs(n * t);
    // A near plane or field of view of 0 (and a pixel error of 0) leaves no
    // finite scale: everything splits down to the stop level.
    const float infinity = std::numeric_limits<float>::infinity();
    // The scale turns a patch's height error into the distance within which it must be split; a
    // positive near plane cancels out. With a 90 degree field of view, a height of 1000 pixels and
    // a pixel error of 5 the scale is 100, so a patch with error 0.5 splits when the camera is
    // nearer than about 50 units.
    float scale = denominator > 0.0f ? (n / denominator) / (2.0f * pixelError / pixelHeight) : infinity;
    // A pixel error and a pixel height that are both 0 divide to NaN, which is treated like the
    // other cases without a finite scale.
    if (std::isnan(scale))
        scale = infinity;
    m_LODScale = scale;
    m_CameraPosition = cameraPosition;
    m_SplatDistanceSquared = basemapDistance * basemapDistance;
    m_Camera = nullptr;
    if (!m_Nodes.empty())
        SelectNode(GetRoot());
}

void TerrainRenderer::ClearSubtree(QuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int child = 0; child < 4; ++child)
    {
        QuadTreeNode& c = NodeAt(2 * node.x + (child & 1), 2 * node.z + (child >> 1), node.level - 1);
        // Nothing below a node that is not drawn is drawn either, so the walk can end there. Only
        // state changes: previousState stays, and RenderNode finds by it which buffers to give
        // back.
        if (c.state != QuadTreeNode::kNotDrawn)
        {
            c.state = QuadTreeNode::kNotDrawn;
            ClearSubtree(c);
        }
    }
}

void TerrainRenderer::SetDrawn(QuadTreeNode& node)
{
    const float d2 = SquaredDistanceToAABB(m_CameraPosition, node.worldBounds);
    node.state = QuadTreeNode::kDrawn;
    // Near patches are drawn with the splat materials, the others with the basemap. The comparison
    // is strict, so a basemap distance of 0 makes no patch near, not even the one that contains
    // the camera.
    if (d2 < m_SplatDistanceSquared)
        node.flags |= QuadTreeNode::kFlagNear;
    else
        node.flags &= uint8_t(~QuadTreeNode::kFlagNear);
    ClearSubtree(node);
}

void TerrainRenderer::SelectNode(QuadTreeNode& node)
{
    const float d2 = SquaredDistanceToAABB(m_CameraPosition, node.worldBounds);
    const float limit = m_LODScale * node.error;
    // Squares are compared to avoid a root. An infinite scale times an error of 0 is NaN, for
    // which the comparison is false, so such a patch also splits down to the stop level.
    if (d2 > limit * limit || node.level == m_StopLevel)
    {
        // Below a patch that was not split everything is already not drawn:
        // every selection and neighbour pass leaves one cut through the tree.
        const bool wasSplit = node.state == QuadTreeNode::kSplit;
        node.state = QuadTreeNode::kDrawn;
        if (d2 < m_SplatDistanceSquared)
            node.flags |= QuadTreeNode::kFlagNear;
        else
            node.flags &= uint8_t(~QuadTreeNode::kFlagNear);
        if (wasSplit)
            ClearSubtree(node);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    PrefetchChildren(node);
    for (int child = 0; child < 4; ++child)
        SelectNode(NodeAt(2 * node.x + (child & 1), 2 * node.z + (child >> 1), node.level - 1));
}

// The node must lie above level 0, or the children asked for would be in a level that does not
// exist. The callers pass split nodes, which are never at level 0.
void TerrainRenderer::PrefetchChildren(const QuadTreeNode& node)
{
    // The four children are two pairs of neighbours in the level below; the
    // walks visit them one after the other.
    const QuadTreeNode* low = &NodeAt(2 * node.x, 2 * node.z, node.level - 1);
    const QuadTreeNode* high = &NodeAt(2 * node.x, 2 * node.z + 1, node.level - 1);
    __builtin_prefetch(low);
    __builtin_prefetch(low + 1);
    __builtin_prefetch(high);
    __builtin_prefetch(high + 1);
}

// The links are raw pointers, not owned, and go one way: the neighbours must be given theirs
// separately. A link must be replaced before the renderer it points to is destroyed.
void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
}

void TerrainRenderer::EnforceNeighbourLevels()
{
    if (!m_Nodes.empty())
        EnforceNode(GetRoot());
}

// Keeps adjoining drawn patches within one level of each other. If level 0 patch (3, 0) borders
// (4, 0) and neither that node nor its parent (2, 0) at level 1 is in the cut, a patch at least
// two levels coarser lies there. The parent is then made drawn, which splits the coarser patch.
void TerrainRenderer::EnforceNode(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kNotDrawn)
        return;
    if (node.state == QuadTreeNode::kSplit)
    {
        PrefetchChildren(node);
        for (int child = 0; child < 4; ++child)
            EnforceNode(NodeAt(2 * node.x + (child & 1), 2 * node.z + (child >> 1), node.level - 1));
        return;
    }
    static const int dx[4] = {-1, 1, 0, 0};
    static const int dz[4] = {0, 0, 1, -1};
    const int side = 1 << (m_Levels - node.level);
    const int siblings = node.level < m_Levels ? SiblingDirections(node) : 0;
    for (int direction = 0; direction < 4; ++direction)
    {
        if (siblings & (1 << direction))
            continue;
        const int x = node.x + dx[direction], z = node.z + dz[direction];
        TerrainRenderer* r = this;
        // Most neighbours lie inside this terrain: no walk into another.
        QuadTreeNode* nb = (x >= 0 && x < side && z >= 0 && z < side) ? &NodeAt(x, z, node.level)
                                                                      : GetNodeAndRenderer(x, z, node.level, r);
        // A neighbour that is drawn or split is fine enough already, and a root has no parent that
        // could be made drawn. The root test uses the levels of the terrain that holds the
        // neighbour, as they can differ from this one's.
        if (nb == nullptr || nb->state != QuadTreeNode::kNotDrawn || nb->level == r->m_Levels)
            continue;
        QuadTreeNode& parent = r->NodeAt(nb->x / 2, nb->z / 2, nb->level + 1);
        if (parent.state == QuadTreeNode::kNotDrawn)
            r->MakeDrawn(parent);
    }
}

void TerrainRenderer::MakeDrawn(QuadTreeNode& node)
{
    QuadTreeNode* parent = GetParent(node);
    if (parent == nullptr)
        return;
    // Climbs until an ancestor in the cut is found; on the way back each call splits one level, so
    // a gap of several levels closes step by step.
    if (parent->state == QuadTreeNode::kNotDrawn)
        MakeDrawn(*parent);
    // If the parent is split, the node is already drawn or split itself. If it is still not drawn,
    // no ancestor is drawn, as in a terrain that has not been selected, and there is nothing to
    // split.
    if (parent->state != QuadTreeNode::kDrawn)
        return;
    QuadTreeNode* children[4];
    for (int child = 0; child < 4; ++child)
    {
        children[child] = GetChild(*parent, child);
        SetDrawn(*children[child]);
    }
    // The parent is split before the children look at their neighbours, so
    // that none of them sees it as a drawn coarser patch.
    parent->state = QuadTreeNode::kSplit;
    // The new patches may now be too fine for their own neighbours, so the rule spreads outwards
    // from them, across terrain borders as well.
    for (QuadTreeNode* child : children)
        EnforceNode(*child);
}

int TerrainRenderer::CalculateEdgeMask(const QuadTreeNode& node)
{
    static const int dx[4] = {-1, 1, 0, 0};
    static const int dz[4] = {0, 0, 1, -1};
    const int side = 1 << (m_Levels - node.level);
    const int siblings = node.level < m_Levels ? SiblingDirections(node) : 0;
    int mask = siblings;
    for (int direction = 0; direction < 4; ++direction)
    {
        if (siblings & (1 << direction))
            continue;
        const int x = node.x + dx[direction], z = node.z + dz[direction];
        const QuadTreeNode* nb =
            (x >= 0 && x < side && z >= 0 && z < side) ? &NodeAt(x, z, node.level) : GetNode(x, z, node.level);
        // A set bit means the patch keeps its full edge: the neighbour is at the same level, is
        // split further, or does not exist. A clear bit means the area beyond the edge belongs to
        // a coarser patch, one level up once the neighbour pass has run.
        if (nb == nullptr || nb->state != QuadTreeNode::kNotDrawn)
            mask |= 1 << direction;
    }
    return mask;
}

void TerrainRenderer::Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage,
                             Transform* probeAnchor, Vantu::Material* const* splatMaterials, int splatMaterialCount,
                             Vantu::Material* basemapMaterial)
{
    m_Camera = camera;
    m_Layer = layer;
    m_CastShadows = castShadows;
    m_ReflectionProbeUsage = reflectionProbeUsage;
    m_ProbeAnchor = probeAnchor;
    // Only the array's address is kept, and Submit reads through it during the walk below, so the
    // caller's array must last until Render returns.
    m_SplatMaterials = splatMaterials;
    m_SplatMaterialCount = splatMaterialCount;
    m_BasemapMaterial = basemapMaterial;
    m_ProbeAnchorID = PPtr<Transform>(probeAnchor).GetInstanceID();
    m_ProbeAnchorPPtr = PPtr<Transform>(m_ProbeAnchorID);
    m_BasemapMaterialPPtr = PPtr<Vantu::Material>(basemapMaterial);
    // Terrains are only translated; one matrix and its classification serve all patches.
    m_Matrix.SetTranslate(m_Position);
    m_TransformType = IntermediateRenderer::ClassifyTransform(m_Matrix);
    if (!m_Nodes.empty())
        RenderNode(GetRoot());
}

void TerrainRenderer::Recycle(QuadTreeNode& node)
{
    // The vertex buffer is kept for another patch instead of being deleted. The index buffer is
    // shared through m_IndexBuffers, so the node merely drops its pointer.
    if (node.vertexBuffer != nullptr)
        m_VertexBufferPool.push_back(node.vertexBuffer);
    node.indexBuffer = nullptr;
    node.vertexBuffer = nullptr;
    node.vertexStride = 0;
    node.flags &= uint8_t(~(QuadTreeNode::kFlagRebuildVertices | QuadTreeNode::kFlagRefetchIndices));
}

void TerrainRenderer::RenderNode(QuadTreeNode& node)
{
    // The new selection is compared with what the last Render left behind, so buffers change hands
    // only where the cut has moved.
    const int s = node.state, p = node.previousState;
    if (s == QuadTreeNode::kDrawn)
    {
        // A patch that was not drawn last time needs fresh vertices. One with an infinite error
        // gets them on every render.
        const bool refresh = p != QuadTreeNode::kDrawn || node.error == std::numeric_limits<float>::infinity();
        const int mask = CalculateEdgeMask(node);
        if (refresh)
        {
            if (TerrainData* data = GetAsset())
                node.localBounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
            node.flags |= QuadTreeNode::kFlagRebuildVertices;
        }
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kFlagRefetchIndices;
        }
        Submit(node);
        // The finer patches that covered this area last time are not visited by this walk any
        // more, so their buffers are given back here.
        if (p == QuadTreeNode::kSplit)
            for (int child = 0; child < 4; ++child)
                ReleaseSubtree(*GetChild(node, child));
    }
    else if (s == QuadTreeNode::kSplit)
    {
        if (p == QuadTreeNode::kDrawn)
            Recycle(node);
        PrefetchChildren(node);
        for (int child = 0; child < 4; ++child)
            RenderNode(*GetChild(node, child));
    }
    else
    {
        if (p == QuadTreeNode::kDrawn)
            Recycle(node);
        else if (p == QuadTreeNode::kSplit)
            for (int child = 0; child < 4; ++child)
                ReleaseSubtree(*GetChild(node, child));
    }
    node.previousState = s;
}

void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    // Goes by previousState, because the selection has already cleared state below this node.
    // Resetting it afterwards makes the patch count as new, with fresh vertices, when it is next
    // drawn.
    if (node.previousState == QuadTreeNode::kSplit)
    {
        for (int child = 0; child < 4; ++child)
            ReleaseSubtree(*GetChild(node, child));
    }
    else if (node.previousState == QuadTreeNode::kDrawn)
        Recycle(node);
    node.previousState = QuadTreeNode::kNotDrawn;
}

void TerrainRenderer::Submit(QuadTreeNode& node)
{
    const bool near = (node.flags & QuadTreeNode::kFlagNear) != 0;
    // A near patch is submitted once per splat material, all of these renderers sharing the node
    // and its buffers; a far one is submitted once with the basemap.
    const int count = near ? m_SplatMaterialCount : 1;
    for (int i = 0; i < count; ++i)
    {
        TerrainPatchRenderer* renderer = TerrainPatchRenderer::Create();
        if (renderer == nullptr)
            return;
        renderer->Initialize(m_Matrix, m_TransformType, node.localBounds,
                             near ? PPtr<Vantu::Material>(m_SplatMaterials[i]) : m_BasemapMaterialPPtr, m_Layer,
                             m_CastShadows ? 2 : 0, true);
        renderer->m_TerrainRenderer = this;
        renderer->m_Node = &node;
        // The patch remembers its place in the list, so that ForgetPatchRenderer can remove it
        // without a search.
        renderer->m_LiveIndex = uint32_t(m_LivePatches.size());
        m_LivePatches.push_back(renderer);
        renderer->SetReflectionProbeUsage(m_ReflectionProbeUsage);
        renderer->SetProbeAnchor(m_ProbeAnchorPPtr);
        renderer->SetLightmapIndex(m_LightmapIndex, kLightmapBaked);
        renderer->SetLightmapIndex(m_DynamicLightmapIndex, kLightmapDynamic);
        renderer->SetLightmapScaleOffset(m_LightmapScaleOffset, kLightmapBaked);
        renderer->SetLightmapScaleOffset(m_DynamicLightmapScaleOffset, kLightmapDynamic);
        AddIntermediateRenderer(renderer, m_Camera);
    }
}

void TerrainRenderer::PrepareNodeBuffers(QuadTreeNode& node)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Runs when a patch is drawn, so one that is submitted but never drawn costs no upload. With
    // three splat materials the first draw fills the buffer and clears the flag, and the other two
    // reuse it.
    if (node.vertexBuffer == nullptr || (node.flags & QuadTreeNode::kFlagRebuildVertices) != 0)
    {
        // The old buffer joins the back of the queue and the next one is taken from the front.
        // While others are waiting, the patch does not overwrite the buffer it has just drawn
        // from.
        if (node.vertexBuffer != nullptr)
            m_VertexBufferPool.push_back(node.vertexBuffer);
        VertexBuffer* buffer = nullptr;
        if (m_PoolFront < m_VertexBufferPool.size())
        {
            buffer = m_VertexBufferPool[m_PoolFront++];
            if (m_PoolFront == m_VertexBufferPool.size())
            {
                m_VertexBufferPool.clear();
                m_PoolFront = 0;
            }
            else if (m_PoolFront >= 64 && m_PoolFront * 2 >= m_VertexBufferPool.size())
            {
                // Taken entries are dropped only in bulk, once there are at least 64 and they make
                // up half the queue: with 64 of 100 taken, the remaining 36 move down. This keeps
                // the average cost of taking a buffer small.
                m_VertexBufferPool.erase(m_VertexBufferPool.begin(), m_VertexBufferPool.begin() + m_PoolFront);
                m_PoolFront = 0;
            }
        }
        else
            buffer = device->CreateVertexBuffer();
        float vertices[kPatchVertexCount * 8];
        if (TerrainData* data = GetAsset())
        {
            uint8_t* base = reinterpret_cast<uint8_t*>(vertices);
            // Position, normal and texture coordinates are written interleaved, at the offsets of
            // m_VertexLayout. The renderer passes itself as the neighbour links, which give access
            // to the adjoining heightmaps.
            data->GetHeightmap().FillPatchVertices({base, kVertexStride}, {base + 12, kVertexStride},
                                                   {base + 24, kVertexStride}, node.x, node.z, node.level, this);
        }
        if (buffer != nullptr)
            device->UpdateVertexBuffer(buffer, 1, 0, sizeof(vertices), vertices, 0);
        // If no buffer could be created this stays null: the patch is skipped for this draw, and
        // the next draw tries again.
        node.vertexBuffer = buffer;
        node.vertexStride = m_VertexStride;
        node.firstVertex = 0;
        node.vertexCount = kPatchVertexCount;
        node.flags &= uint8_t(~QuadTreeNode::kFlagRebuildVertices);
    }
    if (node.indexBuffer == nullptr || (node.flags & QuadTreeNode::kFlagRefetchIndices) != 0)
    {
        uint32_t count = 0;
        node.indexBuffer = GetPatchIndexBuffer(node.edgeMask, count);
        node.firstIndex = 0;
        node.baseVertex = 0;
        node.indexCount = count;
        node.flags &= uint8_t(~QuadTreeNode::kFlagRefetchIndices);
    }
}

IndexBuffer* TerrainRenderer::GetPatchIndexBuffer(int mask, uint32_t& indexCount)
{
    // There is one index buffer for each of the 16 edge masks, built on first use and shared by
    // all patches of this terrain with that mask.
    PatchIndexBuffer& entry = m_IndexBuffers[mask & 15];
    if (entry.buffer == nullptr)
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
        {
            indexCount = 0;
            return nullptr;
        }
        uint32_t count = 0;
        bool isStrip = false;
        const uint16_t* indices = TerrainIndexGenerator::GetPatchIndices(mask, count, isStrip);
        // Patches are drawn as a triangle list, so indices that come as a strip are expanded
        // first. The stored count is that of the expanded list.
        dynamic_array<uint16_t> list(kMemTempAlloc);
        if (isStrip)
            AppendStripAsTriangles(indices, count, list);
        else
            list.assign(indices, indices + count);
        entry.buffer = device->CreateIndexBuffer();
        if (entry.buffer != nullptr)
            device->UpdateIndexBuffer(entry.buffer, 0, 0, list.size() * sizeof(uint16_t), list.data(), 0);
        entry.count = int32_t(list.size());
    }
    indexCount = uint32_t(entry.count);
    return entry.buffer;
}

MeshVertexFormat* TerrainRenderer::GetVertexFormat()
{
    if (m_VertexFormat == nullptr)
        m_VertexFormat = GetMeshVertexFormatCache().GetOrCreate(m_VertexLayout);
    return m_VertexFormat;
}

void TerrainRenderer::ReloadPrecomputedError()
{
    TerrainData* data = GetAsset();
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = data->GetHeightmap().GetPrecomputedError(node.x, node.z, node.level);
        // The buffers stay with their nodes; the flag has them refilled from the heightmap at the
        // next draw.
        node.flags |= QuadTreeNode::kFlagRebuildVertices;
    }
}

void TerrainRenderer::ReleaseAll()
{
    // A node keeps its buffer until its next render even when a selection
    // already moved it out of state 2: give back every buffer a node holds.
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.state == QuadTreeNode::kDrawn || node.vertexBuffer != nullptr)
            Recycle(node);
        node.state = QuadTreeNode::kNotDrawn;
    }
}

void TerrainRenderer::ReloadAll()
{
    // The nodes must hand back their vertex buffers before BuildNodes replaces the tree, and
    // BuildNodes needs the new m_Levels to size it.
    ReleaseAll();
    if (TerrainData* data = GetAsset())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetLevels();
    }
    BuildNodes();
}

void TerrainRenderer::UnloadFromDevice()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        Recycle(node);
        // Set after Recycle, which clears both flags. The selection itself is kept, so patches in
        // view get new buffers when they are next drawn.
        node.flags |= QuadTreeNode::kFlagRebuildVertices | QuadTreeNode::kFlagRefetchIndices;
    }
    GfxDevice* device = GetGfxDevice();
    for (size_t i = m_PoolFront; i < m_VertexBufferPool.size(); ++i)
        if (device != nullptr)
            device->DeleteVertexBuffer(m_VertexBufferPool[i]);
    m_VertexBufferPool.clear();
    m_PoolFront = 0;
    for (PatchIndexBuffer& entry : m_IndexBuffers)
    {
        if (entry.buffer != nullptr && device != nullptr)
            device->DeleteIndexBuffer(entry.buffer);
        // Emptying the entry makes GetPatchIndexBuffer build it again on demand.
        entry = PatchIndexBuffer();
    }
    m_VertexFormat = nullptr;
}

const TerrainNeighbourLinks* TerrainRenderer::GetNeighbour(Side side) const
{
    const TerrainRenderer* r = side == kLeft ? m_Left : side == kRight ? m_Right : side == kTop ? m_Top : m_Bottom;
    // A linked terrain without its asset counts as no neighbour, so a link returned here has a
    // heightmap to offer.
    return r != nullptr && r->GetAsset() != nullptr ? r : nullptr;
}

const Heightmap* TerrainRenderer::GetNeighbourHeightmap() const
{
    TerrainData* data = GetAsset();
    return data != nullptr ? &data->GetHeightmap() : nullptr;
}

TerrainPatchRenderer* TerrainPatchRenderer::Create()
{
    void* block = g_PatchRenderers.Take();
    // Default-initialised: every member has its initialiser, and the value
    // form would clear the whole block before running them, per patch and frame.
    return block != nullptr ? new (block) TerrainPatchRenderer : nullptr;
}

void TerrainPatchRenderer::Release()
{
    // The patch leaves the live list while its index can still be read, then it is destroyed, and
    // last its block returns to the pool. It must not be touched after this call.
    if (m_TerrainRenderer != nullptr)
        m_TerrainRenderer->ForgetPatchRenderer(*this);
    this->~TerrainPatchRenderer();
    g_PatchRenderers.Give(this);
}

void TerrainPatchRenderer::Render(int, const ChannelAssigns& channels)
{
    // The links are null if the terrain was destroyed or rebuilt after this patch was submitted.
    if (m_TerrainRenderer == nullptr || m_Node == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    QuadTreeNode& node = *m_Node;
    m_TerrainRenderer->PrepareNodeBuffers(node);
    if (node.vertexBuffer == nullptr || node.indexBuffer == nullptr || node.indexCount == 0)
        return;
    MeshVertexFormat* format = m_TerrainRenderer->GetVertexFormat();
    if (format == nullptr)
        return;
    VertexDeclaration* declaration = format->GetVertexDeclaration(channels.channelMask, nullptr);
    MeshBuffers buffers;
    buffers.streams[0].buffer = node.vertexBuffer;
    buffers.streams[0].stride = node.vertexStride;
    buffers.streamCount = 1;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    // The device takes a byte offset, and indices are 16 bits wide: first index 6 would start at
    // byte 12.
    range.firstIndexByte = node.firstIndex * uint32_t(sizeof(uint16_t));
    range.indexCount = node.indexCount;
    range.baseVertex = node.baseVertex;
    range.firstVertex = node.firstVertex;
    range.vertexCount = node.vertexCount;
    // Takes both the channels the shader asks for and those a patch supplies, so that defaults can
    // stand in for the difference.
    MeshBuffers::AddDefaultStreamsForRange(buffers, range, channels.channelMask, TerrainRenderer::kChannelMask);
    device->DrawBuffers(node.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, declaration, channels);
}
