/*
 * Decides for each CPU write to a vertex or index buffer whether the bytes go into the current GL
 * buffer or into a fresh one from the pool. Update replaces the whole contents, while BeginWrite
 * and EndWrite bracket a write that goes through a mapped pointer or, without mapping, through a
 * CPU staging copy uploaded at the end. These routes share EnsureDataBuffer, which swaps out a
 * buffer that is too small or still read by draws and carries old bytes over when they must
 * survive. MarkUsed has to be called for each draw, because the in-flight test rests on it.
 */
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"

namespace
{
// Write, invalidate the range, flush explicitly, no synchronisation: the
// range is never one a draw of the last two frames reads.
const uint32_t kWriteMapAccess =
    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

// Sizes above what a GL size holds are refused rather than wrapped.
bool FitsGLSize(size_t value)
{
    return value <= size_t(INT32_MAX);
}
}  // namespace

int VertexBufferUsageMapperGLES::BindingForUsage(int usage)
{
    switch (usage)
    {
        case 0:
            return kDataBufferStaticVertex;
        case 3:
            return kDataBufferTransformFeedback;
        default:
            return kDataBufferDynamicVertex;
    }
}

int IndexBufferUsageMapperGLES::BindingForUsage(int usage)
{
    return usage == 0 ? kDataBufferStaticIndex : kDataBufferDynamicIndex;
}

DrawBufferStorageGLES::DrawBufferStorageGLES(int binding)
    : m_DataBuffer(nullptr),
      m_Binding(binding),
      m_UsageValue(0),
      m_Staging(kMemDynamicArray),
      m_Mapped(false),
      m_WriteOffset(0),
      m_MappedOffset(0),
      m_WrittenEnd(0),
      m_Discarded(false)
{
}

DrawBufferStorageGLES::~DrawBufferStorageGLES()
{
    ReleaseDataBuffer();
}

// The written range describes only the buffer held now, so it is reset together with the pointer.
void DrawBufferStorageGLES::ReleaseDataBuffer()
{
    if (m_DataBuffer != nullptr)
        GetDataBufferPoolGLES().Release(m_DataBuffer);
    m_DataBuffer = nullptr;
    m_WrittenEnd = 0;
}

// With a 4096-byte buffer written up to 1024, a write at 1024 goes in place while draws read the
// first 1024 bytes; one at 512 does not. BeginWrite passes the full buffer size as end, so a
// buffer that has outgrown its storage fails the test too.
bool DrawBufferStorageGLES::AppendsInPlace(size_t offset, size_t end) const
{
    // Transform feedback fills its buffer on the GPU, past any CPU write.
    return m_DataBuffer != nullptr && m_Binding != kDataBufferTransformFeedback && m_DataBuffer->HasStorage() &&
           offset >= m_WrittenEnd && end <= size_t(m_DataBuffer->GetSize());
}

void DrawBufferStorageGLES::EnsureDataBuffer(size_t size, bool keepContents)
{
    DataBufferPoolGLES& pool = GetDataBufferPoolGLES();
    DataBufferGLES* previous = m_DataBuffer;
    if (previous != nullptr)
    {
        bool tooSmall = size_t(previous->GetSize()) < size;
        // Large enough and idle: the buffer is kept with its bytes, so keepContents needs no copy
        // on this path.
        if (!tooSmall && !previous->IsInFlight())
        {
            // No draw reads any of it any more.
            m_WrittenEnd = 0;
            if (m_Binding == kDataBufferTransformFeedback)
                previous->EnsureStorage(int(size));
            return;
        }
        // Without a way to read the old bytes back, a partial write goes into
        // the buffer in flight: GL orders it after the draws that read it.
        bool canCopy = gGles.mapBufferRange != nullptr && gGles.unmapBuffer != nullptr;
        if (keepContents && !tooSmall && previous->HasStorage() && !canCopy)
            return;
    }

    DataBufferGLES* fresh = pool.Acquire(int(size), m_Binding);
    m_WrittenEnd = 0;
    if (m_Binding == kDataBufferTransformFeedback)
        fresh->EnsureStorage(int(size));
    if (previous != nullptr && keepContents && previous->HasStorage() && gGles.mapBufferRange != nullptr &&
        gGles.unmapBuffer != nullptr)
    {
        // A write to part of the buffer must find the rest as it was.
        int copySize = std::min(previous->GetSize(), fresh->GetSize());
        // The pool may return a buffer larger than asked for; its storage is allocated at that
        // full size, so the part beyond the copied bytes exists as well.
        fresh->EnsureStorage(fresh->GetSize());
        const void* old = previous->Map(0, copySize, GL_MAP_READ_BIT);
        if (old != nullptr)
        {
            fresh->Upload(0, copySize, old);
            // Copied bytes count as written, since the next draws may read them; a later append
            // must start past them to go in place.
            m_WrittenEnd = size_t(copySize);
        }
        // Both buffers share one GL target, so the upload above has bound the fresh one; Unmap
        // binds the previous one again before it unmaps.
        previous->Unmap();
    }
    // Released only after the copy, which still reads from it. If draws are using it, the pool
    // keeps it waiting.
    if (previous != nullptr)
        pool.Release(previous);
    m_DataBuffer = fresh;
}

