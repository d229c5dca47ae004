/*
 * Manages the Metal device's vertex and index buffers, makes the declarations that the vertex
 * declaration cache holds, and runs the ring of buffers from which draws read their shader
 * constants. Both buffer kinds share UpdateBuffer, which decides between rewriting storage and
 * replacing it and keeps the upload statistics. The ring follows a fixed order: StartFrame once
 * per frame, then for a layout BeginLayout, Reserve for the stages and EndLayout, after which
 * values can be written and Bind points the encoder at them.
 */
#include <cstdio>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"

using namespace MetalKit;

// Vertex and index buffers.
IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    // Only the wrapper is made and linked here; UpdateBuffer allocates the Metal storage.
    IndexBufferMetal* buffer = VANTU_NEW(IndexBufferMetal, kMemGfxDevice);
    LinkIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    VertexBufferMetal* buffer = VANTU_NEW(VertexBufferMetal, kMemGfxDevice);
    LinkVertexBuffer(buffer);
    return buffer;
}

// The reference parameters are the wrapper's own fields, which lets one body serve both wrapper
// types.
void GfxDeviceMetal::UpdateBuffer(GfxBuffer* base, uint64_t& byteSize, int32_t& usageMode, int32_t& updateMode,
                                  Ref<Buffer>& metalBuffer, int usage, int mode, size_t size, const void* data,
                                  bool isIndex)
{
    // Dynamic buffers of an unchanged size are rewritten in place; every
    // other update gets new storage.
    const bool reuse = metalBuffer && metalBuffer->Length() == size && usage == usageMode && (usage == 1 || usage == 2);
    // With null data the reuse path leaves the old contents in place, and the new-storage path
    // gives a buffer for a later Begin...Write call to fill.
    if (reuse)
    {
        if (data != nullptr)
            std::memcpy(metalBuffer->Contents(), data, size);
    }
    else
    {
        metalBuffer =
            data != nullptr ? m_Device->NewBufferWithBytes(data, size, 0) : m_Device->NewBufferWithLength(size, 0);
    }
    // The size is read back from the buffer, so a failed allocation is recorded as 0 bytes.
    byteSize = metalBuffer ? metalBuffer->Length() : 0;
    base->m_Size = size_t(byteSize);
    base->m_Usage = usage;
    // Stored after the reuse test, which compares the new usage with the previous one.
    usageMode = usage;
    updateMode = mode;
    // Updates without data count nothing here; the Begin...Write methods count those uploads.
    if (data != nullptr)
    {
        if (isIndex)
        {
            m_Stats.indexBufferUploads += 1;
            m_Stats.indexUploadBytes += int32_t(size);
        }
        else
        {
            m_Stats.vertexBufferUploads += 1;
            m_Stats.vertexUploadBytes += int32_t(size);
        }
    }
}

void GfxDeviceMetal::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                       uint32_t)
{
    if (buffer == nullptr)
        return;
    IndexBufferMetal* b = static_cast<IndexBufferMetal*>(buffer);
    UpdateBuffer(b, b->m_ByteSize, b->m_UsageMode, b->m_UpdateMode, b->m_Buffer, usage, mode, size, data, true);
}

void GfxDeviceMetal::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                        uint32_t)
{
    if (buffer == nullptr)
        return;
    VertexBufferMetal* b = static_cast<VertexBufferMetal*>(buffer);
    UpdateBuffer(b, b->m_ByteSize, b->m_UsageMode, b->m_UpdateMode, b->m_Buffer, usage, mode, size, data, false);
}

// Returns a pointer straight into the buffer's memory, or null without a buffer, without storage,
// or with an offset past the end. An offset equal to the length passes and yields the end pointer.
// The statistics add the whole buffer size, whatever the offset.
void* GfxDeviceMetal::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t)
{
    IndexBufferMetal* b = static_cast<IndexBufferMetal*>(buffer);
    if (b == nullptr || !b->m_Buffer || offset > b->m_Buffer->Length())
        return nullptr;
    m_Stats.indexBufferUploads += 1;
    m_Stats.indexUploadBytes += int32_t(b->m_ByteSize);
    return static_cast<uint8_t*>(b->m_Buffer->Contents()) + offset;
}

// Same rules as BeginIndexBufferWrite, counted under the vertex statistics.
void* GfxDeviceMetal::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t)
{
    VertexBufferMetal* b = static_cast<VertexBufferMetal*>(buffer);
    if (b == nullptr || !b->m_Buffer || offset > b->m_Buffer->Length())
        return nullptr;
    m_Stats.vertexBufferUploads += 1;
    m_Stats.vertexUploadBytes += int32_t(b->m_ByteSize);
    return static_cast<uint8_t*>(b->m_Buffer->Contents()) + offset;
}

void GfxDeviceMetal::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinked while the object still exists, before its memory is freed.
    UnlinkBuffer(buffer);
    VANTU_DELETE(static_cast<IndexBufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnlinkBuffer(buffer);
    VANTU_DELETE(static_cast<VertexBufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    IndexBufferMetal* b = static_cast<IndexBufferMetal*>(buffer);
    // The label belongs to the current storage object, not the wrapper, so storage that
    // UpdateBuffer allocates later starts without it.
    if (b != nullptr && b->m_Buffer)
        b->m_Buffer->SetLabel(name);
}

void GfxDeviceMetal::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    VertexBufferMetal* b = static_cast<VertexBufferMetal*>(buffer);
    if (b != nullptr && b->m_Buffer)
        b->m_Buffer->SetLabel(name);
}

