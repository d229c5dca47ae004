/*
 * Draws meshes for a run of render nodes or for a single immediate request, with mesh data
 * supplied by the IMeshDrawQueries module and draws issued on the current GfxDevice. The batched
 * path walks the run from a head node, extends it over compatible neighbours, and draws the group
 * as one static batch, one dynamic batch, or node by node. Groups are contiguous, so nodes are
 * drawn in the order they were given. The single-mesh functions all narrow down to
 * DrawMeshBuffersSubMesh, apart from the dynamic VBO path taken when the renderer is
 * kGfxRendererNone.
 */
#include "Runtime/GfxDevice/MeshDrawing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// A node's mesh and what its renderer says about it.
struct NodeMesh
{
    Mesh* mesh = nullptr;
    int32_t staticBatchIndex = 0;
    Mesh* additionalStreams = nullptr;
};

// Only renderer type 1 can report a static batch index or additional streams; types from 10 up
// supply just a mesh, and other types leave it null and fail. The result is reset first, so
// nothing from an earlier node survives a failure.
bool FindNodeMesh(IMeshDrawQueries& queries, const RenderNode& node, NodeMesh& out)
{
    out = NodeMesh();
    if (node.renderer == nullptr)
        return false;
    if (node.rendererType == 1)
    {
        MeshRendererMeshInfo info;
        if (!queries.GetMeshRendererInfo(node.renderer, info))
            return false;
        out.mesh = info.mesh;
        out.staticBatchIndex = info.staticBatchIndex;
        out.additionalStreams = info.additionalVertexStreams;
    }
    else if (node.rendererType >= 10)
        out.mesh = queries.GetRendererMesh(node.renderer);
    // A mesh without sub-meshes has nothing to draw.
    return out.mesh != nullptr && queries.GetSubMeshCount(out.mesh) > 0;
}

bool WantsPatches(GfxDevice& device)
{
    return device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
}

// Brings an out-of-range index to the nearest sub-mesh: with 3 sub-meshes, 5 becomes 2 and -1
// becomes 0. A count of 0 also gives 0, so callers check for an empty mesh themselves.
int ClampSubMesh(IMeshDrawQueries& queries, Mesh* mesh, int subMesh)
{
    int count = queries.GetSubMeshCount(mesh);
    return std::max(0, std::min(subMesh, count - 1));
}

// The index count a sub-mesh adds to a batch's limits: strips need joining
// indices.
uint32_t LimitIndexCount(const DrawBuffersRange& range, uint32_t stripExtra)
{
    // The first mesh of a batch passes 1 extra and each later one passes 3. Strips of 10 and 12
    // indices therefore count as 11 + 15 = 26, while triangle lists count as they are.
    return range.indexCount + (range.topology == kPrimitiveTriangleStrip ? stripExtra : 0);
}

// Among Color to TexCoord3, every channel from the lowest used one to the
// highest: meshes that differ only in a skipped channel then share a layout.
uint32_t BatchChannelMask(uint32_t passMask)
{
    const uint32_t range = 0x7Cu;  // bits 2-6
    uint32_t used = passMask & range;
    // The bit scans below are undefined for zero, so a mask without these channels returns early.
    if (used == 0)
        return passMask;
    int low = __builtin_ctz(used);
    int high = 31 - __builtin_clz(used);
    // Sets the bits from low to high inclusive. For a pass mask of 0x29, used is 0x28, low is 3
    // and high is 5, so fill is 0x38 and the result is 0x39.
    uint32_t fill = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return passMask | fill;
}

void SetupObjectMatrix(GfxDevice& device, const RenderNode& node)
{
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
}

// The node's own properties and matrix must be on the device before the draw is issued, since the
// draw call itself carries neither.
void DrawNodeAlone(GfxDevice& device, const RenderNode& node, Mesh* mesh, const MeshBuffers& buffers,
                   const ChannelAssigns& pass)
{
    if (node.customProperties != nullptr)
        device.SetMaterialProperties(*node.customProperties);
    SetupObjectMatrix(device, node);
    DrawMeshBuffersSubMesh(buffers, mesh, pass, node.subMeshIndex);
}

