#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The device's stream for geometry built anew every frame: get a chunk,
// write it, release it with what was really written, draw it.
class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology, void** outVertices,
                          uint16_t** outIndices) = 0;
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* vertexDecl) = 0;
};

// A DynamicVBO over the device's plain vertex and index buffers. Mode 1 (and
// 4) re-specifies each buffer at the requested size and writes at 0; mode 2
// keeps ring buffers that grow to powers of two and are filled front to back.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int mode, uint32_t vertexBytes, uint32_t indexBytes);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology, void** outVertices,
                  uint16_t** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* vertexDecl) override;

    VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    uint32_t GetVertexWriteOffset() const { return m_VertexOffset; }
    uint32_t GetIndexWriteOffset() const { return m_IndexOffset; }
    uint32_t GetChunkVertexStart() const { return m_ChunkVertexStart; }

private:
    bool EnsureCapacity(GfxBuffer* buffer, bool isVertex, uint32_t bytes);
    bool Reserve(uint32_t vertexBytes, uint32_t indexBytes);
    void ConvertQuads();

    GfxDevice& m_Device;
    int32_t m_Mode;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    uint32_t m_VertexOffset = 0;
    uint32_t m_ChunkVertexStart = 0;
    uint32_t m_IndexOffset = 0;
    uint32_t m_ChunkIndexStart = 0;
    uint32_t m_Stride = 0;
    uint32_t m_ChunkVertexCount = 0;
    uint32_t m_ChunkIndexCount = 0;
    int32_t m_Topology = kPrimitiveTriangles;
    bool m_HasIndices = false;
    bool m_Locked = false;
    dynamic_array<uint16_t> m_QuadScratch;
};
