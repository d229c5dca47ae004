#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{

// Marks what a cull of the scene's own lists saw; a cull of other lists (a
// shadow caster pass of another scene, a test's own) names none of its nodes.
void NotifyVisibleAfterCulling(const IndexList* indexLists, const RendererList* rendererLists)
{
    if (RendererSceneDetail::g_Scene == nullptr)
        return;
    RendererList staticList, dynamicList;
    RendererSceneDetail::g_Scene->GetRendererLists(staticList, dynamicList);
    if (rendererLists[kStaticRenderers].nodes != staticList.nodes ||
        rendererLists[kDynamicRenderers].nodes != dynamicList.nodes)
        return;
    CullingOutput output;
    for (int k = 0; k < kRendererListCount; ++k)
        output.visible[k] = indexLists[k];
    RendererSceneDetail::g_Scene->NotifyVisible(output);
}

void CreateRendererScene()
{
    if (RendererSceneDetail::g_Scene != nullptr)
        return;
    RendererSceneDetail::g_Scene = VANTU_NEW(RendererScene, kMemRenderer);
    RegisterAfterCullingCallback(&NotifyVisibleAfterCulling);
}

void DestroyRendererScene()
{
    UnregisterAfterCullingCallback(&NotifyVisibleAfterCulling);
    if (RendererSceneDetail::g_Scene != nullptr)
        VANTU_DELETE(RendererSceneDetail::g_Scene, kMemRenderer);
    RendererSceneDetail::g_Scene = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RendererSceneCallbacks(CreateRendererScene, DestroyRendererScene);
}  // namespace

RendererScene* RendererSceneDetail::g_Scene = nullptr;

RendererScene& RendererSceneDetail::CreateScene()
{
    CreateRendererScene();
    return *g_Scene;
}

RendererScene::RendererScene()
    : m_IntermediateRenderers(VANTU_NEW(IntermediateRenderers, kMemRenderer)),
      m_PendingRemovals(kMemDynamicArray),
      m_Nodes(kMemDynamicArray),
      m_Bounds(kMemDynamicArray),
      m_Visibility(kMemDynamicArray),
      m_Placements(kMemDynamicArray),
      m_DirtyBounds(kMemDynamicArray),
      m_CullReaders(kMemDynamicArray),
      m_GateStates(nullptr),
      m_OcclusionData(nullptr),
      m_StaticCount(0),
      m_CullLockCount(0),
      m_NulledRendererCount(0),
      m_NeedsStaticRebuild(false)
{
}

RendererScene::~RendererScene()
{
    VANTU_DELETE(m_IntermediateRenderers, kMemRenderer);
    CleanupStaticObjects();
    // Renderers outliving the scene must not keep handles into it.
    for (SceneNode& node : m_Nodes)
        if (node.renderer != nullptr)
            node.renderer->SetSceneHandle(kInvalidSceneHandle);
}

SceneHandle RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (m_CullLockCount > 0)
        return kInvalidSceneHandle;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    const SceneHandle handle = AddNode(&renderer, uint32_t(renderer.GetLayer()), bounds);
    KeepPlacement(handle, renderer);
    return handle;
}

SceneHandle RendererScene::AddNode(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    // Growing may move the arrays the jobs read.
    SyncCullReaders();
    const SceneHandle handle = SceneHandle(m_Nodes.size());
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    m_Placements.push_back(RendererPlacement());
    return handle;
}