// Issues one DrawBuffers call with a range per node. All ranges share the buffers passed in, which
// is why the caller admits only nodes with the same index buffer.
void DrawStaticBatch(GfxDevice& device, IMeshDrawQueries& queries, const MeshBuffers& buffers, const RenderNode* nodes,
                     const NodeMesh* meshes, int count, const ChannelAssigns& pass)
{
    const bool patches = WantsPatches(device);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    // Each slot is assigned in the loop below, so the array can start uninitialized.
    ranges.resize_uninitialized(size_t(count));
    int primitives = 0;
    int vertices = 0;
    for (int i = 0; i < count; ++i)
    {
        Mesh* mesh = meshes[i].mesh;
        ranges[i] = queries.GetSubMeshRange(mesh, ClampSubMesh(queries, mesh, nodes[i].subMeshIndex), patches);
        // A quad range counts one primitive per quad here.
        primitives += ranges[i].topology == kPrimitiveQuads
                          ? int(ranges[i].indexCount / 4)
                          : int(GetPrimitiveCount(ranges[i].indexCount, int(ranges[i].topology)));
        vertices += int(ranges[i].vertexCount);
    }
    // One matrix serves the whole draw, that of the first node; the matrices of the other members
    // are not used.
    device.SetWorldMatrixAndType(nodes[0].worldMatrix, 0);
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges.data(), count,
                       buffers.vertexDecl, pass);
    device.AddBatchingStats(primitives, vertices, count);
}

// Compares format and dimension of Color to TexCoord3 only, and only for channels in the mask.
// Position and normal are not compared, so a difference there does not make this return false.
bool SameBatchChannelFormats(const VertexChannelLayout& a, const VertexChannelLayout& b, uint32_t batchMask)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((batchMask & (1u << channel)) == 0)
            continue;
        if (a.channels[channel].format != b.channels[channel].format ||
            a.channels[channel].dimension != b.channels[channel].dimension)
            return false;
    }
    return true;
}
}  // namespace

bool CanDynamicBatchMesh(Mesh* mesh, uint32_t channelMask, uint32_t vertexCount)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    if (queries == nullptr || mesh == nullptr || !queries->HasVertexData(mesh) ||
        vertexCount > kDynamicBatchingMaxVertices)
        return false;
    // The cost grows with vertices times channels: 100 vertices with three channels count as 300
    // attributes. A mesh can thus pass the vertex limit above and still fail here.
    return vertexCount * uint32_t(__builtin_popcount(channelMask)) <= kDynamicBatchingMaxAttributes;
}

