/*
 * Shows a mesh at its game object, alone or as part of a batch. m_Mesh is the reference and
 * m_CachedMesh the resolved pointer that bounds, drawing and batch keys work from.
 * UpdateCachedMesh brings the pointer in line with the reference after a load or a new assignment,
 * and ForgetMesh drops it when the mesh is deleted. While a mesh is cached, m_MeshUserNode is
 * linked into that mesh's user list. The class set-up connects the mesh messages to these methods
 * and registers the interfaces for mesh filters and the device layer.
 */
#include "Runtime/Renderers/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/MeshDrawQueries.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Lets a mesh filter read and set the mesh through an interface, with instance IDs in place of
// pointers. The casts require the component passed in to be a MeshRenderer.
class MeshRendererFilterUser final : public IMeshFilterRenderer
{
public:
    int32_t GetMesh(Vantu::Component& user) override
    {
        return static_cast<MeshRenderer&>(user).GetSharedMesh().GetInstanceID();
    }
    void SetMesh(Vantu::Component& user, int32_t meshInstanceID) override
    {
        static_cast<MeshRenderer&>(user).SetSharedMesh(PPtr<Mesh>(meshInstanceID));
    }
};
MeshRendererFilterUser g_MeshRendererFilterUser;

// Serves both the bounds message and the general mesh message. The world bounds depend on the
// mesh's box as well as on the transform, so the transform is marked dirty even though the object
// has not moved.
void HandleMeshChanged(Object* receiver, int, MessageData&)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->SetDirty();
}

void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->ForgetMesh();
}
}  // namespace

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererMesh), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    // The node is a member, so leaving it linked would leave the mesh's user list pointing into
    // freed memory.
    m_MeshUserNode.Clear();
}

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The mesh reference is not transferred here; a mesh filter can supply it through
    // SetSharedMesh.
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 1);
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUserNode.Clear();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Counts every call, even one that assigns the mesh already shown, for which UpdateCachedMesh
    // returns early.
    ++m_SetCount;
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    // Loaded through the persistent manager when not in memory.
    Mesh* mesh = m_Mesh;
    // Leaving early keeps the subset indices and the user link when the same mesh is set again.
    if (mesh == m_CachedMesh)
        return;
    // A statically batched renderer given another mesh is batched no more.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    // When no mesh was cached before, the subset indices have been kept, so those read by a load
    // survive the first mesh that arrives.
    m_CachedMesh = mesh;
    SetTransformDirty();
    SetDirty();
    // The node has to leave the old mesh's list before it can join the new one. With a null mesh
    // it stays unlinked.
    m_MeshUserNode.Clear();
    if (mesh != nullptr)
        mesh->GetObjectUsers().AddUser(m_MeshUserNode);
}

void MeshRenderer::ForgetMesh()
{
    // The cached pointer goes, but m_Mesh keeps its reference. From here on Render returns at once
    // and the local box refreshes to zero.
    m_MeshUserNode.Clear();
    m_CachedMesh = nullptr;
    // The bounds stay as they are until the next refresh, which finds no mesh.
    ForgetScenePlacement();
}

RendererPlacement MeshRenderer::GetPlacement() const
{
    RendererPlacement placement;
    // A batched renderer gets the default placement: the combined mesh's box would cover the whole
    // batch, so its own box comes from UpdateLocalAABB.
    if (IsStaticBatched())
        return placement;
    placement.transform = GetTransformForRendering();
    // The mesh's own box, read at each refresh: an edit of it needs no word.
    placement.localAABB = m_CachedMesh != nullptr ? &m_CachedMesh->GetBounds() : &AABB::zero;
    return placement;
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const
{
    return m_AdditionalVertexStreams;
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = GetWritableTransformInfo().localAABB;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        local = AABB::zero;
        return;
    }
    if (!IsStaticBatched())
    {
        local = mesh->GetBounds();
        return;
    }
    // Only the sub-meshes the slots name: the combined mesh holds the whole
    // batch. Stored subset indices are outside input, so one the mesh does
    // not have adds nothing.
    const int subMeshCount = mesh->GetSubMeshCount();
    // Starting from reversed infinities lets the first box set both ends without a special case.
    // On one axis, boxes at 0 and 4 with extent 1 give low -1 and high 5, so centre 2 and extent
    // 3.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f low(inf, inf, inf), high(-inf, -inf, -inf);
    bool any = false;
    for (int slot = 0; slot < GetMaterialCount(); ++slot)
    {
        const int subset = GetSubsetIndex(slot);
        if (subset < 0 || subset >= subMeshCount)
            continue;
        const AABB& box = mesh->GetSubMesh(subset).localAABB;
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], box.m_Center[axis] - box.m_Extent[axis]);
            high[axis] = std::max(high[axis], box.m_Center[axis] + box.m_Extent[axis]);
        }
        any = true;
    }
    // With no valid slot the ends are still infinite, and adding them would make the centre NaN.
    if (!any)
    {
        local = AABB::zero;
        return;
    }
    local.m_Center = (high + low) * 0.5f;
    local.m_Extent = (high - low) * 0.5f;
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    // The property block must be on the device before the draw that uses it.
    if (device != nullptr && m_CustomProperties != nullptr)
        device->SetMaterialProperties(*m_CustomProperties);
    DrawMeshSubMesh(channels, m_CachedMesh, subsetIndex, GetAdditionalVertexStreams());
}

void MeshRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels)
{
    if (entries == nullptr || count <= 0)
        return;
    dynamic_array<RenderNode> nodes(kMemTempAlloc);
    // The elements start out uninitialized, so each node is assigned a default one before its
    // fields are set; a field not listed in the loop would otherwise hold garbage.
    nodes.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // The batch collects one renderer kind: every entry is a mesh renderer.
        MeshRenderer* renderer = static_cast<MeshRenderer*>(entries[i].renderer);
        RenderNode& node = nodes[size_t(i)];
        node = RenderNode();
        node.renderer = renderer;
        node.rendererType = kRendererMesh;
        node.subMeshIndex = entries[i].subsetIndex;
        node.transformType = entries[i].transformType;
        // The scale bit is taken over from the transform type unchanged, which relies on both
        // using the same bit. Renderers with tree wind are marked to stay out of dynamic batching.
        node.flags = (entries[i].transformType & RenderNode::kFlagNonUniformScale) |
                     (renderer->m_TreeWind ? uint32_t(RenderNode::kFlagNoDynamicBatching) : 0u);
        std::memcpy(node.worldMatrix, entries[i].worldMatrix.GetPtr(), sizeof(node.worldMatrix));
        // The node borrows the block from the renderer, and the node array is gone when this
        // method returns, so the draw below must not hold on to either.
        node.customProperties = renderer->m_CustomProperties;
    }
    RenderMeshNodesBatched(NodeRun{nodes.data(), count, mergeMeshes}, channels);
}

int MeshRenderer::GetStaticBatchKey() const
{
    // Renderers sharing one combined mesh get the same key, and 0 stands for no static batch.
    return m_CachedMesh != nullptr && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::GetDrawnMaterialCount() const
{
    const int drawn = Renderer::GetDrawnMaterialCount();
    if (IsStaticBatched() || m_CachedMesh == nullptr)
        return drawn;
    // At most one material beyond the sub-mesh count is drawn: 5 materials on a mesh of 2
    // sub-meshes give 3. A mesh with no sub-meshes counts as having one, so its limit is 2.
    // Batched renderers are left out because their slots name sub-meshes by subset index.
    return std::min(drawn, std::max(m_CachedMesh->GetSubMeshCount(), 1) + 1);
}

int MeshRenderer::GetMeshQuery() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetSequenceID() : 0;
}

void MeshRenderer::InitializeClass()
{
    // Deletion has its own handler because the cached pointer must be dropped; the two change
    // messages share one that marks the renderer dirty.
    RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMeshDelete, &HandleMeshDeleted, ClassID(Mesh));
    RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMeshBounds, &HandleMeshChanged,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(MeshRenderer), kOnDidModifyMesh, &HandleMeshChanged,
                           MessageIdentifier::kNoParameter);
    SetModuleInterface<IMeshFilterRenderer>(&g_MeshRendererFilterUser);
    SetModuleInterface<IMeshDrawQueries>(&GetMeshDrawQueries());
}

void MeshRenderer::CleanupClass()
{
    // Clearing passes the same addresses that InitializeClass registered, so the two lists have to
    // be kept in step.
    ClearModuleInterface<IMeshFilterRenderer>(&g_MeshRendererFilterUser);
    ClearModuleInterface<IMeshDrawQueries>(&GetMeshDrawQueries());
}

VANTU_INSTANTIATE_TRANSFER(MeshRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(MeshRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(MeshRenderer)
{
    RegisterClassCallbacks(ClassID(MeshRenderer), &MeshRenderer::RegisterClassRecord, &MeshRenderer::InitializeClass,
                           nullptr, &MeshRenderer::CleanupClass);
}