BaseRenderer* RendererScene::RemoveNode(SceneHandle handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    // The jobs read the flags and the renderer this writes, and a destroyed
    // renderer's node is nulled right after: they finish with what they saw.
    SyncCullReaders();
    BaseRenderer* removed = m_Nodes[handle].renderer;
    if (m_CullLockCount > 0)
    {
        if (!m_Nodes[handle].pendingRemoval)
            m_PendingRemovals.push_back(handle);
        m_Nodes[handle].pendingRemoval = true;
        return removed;
    }
    // A node removed at once drops any removal it had queued: its slot may
    // be refilled below, and the queue must not name the newcomer.
    if (m_Nodes[handle].pendingRemoval)
        DropQueuedRemoval(handle);
    if (handle < m_StaticCount)
    {
        // The slot keeps the occlusion object's index mapping intact.
        m_Visibility[handle] = 0;
        m_Placements[handle] = RendererPlacement();
        m_Nodes[handle].renderer = nullptr;
        m_Nodes[handle].boundsQueued = false;
        m_Nodes[handle].pendingRemoval = false;
        return removed;
    }
    const SceneHandle last = SceneHandle(m_Nodes.size()) - 1;
    if (handle != last)
    {
        // The last node moves even when it no longer names a renderer:
        // shortening without the move would drop it and leave the removed
        // renderer's node behind.
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last] != 0 ? kVisibleThisFrame : 0;
        m_Placements[handle] = m_Placements[last];
        if (m_Nodes[handle].boundsQueued)
            m_DirtyBounds.push_back(handle);
        // A queued removal follows its node to the new slot.
        if (m_Nodes[handle].pendingRemoval)
            std::replace(m_PendingRemovals.begin(), m_PendingRemovals.end(), int32_t(last), int32_t(handle));
        if (m_Nodes[handle].renderer != nullptr)
            m_Nodes[handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    m_Placements.pop_back();
    return removed;
}

void RendererScene::RemoveDestroyedRenderer(SceneHandle handle)
{
    RemoveNode(handle);
    if (m_CullLockCount > 0 && handle >= 0 && size_t(handle) < m_Nodes.size())
    {
        m_Nodes[handle].renderer = nullptr;
        m_Placements[handle] = RendererPlacement();
        ++m_NulledRendererCount;
    }
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // Highest first: the swap removal only moves nodes from above the one
    // removed, so every lower pending handle stays valid.
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
    {
        const SceneHandle handle = m_PendingRemovals[i];
        if (size_t(handle) >= m_Nodes.size() || !m_Nodes[handle].pendingRemoval)
            continue;
        m_Nodes[handle].pendingRemoval = false;
        RemoveNode(handle);
    }
    m_PendingRemovals.ClearAndFree();
}

void RendererScene::DropQueuedRemoval(SceneHandle handle)
{
    m_Nodes[handle].pendingRemoval = false;
    m_PendingRemovals.erase(std::remove(m_PendingRemovals.begin(), m_PendingRemovals.end(), int32_t(handle)),
                            m_PendingRemovals.end());
}

void RendererScene::AddCullReader(CullResults& results)
{
    m_CullReaders.push_back(&results);
    SetCullLock(true);
}

void RendererScene::RemoveCullReader(CullResults& results)
{
    auto found = std::find(m_CullReaders.begin(), m_CullReaders.end(), &results);
    if (found == m_CullReaders.end())
        return;
    m_CullReaders.erase(found);
    SetCullLock(false);
    if (m_CullLockCount == 0)
        ApplyPendingRemovals();
}

void RendererScene::SyncCullReaders()
{
    for (CullResults* results : m_CullReaders)
        results->SyncAll();
}

void RendererScene::SetCullLock(bool locked)
{
    m_CullLockCount += locked ? 1 : -1;
    VANTU_ASSERT(m_CullLockCount >= 0);
}

void RendererScene::QueueBoundsUpdate(SceneHandle handle)
{
    ForgetPlacement(handle);
    QueueTransformUpdate(handle);
}

void RendererScene::KeepPlacement(SceneHandle handle, const BaseRenderer& renderer)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
        return;
    RendererPlacement placement = renderer.GetPlacement();
    if (placement.localAABB == nullptr)
        placement.transform = nullptr;
    m_Placements[handle] = placement;
}

void RendererScene::ForgetPlacement(SceneHandle handle)
{
    if (handle >= 0 && size_t(handle) < m_Nodes.size())
        m_Placements[handle] = RendererPlacement();
}

const Transform* RendererScene::GetPlacingTransform(SceneHandle handle) const
{
    return handle >= 0 && size_t(handle) < m_Nodes.size() ? m_Placements[handle].transform : nullptr;
}

