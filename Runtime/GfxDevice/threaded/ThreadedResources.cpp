/*
 * Gives the client proxy vertex declarations and dynamic vertex chunks it can fill on its own
 * thread. While the device serializes, GetChunk hands out temporary arrays, ReleaseChunk writes
 * them into the command stream and frees them, and DrawChunk writes a draw for the chunk last
 * released. Otherwise the chunk calls go straight to the real device. The order is get, release,
 * draw, and m_HasDraw tells the draw whether the release left anything to draw.
 */
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

// The argument is not used: the result is a proxy whose real field DrawChunk reads when it draws
// directly.
VertexDeclaration* ThreadedVertexDeclarationCache::CreateVertexDeclaration(const void*)
{
    return VANTU_NEW(ThreadedVertexDeclaration, kMemGfxThread);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        VANTU_DELETE(declaration, kMemGfxThread);
}

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& device)
    : m_Device(device), m_Vertices(kMemTempAlloc), m_Indices(kMemTempAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    FreeArrays();
}

void ThreadedDynamicVBO::FreeArrays()
{
    m_Vertices.ClearAndFree();
    m_Indices.ClearAndFree();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int renderMode,
                                  void** outVertices, uint16_t** outIndices)
{
    if (!m_Device.IsSerializing())
    {
        GfxDevice* real = m_Device.GetRealDevice();
        return real != nullptr &&
               real->GetDynamicVBO().GetChunk(stride, maxVertices, maxIndices, renderMode, outVertices, outIndices);
    }
    m_Locked = true;
    m_Stride = stride;
    m_RenderMode = (uint32_t)renderMode;
    m_Vertices.resize_uninitialized((size_t)(uint32_t)(stride * maxVertices));
    *outVertices = m_Vertices.data();
    // With no indices asked for, *outIndices is not written and m_Indices stays empty, which
    // ReleaseChunk takes to mean a non-indexed chunk.
    if (maxIndices != 0)
    {
        m_Indices.resize_uninitialized(maxIndices);
        *outIndices = m_Indices.data();
    }
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_Device.IsSerializing())
    {
        GfxDevice* real = m_Device.GetRealDevice();
        if (real != nullptr)
            real->GetDynamicVBO().ReleaseChunk(actualVertices, actualIndices);
        return;
    }
    // More than the chunk holds would send bytes past its arrays.
    const bool tooLarge = m_Stride != 0 && (uint64_t)m_Stride * actualVertices > m_Vertices.size();
    if (tooLarge || actualIndices > m_Indices.size())
    {
        ErrorString(Format("ReleaseChunk of %u vertices and %u indices is larger than the chunk", actualVertices,
                           actualIndices));
        // Zero vertices leads to the no-draw branch below. At stride 32, a chunk for 100 vertices
        // holds 3200 bytes, so releasing 101 needs 3232 and is dropped.
        actualVertices = 0;
    }
    m_VertexCount = actualVertices;
    m_IndexCount = actualIndices;
    m_Locked = false;
    // An indexed chunk released with no indices draws nothing, whereas a non-indexed one needs
    // only vertices.
    if (actualVertices == 0 || (!m_Indices.empty() && actualIndices == 0))
    {
        m_HasDraw = false;
    }
    else
    {
        m_HasDraw = true;
        CommandStreamBuffer& stream = *m_Device.GetCommandQueue();
        WriteGfxItem<uint32_t>(stream, kGfxCmd_DynamicVBOChunk);
        // The record goes ahead of the data because its stride and counts give the sizes of the
        // blocks after it; 36 indices make a 72-byte block, and none make no block.
        WriteGfxItem(stream, GfxCmdDynamicChunk{m_Stride, actualVertices, actualIndices, m_RenderMode});
        stream.WriteStreamingData(m_Vertices.data(), m_Stride * actualVertices, kGfxStreamingAlignment,
                                  kGfxStreamingChunkSize);
        if (actualIndices != 0)
            stream.WriteStreamingData(m_Indices.data(), 2 * actualIndices, kGfxStreamingAlignment,
                                      kGfxStreamingChunkSize);
        stream.SubmitWriteData();
    }
    FreeArrays();
}

void ThreadedDynamicVBO::DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration)
{
    ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (!m_Device.IsSerializing())
    {
        GfxDevice* real = m_Device.GetRealDevice();
        if (real != nullptr)
            real->GetDynamicVBO().DrawChunk(channels, proxy != nullptr ? proxy->real : nullptr);
        return;
    }
    // The flag is not cleared here, so one released chunk can be drawn several times.
    if (!m_HasDraw)
        return;
    // Runs before the command id is written, so that nothing it may write can come between the id
    // and its record.
    m_Device.BeforeDrawCall();
    CommandStreamBuffer& stream = *m_Device.GetCommandQueue();
    WriteGfxItem<uint32_t>(stream, kGfxCmd_DynamicVBODraw);
    GfxCmdDynamicDraw draw = {};
    draw.channels = channels;
    // The proxy's own address is sent, not its real pointer; a null declaration becomes 0.
    draw.vertexDecl = (uint64_t)(uintptr_t)proxy;
    WriteGfxItem(stream, draw);
    stream.SubmitWriteData();
}
