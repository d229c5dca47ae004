#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class Renderer;
class MaterialPropertyBlock;
class SharedMeshData;
struct Vector3f;
struct Quaternionf;

// One object to draw, an element of a renderer's node list.
struct RenderNode
{
    enum
    {
        // Goes with the pass's normal channel into the batch's transform
        // flags: normals by the inverse transpose.
        kFlagNonUniformScale = 1 << 1,
        // Never dynamically batched.
        kFlagNoDynamicBatching = 1 << 2,
    };
    Renderer* renderer = nullptr;
    // 1 mesh renderer; 10 and above answer their mesh through a query; the
    // others have no mesh here.
    int32_t rendererType = 0;
    int32_t subMeshIndex = 0;
    uint32_t flags = 0;
    // The transform flags the world matrix is set with when drawn alone.
    uint32_t transformType = 0;
    float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The renderer's custom property block, or null.
    const MaterialPropertyBlock* customProperties = nullptr;
};

// Nodes sharing a material pass, drawn by RenderMeshNodesBatched.
struct NodeRun
{
    const RenderNode* nodes = nullptr;
    int count = 0;
    bool batchingAllowed = true;
};

// What a mesh renderer tells about its mesh. A static-batch index of 0 means
// the renderer is in no static batch.
struct MeshRendererMeshInfo
{
    Mesh* mesh = nullptr;
    int32_t staticBatchIndex = 0;
    int32_t firstStaticBatchIndex = 0;
    Mesh* additionalVertexStreams = nullptr;
};

// The mesh, renderer and camera queries the draw helpers need. Meshes,
// renderers and cameras sit above the device layer: their areas implement
// this and register it in the module interface registry; without it nothing
// is drawn.
class IMeshDrawQueries
{
public:
    virtual ~IMeshDrawQueries() = default;
    // Renderer type 1.
    virtual bool GetMeshRendererInfo(Renderer* renderer, MeshRendererMeshInfo& info) = 0;
    // Renderer types 10 and above.
    virtual Mesh* GetRendererMesh(Renderer* renderer) = 0;
    // Uploads dirty data and fills the buffers; false when the mesh cannot
    // be drawn.
    virtual bool GetMeshBuffers(Mesh* mesh, MeshBuffers& buffers, uint32_t channelMask, Mesh* additionalStreams,
                                uint32_t flags) = 0;
    virtual int GetSubMeshCount(Mesh* mesh) = 0;
    // The sub-mesh's draw range; with patches when a hull or domain program
    // is bound.
    virtual DrawBuffersRange GetSubMeshRange(Mesh* mesh, int subMesh, bool patches) = 0;
    // The sub-mesh's first 16-bit index.
    virtual const uint16_t* GetSubMeshIndexData(Mesh* mesh, int subMesh) = 0;
    // All of the mesh's 16-bit indices.
    virtual const uint16_t* GetIndexData(Mesh* mesh, uint32_t* indexCount) = 0;
    virtual bool HasVertexData(Mesh* mesh) = 0;
    virtual uint32_t GetVertexCount(Mesh* mesh) = 0;
    virtual uint32_t GetAvailableChannels(Mesh* mesh) = 0;
    virtual VertexChannelLayout GetChannelLayout(Mesh* mesh) = 0;
    // One more reference to the mesh's vertex data (the device's
    // ReleaseSharedMeshData drops it), with the view a batch reads.
    virtual SharedMeshData* AcquireSharedMeshData(Mesh* mesh, VertexDataSource& vertices) = 0;
    virtual VertexDeclaration* GetVertexDeclaration(Mesh* mesh, uint32_t channelMask) = 0;
    // The current camera's world-to-camera matrix; false when no camera
    // renders.
    virtual bool GetCurrentCameraWorldToCamera(float matrix[16]) = 0;
};

enum
{
    kStaticBatchMaxIndices = 49152,
    kDynamicBatchMaxIndexCount = 31999,
    kDynamicBatchVertexLimit = 65536,
    kDynamicBatchIndexLimit = 32001,
};

bool CanDynamicBatchMesh(Mesh* mesh, uint32_t channelMask, uint32_t vertexCount);

// Draws a run of nodes: static batches as one multi-range draw, runs of
// small compatible meshes as one dynamic batch, the rest one by one.
void RenderMeshNodesBatched(const NodeRun& run, const ChannelAssigns& pass);
void DrawMeshBuffersSubMesh(const MeshBuffers& buffers, Mesh* mesh, const ChannelAssigns& pass, int subMesh);
void DrawMeshSubMesh(const ChannelAssigns& pass, Mesh* mesh, int subMesh, Mesh* additionalStreams = nullptr);
void DrawMeshThroughDynamicVBO(const ChannelAssigns& pass, Mesh* mesh, uint32_t channelMask);
// Sub-mesh -1 draws every sub-mesh; the view and world matrices come back
// as they were.
void DrawMeshWithMatrix(const ChannelAssigns& pass, Mesh* mesh, const float matrix[16], int subMesh,
                        uint32_t transformFlags);
// The two callers' forms: a position and rotation (transform flags 0), and a
// ready matrix drawn with transform flags 1.
void DrawMeshAtPositionRotation(const ChannelAssigns& pass, Mesh* mesh, const Vector3f& position,
                                const Quaternionf& rotation, int subMesh);
void DrawMeshWithObjectMatrix(const ChannelAssigns& pass, Mesh* mesh, const float matrix[16], int subMesh);
