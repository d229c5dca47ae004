#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDeviceClient;

// Stand-ins for the real device's objects while a render thread makes them:
// the client hands the proxy out at once, and the render thread stores the
// real object in it when it runs the creation command.
template <class Base>
class ThreadedBufferProxy : public Base
{
public:
    // The last update's two parameters and size.
    uint32_t updateUsage = 0;
    uint32_t updateMode = 0;
    size_t updateSize = 0;
    // The block a begin write hands out, sent by its end write.
    uint8_t* staging = nullptr;
    size_t stagingOffset = 0;
    size_t stagingSize = 0;
    Base* real = nullptr;
};

class ThreadedIndexBuffer : public ThreadedBufferProxy<IndexBuffer>
{
};

class ThreadedVertexBuffer : public ThreadedBufferProxy<VertexBuffer>
{
};

class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    int GetBoneCapacity() override { return GetBoneCount(); }
    int GetBoneCount() const { return boneCount; }

    int32_t boneCount = 0;
    GPUSkinPoseBuffer* real = nullptr;
};

class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    VertexDeclaration* real = nullptr;
    bool created = false;
};

// Makes empty proxies; the real declarations belong to the real device's
// own cache and are never destroyed here.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override = default;

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// Gathers one chunk of vertices and indices on the client's thread and ships
// it through the command stream to the real device's dynamic buffer.
class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& device);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int renderMode, void** outVertices,
                  uint16_t** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override;

    bool IsLocked() const { return m_Locked; }
    bool HasDraw() const { return m_HasDraw; }
    size_t GetVertexCapacity() const { return m_Vertices.capacity(); }

private:
    void FreeArrays();

    GfxDeviceClient& m_Device;
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_Stride = 0;
    uint32_t m_RenderMode = 0;
    bool m_Locked = false;
    bool m_HasDraw = false;
};