void RendererScene::UpdateDirtyBounds()
{
    // How many entries ahead the walk asks for a transform's matrix lines:
    // the one miss a placed node's refresh still waits on.
    const size_t kTransformsAhead = 8;
    if (!m_DirtyBounds.empty())
        SyncCullReaders();
    const size_t count = m_Nodes.size();
    // Latest first: the renderers and transforms marked last are the ones
    // still in the cache, and the walk ends on the first marked, where the
    // next frame's marking starts. Each node's refresh stands alone, so the
    // order changes no result. By index: a kind refreshing itself below may
    // queue others, which can move the list.
    for (size_t d = m_DirtyBounds.size(); d-- > 0;)
    {
        if (d >= kTransformsAhead)
        {
            const int32_t ahead = m_DirtyBounds[d - kTransformsAhead];
            if (ahead >= 0 && size_t(ahead) < count && m_Placements[ahead].transform != nullptr)
                m_Placements[ahead].transform->PrefetchCachedLocalToWorldMatrix();
        }
        const int32_t handle = m_DirtyBounds[d];
        if (handle < 0 || size_t(handle) >= count)
            continue;
        SceneNode& node = m_Nodes[handle];
        if (!node.boundsQueued)
            continue;
        BaseRenderer* renderer = node.renderer;
        // The same box the renderer's own refresh makes, without asking it.
        const RendererPlacement& placement = m_Placements[handle];
        if (renderer != nullptr && placement.transform != nullptr)
        {
            const Transform& transform = *placement.transform;
            if (const Matrix4x4f* cached = transform.GetCachedLocalToWorldMatrix())
                renderer->PlaceBy(*cached, transform.GetCachedScaleKind(), *placement.localAABB, m_Bounds[handle]);
            else
            {
                Matrix4x4f matrix;
                const int kind = transform.GetLocalToWorldMatrixAndKind(matrix);
                renderer->PlaceBy(matrix, kind, *placement.localAABB, m_Bounds[handle]);
            }
        }
        else if (renderer != nullptr)
        {
            // Still queued while the kind refreshes: one that marks itself
            // again meanwhile is not queued twice.
            renderer->GetWorldAABB(m_Bounds[handle]);
            KeepPlacement(handle, *renderer);
        }
        m_Nodes[handle].boundsQueued = false;
    }
    m_DirtyBounds.clear();
}

void RendererScene::NotifyVisible(const CullingOutput& output)
{
    const size_t count = m_Nodes.size();
    const IndexList& staticList = output.visible[kStaticRenderers];
    for (int32_t i = 0; i < staticList.size; ++i)
        if (size_t(staticList.indices[i]) < count)
            m_Visibility[staticList.indices[i]] |= kVisibleThisFrame;
    const IndexList& dynamicList = output.visible[kDynamicRenderers];
    for (int32_t i = 0; i < dynamicList.size; ++i)
    {
        const size_t index = size_t(dynamicList.indices[i]) + size_t(m_StaticCount);
        if (index < count)
            m_Visibility[index] |= kVisibleThisFrame;
    }

    // The handlers may disable or destroy renderers: the lock defers that,
    // and a destroyed renderer's node is nulled, so each node is re-read.
    SetCullLock(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != kVisibleThisFrame)
            continue;
        if (m_Nodes[i].renderer != nullptr && !m_Nodes[i].pendingRemoval)
            m_Nodes[i].renderer->RendererBecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    SetCullLock(false);
}

void RendererScene::GetRendererLists(RendererList& staticList, RendererList& dynamicList) const
{
    staticList.nodes = m_Nodes.data();
    staticList.bounds = m_Bounds.data();
    staticList.count = uint64_t(m_StaticCount);
    dynamicList.nodes = m_Nodes.data() + m_StaticCount;
    dynamicList.bounds = m_Bounds.data() + m_StaticCount;
    dynamicList.count = uint64_t(m_Nodes.size()) - uint64_t(m_StaticCount);
}

void RendererScene::GetIntermediateRendererList(RendererList& list) const
{
    list.nodes = m_IntermediateRenderers->GetSceneNodes();
    list.bounds = m_IntermediateRenderers->GetBoundingBoxes();
    list.count = m_IntermediateRenderers->GetCount();
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}

