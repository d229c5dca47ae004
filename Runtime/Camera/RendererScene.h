#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"

class CullResults;
class IntermediateRenderers;
struct CullingOutput;
namespace OcclusionKit
{
struct DataSet;
}
struct RendererList;

// One renderer's entry in the culling scene. Plain data; owns nothing.
struct SceneNode
{
    // Null for a static placeholder and for a node whose renderer left or
    // was destroyed while culling ran.
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t lodDataSet = 0;
    uint16_t lodGroup = 0;
    uint32_t lodMask = 0;
    bool needsWillRender = false;
    bool boundsQueued = false;
    bool pendingRemoval = false;
};

// Bits of a node's visibility byte.
enum SceneVisibilityBits
{
    kVisibleThisFrame = 1,
    kVisibleLastFrame = 2,
    kBecameVisibleSent = 4,
};

// The one engine-wide list of everything a camera can cull. Cameras read the
// node and bounds arrays directly; renderers add, remove and refresh their
// nodes. Nodes [0, static count) stand for the occlusion data's objects, in
// its order, so that occlusion query results are node indices. While a cull
// or a notification pass runs, additions are refused and removals wait for
// ApplyPendingRemovals. Main thread only.
class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Returns -1 and adds nothing while culling runs.
    SceneHandle AddRenderer(BaseRenderer& renderer);
    SceneHandle AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // The removed node's renderer; null for an invalid handle.
    BaseRenderer* RemoveNode(SceneHandle handle);
    // For a renderer going away for good: also while culling runs, its node
    // stops naming it at once, so the rest of the cull never reads it.
    void RemoveDestroyedRenderer(SceneHandle handle);
    void ApplyPendingRemovals();
    // Grows whenever a destroyed renderer's node is nulled while culling
    // runs: a cull that saw it unchanged need not look for such nodes.
    uint32_t GetNulledRendererCount() const { return m_NulledRendererCount; }
    void SetCullLock(bool locked);
    bool IsCullLocked() const { return m_CullLockCount > 0; }
    // A cull of the scene's lists, from its start until its results go: its
    // shadow caster jobs read the nodes and bounds until the results are
    // synced, and its index lists name nodes until the render is done. Any
    // change to the arrays waits for those jobs first, and the cull lock is
    // held meanwhile, so the indices stay valid; the removals waiting for
    // the lock are applied when the last reader leaves.
    void AddCullReader(CullResults& results);
    void RemoveCullReader(CullResults& results);

    void UpdateDirtyBounds();
    // A renderer whose bounds changed asks for a refresh before the next
    // cull; the renderer makes the new box, and the placement the scene kept
    // for the node is forgotten until then.
    void QueueBoundsUpdate(SceneHandle handle);
    // A renderer whose transform moved asks for a refresh before the next
    // cull. A node whose placement the scene keeps gets its box from that
    // transform's matrix and local box: the update reads arrays and the
    // transforms, not each renderer's object, game object and component
    // list.
    void QueueTransformUpdate(SceneHandle handle)
    {
        if (handle < 0 || size_t(handle) >= m_Nodes.size() || m_Nodes[handle].boundsQueued)
            return;
        m_Nodes[handle].boundsQueued = true;
        m_DirtyBounds.push_back(handle);
    }
    // Keeps the renderer's placement (BaseRenderer::GetPlacement).
    void KeepPlacement(SceneHandle handle, const BaseRenderer& renderer);
    // The renderer's local box or the transform placing it may have changed
    // unnoticed: its next refresh asks the renderer again.
    void ForgetPlacement(SceneHandle handle);
    // The transform whose matrix places the node, or null.
    const Transform* GetPlacingTransform(SceneHandle handle) const;
    void NotifyVisible(const CullingOutput& output);
    // The static and dynamic lists a camera culls.
    void GetRendererLists(RendererList& staticList, RendererList& dynamicList) const;
    void EndOfFrameVisibility();
    // The one-frame draw requests bound to no camera, culled as their own
    // list; released once every camera has rendered.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void GetIntermediateRendererList(RendererList& list) const;
    void ClearIntermediateRenderers();

    void SetStaticDataDirty();
    void RebuildIfNeeded();
    // Forwards to the occlusion module with the loaded data and the portal
    // states; nothing without either.
    void SetPortalState(int portalIndex, bool open);
    // The scene settings' data set the static nodes were built for, or null.
    const OcclusionKit::DataSet* GetOcclusionData() const { return m_OcclusionData; }
    const uint8_t* GetPortalStates() const { return m_GateStates; }

    size_t GetNodeCount() const { return m_Nodes.size(); }
    int GetStaticCount() const { return m_StaticCount; }
    int GetDynamicCount() const { return int(m_Nodes.size()) - m_StaticCount; }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode* GetWritableNodes() { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    AABB* GetWritableBounds() { return m_Bounds.data(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticCount; }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

private:
    void CleanupStaticObjects();
    void RebuildStaticObjects();
    void DropQueuedRemoval(SceneHandle handle);
    void SyncCullReaders();

    IntermediateRenderers* m_IntermediateRenderers;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    // Per node, beside the nodes in their order: what places it (no
    // transform: the renderer refreshes the node itself).
    dynamic_array<RendererPlacement> m_Placements;
    dynamic_array<int32_t> m_DirtyBounds;
    dynamic_array<CullResults*> m_CullReaders;
    uint8_t* m_GateStates;
    const OcclusionKit::DataSet* m_OcclusionData;
    int32_t m_StaticCount;
    int32_t m_CullLockCount;
    uint32_t m_NulledRendererCount;
    bool m_NeedsStaticRebuild;
};

namespace RendererSceneDetail
{
extern RendererScene* g_Scene;
RendererScene& CreateScene();
}  // namespace RendererSceneDetail

// Programs that never run the init callbacks (tools, some tests) still get
// the one scene. Inline: every moved renderer asks for it.
inline RendererScene& GetRendererScene()
{
    return RendererSceneDetail::g_Scene != nullptr ? *RendererSceneDetail::g_Scene : RendererSceneDetail::CreateScene();
}