// Vertex declarations.
VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const void* layout)
{
    VertexDeclarationMetal* declaration = VANTU_NEW(VertexDeclarationMetal, kMemGfxDevice);
    // The layout is copied, so the declaration does not depend on the caller's memory after this
    // returns.
    std::memcpy(&declaration->m_Layout, layout, sizeof(declaration->m_Layout));
    return declaration;
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VANTU_DELETE(static_cast<VertexDeclarationMetal*>(declaration), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const void* channelLayout)
{
    return m_VertexDeclarations.GetVertexDeclaration(channelLayout);
}

// The constant-buffer ring.
void MetalConstantBufferRing::Reset()
{
    // Slots and their frame stamps are cleared together, because NextBuffer judges a buffer by its
    // stamp.
    for (int i = 0; i < kBufferCount; ++i)
    {
        m_Buffers[i].Reset();
        m_LastUseFrame[i] = 0;
    }
    m_CurrentIndex = 0;
    m_Contents = nullptr;
    m_WriteOffset = 0;
    m_BlockSize = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    std::memset(m_StageSizes, 0, sizeof(m_StageSizes));
}

// Moves to the next slot, makes sure it has a buffer the GPU is done with, stamps it with the
// current frame and starts writing at offset 0.
void MetalConstantBufferRing::NextBuffer()
{
    m_CurrentIndex = (m_CurrentIndex + 1) % kBufferCount;
    const int slot = m_CurrentIndex;
    // A buffer the GPU may still read is replaced, never waited for: the
    // command buffers keep their own references to it.
    if (!m_Buffers[slot] || m_LastUseFrame[slot] - CompletedFrame() > 0)
    {
        // A slot last used in frame 12 while frame 10 is the latest completed gives 2 and gets a
        // new buffer; once frame 12 completes, the difference is 0 and the buffer is reused.
        Ref<Buffer> buffer = m_Device != nullptr ? m_Device->NewBufferWithLength(kBufferSize, 0) : nullptr;
        if (buffer)
        {
            char label[32];
            std::snprintf(label, sizeof(label), "ConstBuffer_%i", m_CurrentFrame);
            buffer->SetLabel(label);
        }
        m_Buffers[slot] = std::move(buffer);
    }
    m_LastUseFrame[slot] = m_CurrentFrame;
    // Null after a failed allocation; the copy in AdvanceToNextBuffer tests for that.
    m_Contents = m_Buffers[slot] ? static_cast<uint8_t*>(m_Buffers[slot]->Contents()) : nullptr;
    m_WriteOffset = 0;
}

void MetalConstantBufferRing::StartFrame(int frameIndex)
{
    // Set before NextBuffer, which uses it for the stamp and the label.
    m_CurrentFrame = frameIndex;
    NextBuffer();
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    std::memset(m_StageSizes, 0, sizeof(m_StageSizes));
    m_BlockSize = 0;
}

void MetalConstantBufferRing::BeginLayout()
{
    // Steps past the previous block: offset 256 with a 128-byte block continues at 384. Stages not
    // reserved afterwards keep size 0.
    m_WriteOffset += m_BlockSize;
    m_BlockSize = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    std::memset(m_StageSizes, 0, sizeof(m_StageSizes));
}

// Stages are packed in call order, with offsets relative to the block: 80 bytes for vertex and
// then 48 for fragment gives offsets 0 and 80 and a block of 128.
void MetalConstantBufferRing::Reserve(int stage, int bytes)
{
    // A block must fit in one buffer; a size from a damaged parameter table
    // that would not fit reserves nothing, so no value is written for it.
    if (stage < 0 || stage >= kShaderTypeCount || bytes < 0 || bytes > kBufferSize - m_BlockSize)
        return;
    m_StageOffsets[stage] = m_BlockSize;
    m_StageSizes[stage] = bytes;
    m_BlockSize += bytes;
}

void MetalConstantBufferRing::EndLayout()
{
    // Whole 64-byte lines: Advance copies line by line.
    m_BlockSize = (m_BlockSize + 63) & ~63;
    // Tested after rounding up, where 100 bytes count as 128. Moving on here needs no copy, since
    // the new block has no values yet.
    if (m_WriteOffset + m_BlockSize > kBufferSize)
        NextBuffer();
}

// Constants go to buffer index 0 of both stages; DrawBuffers therefore puts vertex streams at
// index 1 and up.
void MetalConstantBufferRing::Bind(int stage, RenderCommandEncoder* encoder) const
{
    if (encoder == nullptr || !m_Buffers[m_CurrentIndex])
        return;
    Buffer* buffer = m_Buffers[m_CurrentIndex].Get();
    if (stage == kShaderVertex)
        encoder->SetVertexBuffer(buffer, size_t(m_WriteOffset + m_StageOffsets[kShaderVertex]), 0);
    else
        encoder->SetFragmentBuffer(buffer, size_t(m_WriteOffset + m_StageOffsets[kShaderFragment]), 0);
}

// The stage offsets and sizes stay as they are, so constants that the next draw does not rewrite
// carry over from the given block.
void MetalConstantBufferRing::AdvanceToNextBuffer(const uint8_t* block)
{
    // The old buffer stays alive while its last block is copied out.
    Ref<Buffer> kept = m_Buffers[m_CurrentIndex];
    NextBuffer();
    if (m_Contents != nullptr)
        std::memcpy(m_Contents + m_WriteOffset, block, size_t(m_BlockSize));
}