void RendererScene::EndOfFrameVisibility()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
        // The handler may have removed nodes.
        if (i < m_Visibility.size())
            m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
}

void RendererScene::SetStaticDataDirty()
{
    CleanupStaticObjects();
    m_NeedsStaticRebuild = true;
}

void RendererScene::RebuildIfNeeded()
{
    if (!m_NeedsStaticRebuild)
        return;
    m_NeedsStaticRebuild = false;
    RebuildStaticObjects();
}

void RendererScene::SetPortalState(int portalIndex, bool open)
{
    IOcclusion* occlusion = GetOcclusionInterface();
    if (occlusion == nullptr || m_OcclusionData == nullptr || m_GateStates == nullptr)
        return;
    occlusion->SetPortalState(m_OcclusionData, m_GateStates, portalIndex, open);
}

void RendererScene::CleanupStaticObjects()
{
    m_OcclusionData = nullptr;
    m_StaticCount = 0;
    FreePortalStates(m_GateStates);
    m_GateStates = nullptr;
    for (SceneNode& node : m_Nodes)
        node.staticIndex = -1;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].renderer == nullptr)
            RemoveNode(SceneHandle(i));
        else
            ++i;
    }
}

namespace
{
// The live renderer a stored reference names, without loading it.
BaseRenderer* FindLiveRenderer(const RendererReference& reference)
{
    Object* object = Object::IDToPointer(reference.GetInstanceID());
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Renderer)))
        return nullptr;
    return dynamic_cast<BaseRenderer*>(object);
}
}  // namespace

void RendererScene::RebuildStaticObjects()
{
    UpdateDirtyBounds();
    CleanupStaticObjects();
    IOcclusion* occlusion = GetOcclusionInterface();
    SceneSettings* settings = GetSceneSettings();
    if (occlusion == nullptr || settings == nullptr || settings->GetOcclusionData() == nullptr)
        return;
    const OcclusionKit::DataSet* data = settings->GetOcclusionData();
    const dynamic_array<RendererReference>& objects = settings->GetPVSObjectsArray();
    const int count = occlusion->GetStaticObjectCount(data);
    for (int i = 0; i < count; ++i)
    {
        const int user = occlusion->GetStaticObjectUserIndex(data, i);
        BaseRenderer* renderer =
            user >= 0 && size_t(user) < objects.size() ? FindLiveRenderer(objects[size_t(user)]) : nullptr;
        SceneHandle handle = renderer != nullptr ? renderer->GetSceneHandle() : kInvalidSceneHandle;
        // Every object gets exactly one node: one whose entry is stale, out
        // of range or names a renderer an earlier object claimed gets a
        // placeholder, so the static part is exactly the data's objects.
        if (handle < 0 || size_t(handle) >= m_Nodes.size() || m_Nodes[handle].renderer != renderer ||
            m_Nodes[handle].staticIndex != -1)
            handle = AddNode(nullptr, 0, AABB::zero);
        m_Nodes[handle].staticIndex = i;
    }
    // Each swap puts one node at its place for good.
    for (size_t p = 0; p < m_Nodes.size(); ++p)
    {
        while (m_Nodes[p].staticIndex != -1 && m_Nodes[p].staticIndex != int32_t(p))
        {
            const size_t s = size_t(m_Nodes[p].staticIndex);
            std::swap(m_Nodes[p], m_Nodes[s]);
            std::swap(m_Bounds[p], m_Bounds[s]);
            std::swap(m_Visibility[p], m_Visibility[s]);
            std::swap(m_Placements[p], m_Placements[s]);
            if (m_Nodes[p].renderer != nullptr)
                m_Nodes[p].renderer->SetSceneHandle(SceneHandle(p));
            if (m_Nodes[s].renderer != nullptr)
                m_Nodes[s].renderer->SetSceneHandle(SceneHandle(s));
        }
    }
    m_OcclusionData = data;
    m_StaticCount = count;
    m_GateStates = occlusion->BuildPortalStates();
}