void RenderMeshNodesBatched(const NodeRun& run, const ChannelAssigns& pass)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    GfxDevice* devicePointer = GetGfxDevice();
    if (queries == nullptr || devicePointer == nullptr || run.nodes == nullptr || run.count <= 0)
        return;
    GfxDevice& device = *devicePointer;
    // Applied once for the whole run, because the batched draws set no properties of their own.
    // The nodes of a run are therefore expected to share them.
    if (run.nodes[0].customProperties != nullptr)
        device.SetMaterialProperties(*run.nodes[0].customProperties);
    // The widened mask is used for dynamic batching only; fetching buffers and static batching
    // keep the pass's own mask.
    const uint32_t batchMask = BatchChannelMask(pass.channelMask);

    dynamic_array<NodeMesh> runMeshes(kMemTempAlloc);
    int head = 0;
    while (head < run.count)
    {
        const RenderNode& node = run.nodes[head];
        NodeMesh first;
        MeshBuffers buffers;
        if (!FindNodeMesh(*queries, node, first) ||
            !queries->GetMeshBuffers(first.mesh, buffers, pass.channelMask, first.additionalStreams, 0))
        {
            // A node without a drawable mesh or buffers is skipped alone, and the next node
            // becomes the head.
            ++head;
            continue;
        }
        const DrawBuffersRange sub =
            queries->GetSubMeshRange(first.mesh, ClampSubMesh(*queries, first.mesh, node.subMeshIndex), false);
        const uint32_t firstChannels = queries->GetAvailableChannels(first.mesh);

        // Static batches are tried first: a nonzero index marks the node as part of one, and it
        // never falls through to dynamic batching.
        if (first.staticBatchIndex != 0)
        {
            runMeshes.clear();
            runMeshes.push_back(first);
            uint32_t indices = LimitIndexCount(sub, 1);
            int end = head + 1;
            for (; end < run.count; ++end)
            {
                NodeMesh next;
                MeshBuffers nextBuffers;
                if (!FindNodeMesh(*queries, run.nodes[end], next) || next.staticBatchIndex != first.staticBatchIndex)
                    break;
                // One draw can bind only one index buffer, so a different one ends the batch. Two
                // null buffers compare equal and stay grouped; that case is drawn node by node
                // below.
                if (!queries->GetMeshBuffers(next.mesh, nextBuffers, pass.channelMask, next.additionalStreams, 0) ||
                    nextBuffers.indexBuffer != buffers.indexBuffer)
                    break;
                DrawBuffersRange nextSub = queries->GetSubMeshRange(
                    next.mesh, ClampSubMesh(*queries, next.mesh, run.nodes[end].subMeshIndex), false);
                if (nextSub.topology != sub.topology ||
                    (queries->GetAvailableChannels(next.mesh) & pass.channelMask) != (firstChannels & pass.channelMask))
                    break;
                uint32_t total = indices + LimitIndexCount(nextSub, 3);
                if (total > kStaticBatchMaxIndices)
                    break;
                indices = total;
                // Each accepted node adds exactly one entry and the first refusal ends the loop,
                // so runMeshes[i - head] belongs to run.nodes[i]. Skipping a node instead of
                // breaking would shift that pairing.
                runMeshes.push_back(next);
            }
            if (buffers.indexBuffer != nullptr)
                DrawStaticBatch(device, *queries, buffers, run.nodes + head, runMeshes.data(), end - head, pass);
            else
            {
                for (int i = head; i < end; ++i)
                {
                    // Only the first node's buffers were kept while grouping, so each member
                    // fetches its own again here.
                    MeshBuffers own;
                    const NodeMesh& member = runMeshes[i - head];
                    if (queries->GetMeshBuffers(member.mesh, own, pass.channelMask, member.additionalStreams, 0))
                        DrawNodeAlone(device, run.nodes[i], member.mesh, own, pass);
                }
            }
            head = end;
            continue;
        }

        const uint32_t firstIndexCount = LimitIndexCount(sub, 1);
        // The head must qualify alone before neighbours are considered. Line strips and meshes
        // with additional streams are left out, as are nodes that carry the no-batching flag.
        const bool batchable = buffers.indexBuffer != nullptr && run.batchingAllowed &&
                               CanDynamicBatchMesh(first.mesh, batchMask, sub.vertexCount) &&
                               firstIndexCount <= kDynamicBatchMaxIndexCount &&
                               (node.flags & RenderNode::kFlagNoDynamicBatching) == 0 &&
                               sub.topology != kPrimitiveLineStrip && first.additionalStreams == nullptr;
        if (!batchable)
        {
            DrawNodeAlone(device, node, first.mesh, buffers, pass);
            ++head;
            continue;
        }

        // The head's layout and channels are the reference for every candidate, since the batch is
        // written with a single stride and declaration.
        const VertexChannelLayout firstLayout = queries->GetChannelLayout(first.mesh);
        runMeshes.clear();
        runMeshes.push_back(first);
        uint32_t totalVertices = sub.vertexCount;
        uint32_t totalIndices = firstIndexCount;
        int end = head + 1;
        for (; end < run.count; ++end)
        {
            const RenderNode& candidate = run.nodes[end];
            NodeMesh next;
            if ((candidate.flags & RenderNode::kFlagNoDynamicBatching) != 0 ||
                !FindNodeMesh(*queries, candidate, next) || next.staticBatchIndex != 0 ||
                next.additionalStreams != nullptr)
                break;
            DrawBuffersRange nextSub =
                queries->GetSubMeshRange(next.mesh, ClampSubMesh(*queries, next.mesh, candidate.subMeshIndex), false);
            if (nextSub.topology != sub.topology || !CanDynamicBatchMesh(next.mesh, batchMask, nextSub.vertexCount))
                break;
            uint32_t vertices = totalVertices + nextSub.vertexCount;
            uint32_t indices = totalIndices + LimitIndexCount(nextSub, 3);
            // Reaching a limit already refuses the candidate, which then becomes the head of the
            // next group. The totals are tested before being stored, so a refused node does not
            // count towards the batch.
            if (vertices >= kDynamicBatchVertexLimit || indices >= kDynamicBatchIndexLimit)
                break;
            MeshBuffers nextBuffers;
            if (!queries->GetMeshBuffers(next.mesh, nextBuffers, pass.channelMask, nullptr, 0))
                break;
            if (!SameBatchChannelFormats(firstLayout, queries->GetChannelLayout(next.mesh), batchMask) ||
                (queries->GetAvailableChannels(next.mesh) & batchMask) != (firstChannels & batchMask))
                break;
            totalVertices = vertices;
            totalIndices = indices;
            runMeshes.push_back(next);
        }
        if (sub.vertexCount == 0 || sub.indexCount == 0)
        {
            // A first mesh with nothing to draw takes its run with it.
            head = end;
            continue;
        }
        // A group of one gains nothing from being transformed and copied, so it is drawn from its
        // own buffers.
        if (end - head < 2)
        {
            DrawNodeAlone(device, node, first.mesh, buffers, pass);
            ++head;
            continue;
        }

        // Channels that the mesh lacks are dropped from the mask. Each member was checked to have
        // the same set, so stride and declaration hold for all of them.
        const uint32_t channels = firstChannels & batchMask;
        // The totals gathered above announce how much the members will add, so the loop below must
        // append the same nodes with the same ranges that were counted.
        device.BeginDynamicBatching(pass, channels, GetBatchVertexStride(firstLayout, channels),
                                    queries->GetVertexDeclaration(first.mesh, channels), totalVertices, totalIndices,
                                    int(sub.topology));
        for (int i = head; i < end; ++i)
        {
            const RenderNode& member = run.nodes[i];
            Mesh* mesh = runMeshes[i - head].mesh;
            const int subMesh = ClampSubMesh(*queries, mesh, member.subMeshIndex);
            const DrawBuffersRange range = queries->GetSubMeshRange(mesh, subMesh, false);
            VertexDataSource vertices;
            // The shared data is held while DynamicBatchMesh reads through the vertex source and
            // is released straight afterwards, once for each member that returned a non-null
            // handle.
            SharedMeshData* data = queries->AcquireSharedMeshData(mesh, vertices);
            // A node flag counts only where the pass mask has the same bit. Bit 1 set in both
            // becomes 1 << 4 = 16 after the shift, and the final mask then keeps only the
            // inverse-transpose bits.
            const uint32_t flags = ((member.flags & pass.channelMask) << 3) & kTransformNormalsInverseTranspose;
            device.DynamicBatchMesh(member.worldMatrix, &vertices, range.firstVertex, range.vertexCount,
                                    queries->GetSubMeshIndexData(mesh, subMesh), range.indexCount, flags);
            if (data != nullptr)
                device.ReleaseSharedMeshData(data);
        }
        device.EndDynamicBatching(0);
        head = end;
    }
}

