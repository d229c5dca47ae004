/*
 * Answers the device layer's questions about meshes by passing them on to the mesh, the mesh
 * renderer or the one-frame render node concerned. The one object behind it has no state of its
 * own, so each answer reflects the mesh at the time of the call. Functions that take a mesh use it
 * directly and need a non-null one, while those that take a renderer report failure through false
 * or null.
 */
#include "Runtime/Renderers/MeshDrawQueries.h"

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
class MeshDrawQueries : public IMeshDrawQueries
{
public:
    bool GetMeshRendererInfo(Renderer* renderer, MeshRendererMeshInfo& info) override
    {
        // Clearing first means a refused renderer leaves default values and nothing from an
        // earlier query. The class check has to come before the cast, since other renderer kinds
        // can be passed in.
        info = MeshRendererMeshInfo();
        if (renderer == nullptr || !renderer->IsDerivedFromClassID(ClassID(MeshRenderer)))
            return false;
        MeshRenderer* meshRenderer = static_cast<MeshRenderer*>(renderer);
        info.mesh = meshRenderer->GetCachedMesh();
        // The key is 0 unless the renderer is statically batched and has a mesh.
        info.staticBatchIndex = meshRenderer->GetStaticBatchKey();
        info.additionalVertexStreams = meshRenderer->GetAdditionalVertexStreams();
        return info.mesh != nullptr;
    }
    Mesh* GetRendererMesh(Renderer* renderer) override
    {
        // Nodes of the one-frame draw kinds carry their render node, which
        // is no component: see IntermediateRenderer::AsRenderNodeHandle.
        IntermediateRenderer* request = IntermediateRenderer::FromRenderNodeHandle(renderer);
        // A handle that does not stand for a render node yields null, so an ordinary renderer gets
        // no mesh from here; GetMeshRendererInfo serves mesh renderers.
        return request != nullptr ? static_cast<Mesh*>(request->GetMesh()) : nullptr;
    }
    bool GetMeshBuffers(Mesh* mesh, MeshBuffers& buffers, uint32_t channelMask, Mesh* additionalStreams,
                        uint32_t flags) override
    {
        return mesh->GetMeshBuffers(buffers, channelMask, additionalStreams, flags);
    }
    int GetSubMeshCount(Mesh* mesh) override { return mesh->GetSubMeshCount(); }
    DrawBuffersRange GetSubMeshRange(Mesh* mesh, int subMesh, bool patches) override
    {
        // Patches are made of triangles: strips are drawn from their lists.
        return mesh->GetSubMeshDrawRange(subMesh, patches);
    }
    const uint16_t* GetSubMeshIndexData(Mesh* mesh, int subMesh) override { return mesh->GetSubMeshIndexData(subMesh); }
    const uint16_t* GetIndexData(Mesh* mesh, uint32_t* indexCount) override
    {
        // Indices are kept as raw bytes, two to an index, so 12 bytes count as 6. An empty buffer
        // reports a count of 0 along with the null pointer. The pointer refers to the mesh's own
        // storage and is not the caller's to free.
        const dynamic_array<uint8_t>& bytes = mesh->GetIndexBytes();
        if (indexCount != nullptr)
            *indexCount = uint32_t(bytes.size() / 2);
        return bytes.empty() ? nullptr : reinterpret_cast<const uint16_t*>(bytes.data());
    }
    bool HasVertexData(Mesh* mesh) override { return mesh->GetVertexData().GetDataPtr() != nullptr; }
    uint32_t GetVertexCount(Mesh* mesh) override { return mesh->GetVertexCount(); }
    uint32_t GetAvailableChannels(Mesh* mesh) override { return mesh->GetAvailableChannels(); }
    VertexChannelLayout GetChannelLayout(Mesh* mesh) override
    {
        VertexChannelLayout layout;
        const ChannelInfo* channels = mesh->GetVertexData().GetChannels();
        for (int c = 0; c < kShaderChannelCount; ++c)
            layout.channels[c] = channels[c];
        return layout;
    }
    SharedMeshData* AcquireSharedMeshData(Mesh* mesh, VertexDataSource& vertices) override
    {
        // The batch reads the first stream, through the reference it holds
        // while the main thread may edit the mesh.
        MeshSharedData* data = mesh->AcquireSharedMeshData();
        // Everything below is read from the acquired data and not from the mesh, so pointer,
        // stride and layout describe the same vertices. The pointer handed out lasts no longer
        // than the reference returned.
        const VertexData& vertexData = data->GetVertexData();
        vertices = VertexDataSource();
        // The offset is added just when there is data; otherwise the result would be a non-null
        // pointer to nothing.
        vertices.data =
            vertexData.GetDataPtr() != nullptr ? vertexData.GetDataPtr() + vertexData.GetStream(0).offset : nullptr;
        vertices.stride = vertexData.GetStream(0).stride;
        for (int c = 0; c < kShaderChannelCount; ++c)
            vertices.layout.channels[c] = vertexData.GetChannel(c);
        return data;
    }
    VertexDeclaration* GetVertexDeclaration(Mesh* mesh, uint32_t channelMask) override
    {
        MeshVertexFormat* format = mesh->GetVertexFormat();
        // A mesh without a vertex format yields null, which callers have to expect.
        return format != nullptr ? format->GetVertexDeclaration(channelMask, nullptr) : nullptr;
    }
    bool GetCurrentCameraWorldToCamera(float[16]) override
    {
        // No camera renders yet: the caller's view matrix stays.
        return false;
    }
};

// Static storage keeps the address valid while it is registered as a module interface, and the
// same address is used to clear the registration.
MeshDrawQueries g_MeshDrawQueries;
}  // namespace

IMeshDrawQueries& GetMeshDrawQueries()
{
    return g_MeshDrawQueries;
}
