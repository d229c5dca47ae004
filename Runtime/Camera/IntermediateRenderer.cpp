/*
 * Turns single draw requests into short-lived renderers that queue on a camera's list or the
 * renderer scene's and draw like any other. The add functions take a block from a pool, construct
 * and initialize the request in it and put it on the list; Render or DrawBatched draws it, and
 * Release destroys it and gives the block back. A request with a mesh also links itself into that
 * mesh's list of users until it is destroyed. The pools count the blocks in use and, once closed,
 * free their memory only when the last block has come back.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <cstring>
#include <new>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRendererPool.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Utilities/FixedBlockAllocator.h"

namespace
{
const uint32_t kRequestPoolPageSize = 64 * 1024;
const float kScaleEpsilon = 1e-5f;

// The block size is that of one class exactly, so each pooled class needs a pool of its own and
// must return its blocks to that one.
IntermediateRendererPool g_MeshRequests = {"MeshIntermediateRenderer",
                                           uint32_t(sizeof(MeshIntermediateRenderer)),
                                           kRequestPoolPageSize,
                                           &kMemRenderer,
                                           nullptr,
                                           0,
                                           false};
IntermediateRendererPool g_SortedMeshRequests = {"MeshIntermediateRendererWithDistanceSortingOrder",
                                                 uint32_t(sizeof(MeshIntermediateRendererWithDistanceSortingOrder)),
                                                 kRequestPoolPageSize,
                                                 &kMemRenderer,
                                                 nullptr,
                                                 0,
                                                 false};

void CreateRequestPools()
{
    g_MeshRequests.Open();
    g_SortedMeshRequests.Open();
}

// Requests still alive at this point keep their pool's memory until they are released.
void DestroyRequestPools()
{
    g_MeshRequests.Close();
    g_SortedMeshRequests.Close();
}

RegisterRuntimeInitializeAndCleanup s_RequestPoolCallbacks(CreateRequestPools, DestroyRequestPools, 0);

// A null camera puts the request on the renderer scene's list.
void AddToList(IntermediateRenderer* request, Camera* camera)
{
    IntermediateRenderers& list =
        camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetIntermediateRenderers();
    list.Add(request);
}
}  // namespace

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Properties(kMemRenderer)
{
    // Lets code that walks an asset's users get from the node back to its request.
    m_Node.user = this;
    // The hash of an empty block, as ComputeHash gives it, without hashing.
    m_Properties.SetHash(GetEmptyMaterialPropertyBlockHash());
}

// Unlinking comes first, so the asset's list does not keep a node inside freed memory.
IntermediateRenderer::~IntermediateRenderer()
{
    m_Node.Unlink();
    // The embedded block is this request's own, not the base's to free.
    if (m_CustomProperties == &m_Properties)
        m_CustomProperties = nullptr;
}

uint32_t IntermediateRenderer::ClassifyTransform(const Matrix4x4f& matrix)
{
    return uint32_t(matrix.ClassifyScale(kScaleEpsilon));
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Vantu::Material> material,
                                      int layer, int castShadows, bool receiveShadows)
{
    Initialize(matrix, ClassifyTransform(matrix), localAABB, material, layer, castShadows, receiveShadows);
}

// Takes a transform type worked out beforehand, which must fit the matrix, as it is stored
// unchecked.
void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, uint32_t transformType, const AABB& localAABB,
                                      PPtr<Vantu::Material> material, int layer, int castShadows, bool receiveShadows)
{
    m_Material = material;
    // Layers are bit positions in a 32-bit mask; anything outside 0 to 31 falls back to layer 0,
    // so 32 and -1 both give 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_CastShadows = uint8_t(castShadows);
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    TransformInfo& info = GetWritableTransformInfo();
    info.worldMatrix = matrix;
    info.transformType = transformType;
    info.localAABB = localAABB;
    TransformAABB(localAABB, matrix, info.worldAABB);
    RendererBecameVisible();
    // The matrix and both bounds were written directly above, so there is nothing left to update
    // from elsewhere.
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

// Suits requests allocated singly under this memory label; the pooled classes override it because
// their blocks belong to a pool.
void IntermediateRenderer::Release()
{
    IntermediateRenderer* self = this;
    VANTU_DELETE(self, kMemRenderer);
}

void IntermediateRenderer::Attach(Object* asset, IntermediateUserList& users)
{
    // A node can sit in one list at a time, so a request attached before leaves its former asset's
    // users first.
    m_Node.Unlink();
    m_Asset = asset;
    users.Add(m_Node);
}

// An index the mesh does not have becomes 0: with three sub-meshes, 3 and -1 both draw the first.
// Without a mesh nothing is attached and the index is stored as given.
void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                          PPtr<Vantu::Material> material, int layer, int castShadows,
                                          bool receiveShadows, int subMeshIndex)
{
    if (mesh != nullptr)
    {
        Attach(mesh, mesh->GetIntermediateUsers());
        if (subMeshIndex < 0 || subMeshIndex >= mesh->GetSubMeshCount())
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

// The cast relies on Initialize, which attaches nothing but a mesh to this class.
Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return static_cast<Mesh*>(GetAsset());
}

// Without a mesh nothing is drawn. The request's own properties are set before the draw so that it
// picks them up.
void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_CustomProperties != nullptr)
        device->SetMaterialProperties(*m_CustomProperties);
    // The stored sub-mesh, whatever the slot asked for.
    DrawMeshSubMesh(channels, mesh, m_SubMeshIndex);
}

// Copies the entries, in their order, into render nodes so that requests share the batched drawing
// of ordinary mesh nodes. The nodes are temporary and last only for this call. The callback
// supplies the sub-mesh, since the base class does not know where a derived one stores it.
void IntermediateRenderer::DrawRequestsBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                               const ChannelAssigns& channels,
                                               int (*subMeshOf)(const BatchEntry& entry))
{
    if (entries == nullptr || count <= 0)
        return;
    dynamic_array<RenderNode> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        IntermediateRenderer* request = static_cast<IntermediateRenderer*>(entries[i].renderer);
        RenderNode& node = nodes[size_t(i)];
        // The array was resized without initialization, so fields not filled below need their
        // defaults from here.
        node = RenderNode();
        node.renderer = request->AsRenderNodeHandle();
        node.rendererType = kRendererIntermediate;
        node.subMeshIndex = subMeshOf(entries[i]);
        node.transformType = entries[i].transformType;
        // Keeps just the non-uniform scale bit, which has the same position in the transform type
        // as in the node's flags.
        node.flags = entries[i].transformType & RenderNode::kFlagNonUniformScale;
        std::memcpy(node.worldMatrix, entries[i].worldMatrix.GetPtr(), sizeof(node.worldMatrix));
        node.customProperties = request->m_CustomProperties;
    }
    RenderMeshNodesBatched(NodeRun{nodes.data(), count, mergeMeshes}, channels);
}

void MeshIntermediateRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                           const ChannelAssigns& channels)
{
    // The stored sub-mesh, whatever the slot asked for.
    DrawRequestsBatched(entries, count, mergeMeshes, channels,
                        [](const BatchEntry& entry)
                        { return static_cast<MeshIntermediateRenderer*>(entry.renderer)->m_SubMeshIndex; });
}

// The destructor has to run before the block goes back, because returning the last block of a
// closed pool frees its memory. Nothing may use the request after this.
void MeshIntermediateRenderer::Release()
{
    this->~MeshIntermediateRenderer();
    g_MeshRequests.Give(this);
}

// Its own override is needed to return the block to the pool it was taken from.
void MeshIntermediateRendererWithDistanceSortingOrder::Release()
{
    this->~MeshIntermediateRendererWithDistanceSortingOrder();
    g_SortedMeshRequests.Give(this);
}

void AddIntermediateRenderer(IntermediateRenderer* request, Camera* camera)
{
    if (request != nullptr)
        AddToList(request, camera);
}

// Returns null, with nothing queued, when the pool has no block to give. A null mesh is accepted:
// the request gets zero bounds, is queued and draws nothing.
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh,
                                                      PPtr<Vantu::Material> material, int layer, int castShadows,
                                                      bool receiveShadows, int subMeshIndex, Camera* camera)
{
    void* block = g_MeshRequests.Take();
    if (block == nullptr)
        return nullptr;
    MeshIntermediateRenderer* request = new (block) MeshIntermediateRenderer();
    const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB::zero;
    request->Initialize(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, subMeshIndex);
    AddToList(request, camera);
    return request;
}

// Takes the bounds from the caller and not from the mesh. The sort order is set before the request
// joins the list.
MeshIntermediateRendererWithDistanceSortingOrder* AddMeshIntermediateRendererWithDistanceSortingOrder(
    const Matrix4x4f& matrix, Mesh* mesh, int16_t distanceSortOrder, const AABB& localAABB,
    PPtr<Vantu::Material> material, int layer, int castShadows, bool receiveShadows, int subMeshIndex, Camera* camera)
{
    void* block = g_SortedMeshRequests.Take();
    if (block == nullptr)
        return nullptr;
    auto* request = new (block) MeshIntermediateRendererWithDistanceSortingOrder();
    request->SetDistanceSortOrder(distanceSortOrder);
    request->Initialize(matrix, mesh, localAABB, material, layer, castShadows, receiveShadows, subMeshIndex);
    AddToList(request, camera);
    return request;
}

// Counts blocks handed out and not yet returned, over both pools.
size_t GetMeshIntermediateRendererPoolBlockCount()
{
    return g_MeshRequests.live + g_SortedMeshRequests.live;
}

// Also reopens a closed pool; an allocator kept alive by outstanding blocks is used again and not
// replaced.
void IntermediateRendererPool::Open()
{
    closed = false;
    if (allocator == nullptr)
        allocator = VANTU_NEW(FixedBlockAllocator, *label, false, name, blockSize, pageSize, *label, 16);
}

void* IntermediateRendererPool::Take()
{
    // Allows a request before the startup callback has run, or after a close has freed the pool.
    if (allocator == nullptr)
        Open();
    void* block = allocator->Allocate();
    // A failed allocation must not count, or the total would never get back to zero and a closed
    // pool would stay.
    if (block != nullptr)
        ++live;
    return block;
}

// The block goes back before the count is checked, as Free deletes the allocator. If a pool is
// closed with two blocks out, the first return leaves one and keeps the memory, and the second
// reaches zero and frees it.
void IntermediateRendererPool::Give(void* block)
{
    allocator->Deallocate(block);
    if (--live == 0 && closed)
        Free();
}

void IntermediateRendererPool::Close()
{
    closed = true;
    if (live == 0)
        Free();
}

// The pointer is cleared so that a later Take or Open builds a new allocator.
void IntermediateRendererPool::Free()
{
    if (allocator != nullptr)
        VANTU_DELETE(allocator, *label);
    allocator = nullptr;
}