// The buffers come from the caller, while the range is looked up here with the sub-mesh index
// clamped. The patch setting is read from the active shaders at this moment, so hull and domain
// shaders must be set before the call.
void DrawMeshBuffersSubMesh(const MeshBuffers& buffers, Mesh* mesh, const ChannelAssigns& pass, int subMesh)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    GfxDevice* device = GetGfxDevice();
    if (queries == nullptr || device == nullptr || mesh == nullptr || queries->GetSubMeshCount(mesh) <= 0)
        return;
    const DrawBuffersRange range =
        queries->GetSubMeshRange(mesh, ClampSubMesh(*queries, mesh, subMesh), WantsPatches(*device));
    // A range without vertices is dropped before it reaches the device.
    if (range.vertexCount == 0)
        return;
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDecl, pass);
}

void DrawMeshSubMesh(const ChannelAssigns& pass, Mesh* mesh, int subMesh, Mesh* additionalStreams)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    if (queries == nullptr || mesh == nullptr)
        return;
    MeshBuffers buffers;
    // Both failed buffers and a missing index buffer end the call without a draw or a message.
    if (!queries->GetMeshBuffers(mesh, buffers, pass.channelMask, additionalStreams, 0) ||
        buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersSubMesh(buffers, mesh, pass, subMesh);
}

