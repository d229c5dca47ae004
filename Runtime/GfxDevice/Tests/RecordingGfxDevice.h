/*
 * Keeps buffer contents in byte vectors, so a test can follow data from an update or a mapped
 * write to the draw that reads it. The update slots set a vector's length through Resize and the
 * begin-write slots hand out pointers into it through Map, so a buffer needs an update to its size
 * before it can be written. DrawBuffers copies what it reads into draws, where it outlasts later
 * changes to the buffer. Public fields such as maxBufferSize and refuseWrites make the buffer
 * slots fail on demand; they are read at each call, so a test can switch them midway. Slots
 * outside this path log a line, store a value or return a fixed answer.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SubProgramDeleter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

// Render surfaces a test device hands out: plain records it owns.
class OwnedRenderSurfaces
{
public:
    // Each record has its own heap allocation, so a handle stays valid while the vector grows,
    // until Free or the destruction of this object.
    RenderSurfaceHandle Make(TextureID texture, int width, int height, int samples, bool color)
    {
        m_Surfaces.push_back(std::make_unique<RenderSurfaceBase>());
        RenderSurfaceBase* surface = m_Surfaces.back().get();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->colorSurface = color;
        return surface;
    }
    // Matches by address, so a null or foreign handle removes nothing. The record is destroyed
    // here and the caller's handle dangles afterwards.
    void Free(RenderSurfaceHandle surface)
    {
        m_Surfaces.erase(std::remove_if(m_Surfaces.begin(), m_Surfaces.end(),
                                        [&](const std::unique_ptr<RenderSurfaceBase>& made)
                                        { return made.get() == surface; }),
                         m_Surfaces.end());
    }

private:
    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
};

// A device for tests: every slot it implements appends a line to calls, and
// its buffers are plain memory, so the base bodies, the dynamic VBO, batching
// and immediate mode run on it exactly as on an API device.
class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    // The index slots downcast to this type unchecked, so they accept only buffers that came from
    // CreateIndexBuffer.
    struct RecordingIndexBuffer : IndexBuffer
    {
        std::vector<uint8_t> bytes;
        int discards = 0;
        // Counts the request and leaves bytes as they are, so contents can still be inspected
        // after a discard.
        void DiscardContents() override { ++discards; }
    };
    struct RecordingVertexBuffer : VertexBuffer
    {
        std::vector<uint8_t> bytes;
        int discards = 0;
        void DiscardContents() override { ++discards; }
    };
    // The buffer and declaration pointers are borrowed and may dangle once their objects are
    // deleted; the ranges, indices and vertices are copies and remain readable.
    struct DrawCall
    {
        IndexBuffer* indexBuffer;
        std::vector<VertexStreamSource> streams;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* vertexDecl;
        ChannelAssigns channels;
        // The indices and vertex bytes the draw reads, copied at draw time.
        std::vector<uint16_t> indices;
        // Covers stream 0 and the first range only; empty when there is no such stream or range,
        // or when the span runs past the buffer's end.
        std::vector<uint8_t> vertices;
    };

    explicit RecordingGfxDevice(GfxRenderer renderer = kGfxRendererOpenGLES30, int dynamicVBOMode = 1)
        : m_DynamicVBOMode(dynamicVBOMode)
    {
        m_Renderer = renderer;
    }
    // The releases run here because in a base destructor the overrides above and members such as
    // calls would already be gone, and virtual calls would no longer reach them.
    ~RecordingGfxDevice() override
    {
        ReleaseBaseResources();
        ReleaseDynamicVBO();
    }

    std::vector<std::string> calls;
    std::vector<DrawCall> draws;
    // Update slots stop growing buffers past this size (0: no limit).
    size_t maxBufferSize = 0;
    // Makes both begin-write slots return null, after they have logged the attempt.
    bool refuseWrites = false;
    // Bit per ShaderType: the program kinds IsShaderActive reports bound.
    uint32_t activeShaders = 0;
    // Fails index writes alone, for the case where the vertex write succeeds and the index write
    // after it does not.
    bool refuseIndexWrites = false;
    // Raised by the create slot and lowered by the delete slot, so it is back at zero once each
    // created buffer has been deleted.
    int liveIndexBuffers = 0;
    int liveVertexBuffers = 0;
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void Log(const std::string& line) { calls.push_back(line); }
    // Matches by prefix, so "DrawBuffers 1" also counts "DrawBuffers 12", and an empty prefix
    // counts all lines. A line shorter than the prefix does not match.
    size_t CountCalls(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& line : calls)
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    void Clear(uint32_t flags, const float*, float, int) override { Log(Format("Clear %u", flags)); }
    // The device has one record per state kind, so successive calls return the same address and
    // the latest source state replaces the one before. The same holds for the depth, stencil and
    // raster slots.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Log("CreateBlendState");
        m_Blend.sourceState = state;
        return &m_Blend;
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        Log("CreateDepthState");
        m_Depth.sourceState = state;
        return &m_Depth;
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        Log("CreateStencilState");
        m_Stencil.sourceState = state;
        return &m_Stencil;
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        Log("CreateRasterState");
        m_Raster.sourceState = state;
        return &m_Raster;
    }
    void SetBlendState(const DeviceBlendState*, float) override { Log("SetBlendState"); }
    void SetRasterState(const DeviceRasterState*) override { Log("SetRasterState"); }
    void SetDepthState(const DeviceDepthState*) override { Log("SetDepthState"); }
    void SetStencilState(const DeviceStencilState*, int) override { Log("SetStencilState"); }
    void SetSRGBWrite(bool) override { Log("SetSRGBWrite"); }
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int mode) override { m_ForceCullMode = mode; }
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    // Logged, unlike the view and projection setters. The copy size comes from the member array
    // (64 bytes), since m is really a pointer and its sizeof would be a pointer's.
    void SetWorldMatrix(const float m[16]) override
    {
        Log("SetWorldMatrix");
        std::memcpy(world, m, sizeof(world));
    }
    void SetViewMatrix(const float m[16]) override { std::memcpy(view, m, sizeof(view)); }
    void SetProjectionMatrix(const float m[16]) override { std::memcpy(projection, m, sizeof(projection)); }
    const float* GetWorldViewMatrix() const override { return world; }
    const float* GetWorldMatrix() const override { return world; }
    const float* GetViewMatrix() const override { return view; }
    const float* GetProjectionMatrix() const override { return projection; }
    const float* GetDeviceProjectionMatrix() const override { return projection; }
    void SetProjectionFlip(bool flip) override { Log(Format("SetProjectionFlip %d", flip ? 1 : 0)); }
    void SetViewport(const int*) override {}
    void GetViewport(int rect[4]) const override { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
    void SetScissorRect(const int*) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int rect[4]) const override { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        return nullptr;
    }
    // CreateTextureCombiners returns null, so there is nothing to free; only the caller's handle
    // is reset.
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override { *combiners = nullptr; }
    void SetTexture(ShaderType, int unit, int, TextureID texture, int, float) override
    {
        Log(Format("SetTexture %d %u", unit, texture));
    }
    void SetTextureParams(TextureID, int, int, int, int, bool, int) override {}
    void SetMaterialProperties(const MaterialPropertyBlock&) override { Log("SetMaterialProperties"); }
    // With activeShaders = 5 (binary 101), types 0 and 2 report active and type 1 does not.
    bool IsShaderActive(ShaderType type) const override { return (activeShaders & (1u << type)) != 0; }
    void DestroySubProgram(Shadrel::SubProgram* subProgram) override { DeleteSubProgramRecord(subProgram); }
    void DisableLights(int) override {}
    void SetLight(int index, const GfxVertexLight& light) override { SetupVertexLightBuiltins(index, light); }
    void SetAmbient(const float*) override {}

    // The new buffer has no bytes yet, so a begin-write of any non-zero size returns null until
    // UpdateIndexBuffer has given it a length.
    IndexBuffer* CreateIndexBuffer() override
    {
        Log("CreateIndexBuffer");
        RecordingIndexBuffer* buffer = VANTU_NEW(RecordingIndexBuffer, kMemGfxDevice);
        LinkIndexBuffer(buffer);
        ++liveIndexBuffers;
        return buffer;
    }
    // Logs the requested size before Resize may turn it down, so the line alone does not prove
    // that the buffer changed.
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t) override
    {
        Log(Format("UpdateIndexBuffer %d %d %zu", usage, mode, size));
        Resize(static_cast<RecordingIndexBuffer*>(buffer)->bytes, buffer, usage, size, data);
    }
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override
    {
        Log(Format("BeginIndexBufferWrite %zu %zu", offset, size));
        if (refuseWrites || refuseIndexWrites)
            return nullptr;
        return Map(static_cast<RecordingIndexBuffer*>(buffer)->bytes, offset, size);
    }
    // The writer has already filled the vector through the mapped pointer, so there is nothing to
    // copy; bytes is only logged.
    void EndIndexBufferWrite(IndexBuffer*, size_t bytes) override { Log(Format("EndIndexBufferWrite %zu", bytes)); }
    // Unlinking comes first, while the buffer is still alive; otherwise the device's list would be
    // left with a pointer to freed memory.
    void DeleteIndexBuffer(IndexBuffer* buffer) override
    {
        Log("DeleteIndexBuffer");
        UnlinkBuffer(buffer);
        --liveIndexBuffers;
        VANTU_DELETE(static_cast<RecordingIndexBuffer*>(buffer), kMemGfxDevice);
    }
    VertexBuffer* CreateVertexBuffer() override
    {
        Log("CreateVertexBuffer");
        RecordingVertexBuffer* buffer = VANTU_NEW(RecordingVertexBuffer, kMemGfxDevice);
        LinkVertexBuffer(buffer);
        ++liveVertexBuffers;
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t) override
    {
        Log(Format("UpdateVertexBuffer %d %d %zu", usage, mode, size));
        Resize(static_cast<RecordingVertexBuffer*>(buffer)->bytes, buffer, usage, size, data);
    }
    // Ignores refuseIndexWrites, so vertex writes go on working when only index writes are
    // refused.
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        Log(Format("BeginVertexBufferWrite %zu %zu", offset, size));
        if (refuseWrites)
            return nullptr;
        return Map(static_cast<RecordingVertexBuffer*>(buffer)->bytes, offset, size);
    }
    void EndVertexBufferWrite(VertexBuffer*, size_t bytes) override { Log(Format("EndVertexBufferWrite %zu", bytes)); }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        Log("DeleteVertexBuffer");
        UnlinkBuffer(buffer);
        --liveVertexBuffers;
        VANTU_DELETE(static_cast<RecordingVertexBuffer*>(buffer), kMemGfxDevice);
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override
    {
        Log(Format("DrawBuffers %d", rangeCount));
        DrawCall call{
            indexBuffer, {streams, streams + streamCount}, {ranges, ranges + rangeCount}, vertexDecl, channels, {}, {}};
        // A null index buffer means a non-indexed draw and leaves indices empty. Otherwise the
        // ranges are appended in order, with values as stored: baseVertex is not added.
        for (int r = 0; r < rangeCount && indexBuffer != nullptr; ++r)
        {
            const std::vector<uint8_t>& bytes = static_cast<RecordingIndexBuffer*>(indexBuffer)->bytes;
            // The offset is in bytes, so it is added before the cast: firstIndexByte = 12 starts
            // at index 6. The range must lie inside the buffer.
            const uint16_t* first = reinterpret_cast<const uint16_t*>(bytes.data() + ranges[r].firstIndexByte);
            call.indices.insert(call.indices.end(), first, first + ranges[r].indexCount);
        }
        if (streamCount > 0 && streams[0].buffer != nullptr && rangeCount > 0)
        {
            const std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(streams[0].buffer)->bytes;
            // With baseVertex 4, firstVertex 2, vertexCount 3 and stride 16, start is 6 * 16 = 96
            // and end is 96 + 48 = 144.
            size_t start = size_t(ranges[0].baseVertex + ranges[0].firstVertex) * streams[0].stride;
            size_t end = start + size_t(ranges[0].vertexCount) * streams[0].stride;
            if (end <= bytes.size())
                call.vertices.assign(bytes.begin() + start, bytes.begin() + end);
        }
        draws.push_back(std::move(call));
        // One batch per call however many ranges it has, while each range counts as a draw call:
        // three ranges give one batch and three draws. A range with indexCount 0 has its
        // primitives counted from vertexCount.
        m_Stats.drawCallBatches += 1;
        for (int r = 0; r < rangeCount; ++r)
            m_Stats.AddDrawCall(GetPrimitiveCount(ranges[r].indexCount ? ranges[r].indexCount : ranges[r].vertexCount,
                                                  int(ranges[r].topology)),
                                ranges[r].vertexCount);
    }

    RenderSurfaceHandle CreateRenderColorSurface(TextureID, int, int, int, int, int, int, uint32_t) override
    {
        return nullptr;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t) override
    {
        return nullptr;
    }
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override { *surface = nullptr; }
    void SetRenderTargets(const GfxRenderTargetSetup&) override { Log("SetRenderTargets"); }
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle*) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return nullptr; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return nullptr; }
    int GetActiveRenderTargetCount() override { return 1; }
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    bool IsInsideFrame() const override { return m_InsideFrame; }
    // A plain flag without nesting: one EndFrame ends the frame after any number of BeginFrame
    // calls.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override { Log("PresentFrame"); }
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool ReadbackImage(int, int, int, int, ImageRef&) override { return false; }
    bool ReadbackImageToTexture(ImageRef&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReinitAfterContextLoss() override {}
    // The VBO works through this device, so its buffer traffic lands in calls too, and it must not
    // outlive the device.
    DynamicVBO* CreateDynamicVBO() override
    {
        Log("CreateDynamicVBO");
        return VANTU_NEW(GenericDynamicVBO, kMemGfxDevice, *this, m_DynamicVBOMode, 0u, 0u);
    }
    void SetTextureCombinersThreadable(TextureCombinersHandle*, const void*, const void*) override {}
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}

private:
    // A size above the limit returns before anything is touched. With maxBufferSize 1024, a
    // 512-byte buffer asked to hold 2048 keeps its 512 bytes, m_Size and m_Usage; a request for
    // exactly 1024 goes through.
    void Resize(std::vector<uint8_t>& bytes, GfxBuffer* buffer, int usage, size_t size, const void* data)
    {
        if (maxBufferSize != 0 && size > maxBufferSize)
            return;
        // Clears the whole vector, so an update with null data leaves zeros, not the previous
        // contents. It may also reallocate, which invalidates pointers Map returned earlier.
        bytes.assign(size, 0);
        if (data != nullptr)
            std::memcpy(bytes.data(), data, size);
        buffer->m_Size = size;
        buffer->m_Usage = usage;
    }
    // A span may end exactly at the buffer's end: of 64 bytes, offset 48 with size 16 maps, and
    // size 17 gives null.
    void* Map(std::vector<uint8_t>& bytes, size_t offset, size_t size)
    {
        if (offset + size > bytes.size())
            return nullptr;
        return bytes.data() + offset;
    }

    int m_DynamicVBOMode;
    DeviceBlendState m_Blend;
    DeviceDepthState m_Depth;
    DeviceStencilState m_Stencil;
    DeviceRasterState m_Raster;
};