template <class Base, class UsageMapper>
void DrawBufferGLES<Base, UsageMapper>::Update(int usage, int value, size_t size, const void* data)
{
    m_Storage.m_UsageValue = value;
    // Another usage can mean another binding, and a GL buffer keeps the target and usage it was
    // made with, so the old one goes back before a new one is taken.
    if (usage != this->m_Usage)
    {
        this->m_Usage = usage;
        m_Storage.m_Binding = UsageMapper::BindingForUsage(usage);
        m_Storage.ReleaseDataBuffer();
    }
    if (!FitsGLSize(size))
        return;
    this->m_Size = size;
    // Everything is replaced, so no old bytes are carried over.
    m_Storage.EnsureDataBuffer(size, false);
    m_Storage.m_DataBuffer->Upload(0, int(size), data);
    m_Storage.m_WrittenEnd = size;
    m_Storage.m_Discarded = false;
}

template <class Base, class UsageMapper>
void* DrawBufferGLES<Base, UsageMapper>::BeginWrite(size_t offset, size_t size)
{
    // Size 0 stands for the rest of the buffer: offset 600 in 1000 bytes gives 400. An offset at
    // or past the end leaves 0 and ends in a null return below.
    if (size == 0)
        size = this->m_Size > offset ? this->m_Size - offset : 0;
    if (!FitsGLSize(offset) || !FitsGLSize(size) || !FitsGLSize(offset + size) || size == 0)
        return nullptr;
    // The data buffer holds the whole written range, also one that ends past
    // the size the buffer was defined with.
    size_t end = offset + size;
    if (end > this->m_Size)
        this->m_Size = end;
    // True when no byte outside the range has to survive, either because the range covers the
    // buffer or because the owner discarded the contents. The discard holds for this one write.
    bool whole = (offset == 0 && size >= this->m_Size) || m_Storage.m_Discarded;
    m_Storage.m_Discarded = false;

    m_Storage.m_Mapped = GetGraphicsCapsGLES().hasMapBufferRange && gGles.mapBufferRange != nullptr;
    if (m_Storage.m_Mapped)
    {
        // The map is unsynchronised: a range no draw reads needs no fresh buffer.
        if (!m_Storage.AppendsInPlace(offset, this->m_Size))
            m_Storage.EnsureDataBuffer(this->m_Size, !whole);
        // Raised after EnsureDataBuffer, which may have reset it for another buffer.
        m_Storage.m_WrittenEnd = std::max(m_Storage.m_WrittenEnd, end);
        m_Storage.m_MappedOffset = offset;
        void* pointer = m_Storage.m_DataBuffer->Map(int(offset), int(size), kWriteMapAccess);
        if (pointer == nullptr)
            m_Storage.m_Mapped = false;
        return pointer;
    }
    // The staging copy spans the whole buffer, so an offset means the same place in it as in the
    // GL buffer.
    if (m_Storage.m_Staging.size() < this->m_Size)
        m_Storage.m_Staging.resize_uninitialized(this->m_Size);
    m_Storage.m_WriteOffset = offset;
    return m_Storage.m_Staging.data() + offset;
}

template <class Base, class UsageMapper>
void DrawBufferGLES<Base, UsageMapper>::EndWrite(size_t bytesWritten)
{
    if (m_Storage.m_Mapped)
    {
        DataBufferGLES* buffer = m_Storage.m_DataBuffer;
        // At most the bytes from the mapped start to the end of the buffer can be flushed: 1024
        // for a 4096-byte buffer mapped at 3072.
        size_t room = size_t(buffer->GetSize()) - std::min(m_Storage.m_MappedOffset, size_t(buffer->GetSize()));
        // The offset is 0 because flushing counts from the start of the mapped range.
        buffer->FlushMapped(0, int(std::min(bytesWritten, room)));
        buffer->Unmap();
        m_Storage.m_Mapped = false;
        return;
    }
    size_t offset = m_Storage.m_WriteOffset;
    if (offset > m_Storage.m_Staging.size())
        return;
    bytesWritten = std::min(bytesWritten, m_Storage.m_Staging.size() - offset);
    bool whole = offset == 0 && bytesWritten >= this->m_Size;
    // Without mapping, the GL buffer is chosen only now, so draws issued since BeginWrite are
    // taken into account.
    m_Storage.EnsureDataBuffer(std::max(this->m_Size, offset + bytesWritten), !whole);
    m_Storage.m_DataBuffer->Upload(int(offset), int(bytesWritten), m_Storage.m_Staging.data() + offset);
    m_Storage.m_WrittenEnd = std::max(m_Storage.m_WrittenEnd, offset + bytesWritten);
    // Usage 0, the static one, gives its CPU copy back after the write; other usages keep it for
    // the next.
    if (this->m_Usage == 0)
        m_Storage.m_Staging.ClearAndFree();
}

template <class Base, class UsageMapper>
void DrawBufferGLES<Base, UsageMapper>::MarkUsed()
{
    if (m_Storage.m_DataBuffer != nullptr)
        m_Storage.m_DataBuffer->MarkUsed();
}

// The template members are defined only in this source file, so both kinds must be instantiated
// here for the extern declarations to link.
template class DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES>;
template class DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES>;