void DrawMeshThroughDynamicVBO(const ChannelAssigns& pass, Mesh* mesh, uint32_t channelMask)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    GfxDevice* device = GetGfxDevice();
    if (queries == nullptr || device == nullptr || mesh == nullptr)
        return;
    // With any renderer but kGfxRendererNone the mesh is drawn from its own buffers, sub-mesh 0
    // only, and channelMask plays no part.
    if (device->GetRenderer() != kGfxRendererNone)
    {
        DrawMeshSubMesh(pass, mesh, 0);
        return;
    }
    const uint32_t stride = GetBatchVertexStride(queries->GetChannelLayout(mesh), channelMask);
    const uint32_t vertexCount = queries->GetVertexCount(mesh);
    uint32_t indexCount = 0;
    const uint16_t* indices = queries->GetIndexData(mesh, &indexCount);
    // With no index pointer the count is forced to 0, so the chunk request and the copy below
    // agree that there is nothing to read.
    if (indices == nullptr)
        indexCount = 0;
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertexOut = nullptr;
    uint16_t* indexOut = nullptr;
    // Nothing has been acquired yet, so a refused chunk can simply return.
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &vertexOut, &indexOut))
        return;
    VertexDataSource vertices;
    SharedMeshData* data = queries->AcquireSharedMeshData(mesh, vertices);
    // The chunk is sized by the mask's stride; never read past the mesh's
    // own vertex bytes when its stride is smaller.
    const size_t chunkBytes = size_t(vertexCount) * stride;
    // Missing vertex data gives 0 and skips the copy. For 100 vertices, a chunk stride of 32 and a
    // mesh stride of 24, the smaller size of 2400 bytes is copied.
    const size_t sourceBytes = vertices.data != nullptr ? size_t(vertexCount) * vertices.stride : 0;
    if (sourceBytes != 0)
        std::memcpy(vertexOut, vertices.data, std::min(chunkBytes, sourceBytes));
    if (indexCount != 0)
        std::memcpy(indexOut, indices, size_t(indexCount) * 2);
    if (data != nullptr)
        device->ReleaseSharedMeshData(data);
    // The chunk is released with the counts it was requested with, and this comes before
    // DrawChunk, once writing has finished.
    vbo.ReleaseChunk(vertexCount, indexCount);
    vbo.DrawChunk(pass, queries->GetVertexDeclaration(mesh, channelMask));
}

// Draws with a temporary view and world matrix, then puts the saved ones back. The null checks
// come before any state is touched, so an early return leaves the device as it was.
void DrawMeshWithMatrix(const ChannelAssigns& pass, Mesh* mesh, const float matrix[16], int subMesh,
                        uint32_t transformFlags)
{
    IMeshDrawQueries* queries = GetModuleInterface<IMeshDrawQueries>();
    GfxDevice* device = GetGfxDevice();
    if (queries == nullptr || device == nullptr || mesh == nullptr)
        return;
    float savedView[16];
    float savedWorld[16];
    // The matrices are copied out because the device returns pointers, and the Set calls below may
    // change what they point to.
    std::memcpy(savedView, device->GetViewMatrix(), sizeof(savedView));
    std::memcpy(savedWorld, device->GetWorldMatrix(), sizeof(savedWorld));
    float cameraView[16];
    // Without a current camera the device's present view matrix stays in use.
    if (queries->GetCurrentCameraWorldToCamera(cameraView))
        device->SetViewMatrix(cameraView);
    device->SetWorldMatrixAndType(matrix, transformFlags);
    // Exactly -1 means every sub-mesh in order. Any other value draws one and is clamped further
    // down, so -2 draws sub-mesh 0.
    if (subMesh == -1)
    {
        const int count = queries->GetSubMeshCount(mesh);
        for (int i = 0; i < count; ++i)
            DrawMeshSubMesh(pass, mesh, i);
    }
    else
        DrawMeshSubMesh(pass, mesh, subMesh);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Builds the matrix from translation and rotation only, without scale, and passes transform flags
// of 0.
void DrawMeshAtPositionRotation(const ChannelAssigns& pass, Mesh* mesh, const Vector3f& position,
                                const Quaternionf& rotation, int subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMeshWithMatrix(pass, mesh, matrix.GetPtr(), subMesh, 0);
}

void DrawMeshWithObjectMatrix(const ChannelAssigns& pass, Mesh* mesh, const float matrix[16], int subMesh)
{
    // Differs from the position and rotation variant in taking a ready matrix and passing 1 as the
    // transform flags.
    DrawMeshWithMatrix(pass, mesh, matrix, subMesh, 1);
}
