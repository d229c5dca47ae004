/*
 * Wraps GL buffer objects and recycles them through a pool sorted by binding and size. An owner
 * acquires a buffer, fills it through Upload or Map, marks it used when a draw reads it and
 * finally releases it; the pool then frees it for reuse or lets it wait while a recent draw may
 * still read it. The pool's frame counter is the shared clock: buffers stamp their updates and
 * uses from it, and AdvanceFrame must run once a frame for waiting buffers to move on. Storage is
 * allocated lazily, so a new buffer has a GL name and a nominal size but no bytes until it is
 * first written.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Indexed by DataBufferBindingGLES, as is the usage table below, so both must keep the order of
// that enum.
const uint32_t kBindingTargets[kDataBufferBindingCount] = {
    GL_ARRAY_BUFFER,         GL_ARRAY_BUFFER,         GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,
    GL_UNIFORM_BUFFER,
};
const uint32_t kBindingUsages[kDataBufferBindingCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
};

DataBufferPoolGLES* s_Pool = nullptr;
}  // namespace

bool GetDataBufferTargetAndUsage(int binding, uint32_t* target, uint32_t* usage)
{
    if (binding >= 0 && binding < kDataBufferBindingCount)
    {
        *target = kBindingTargets[binding];
        *usage = kBindingUsages[binding];
        return true;
    }
    PrintConsole("ERROR: Invalid DataBufferGLES binding: %d", binding);
    PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", binding);
    *target = GL_COPY_WRITE_BUFFER;
    *usage = GL_DYNAMIC_DRAW;
    return false;
}

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, int size, int binding)
    : m_Pool(&pool),
      m_Name(0),
      m_Size(size),
      m_Binding(binding),
      m_Target(0),
      m_Usage(0),
      m_StorageAllocated(false),
      m_UsedByDraw(false),
      m_StorageFrame(0),
      m_UpdateFrame(0),
      m_LastUseFrame(0)
{
    // Only the GL name is made here. The size is a promise that the first Upload or Map turns into
    // storage, unless SetStorage sets another one before.
    GetDataBufferTargetAndUsage(binding, &m_Target, &m_Usage);
    gGles.glGenBuffers(1, &m_Name);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        gGles.glDeleteBuffers(1, &m_Name);
}

void DataBufferGLES::Bind()
{
    gGles.glBindBuffer(m_Target, m_Name);
}

void DataBufferGLES::SetStorage(int size, const void* data)
{
    // glBufferData works on whatever the target has bound, so the bind has to come first, here and
    // in the other methods that touch the contents.
    Bind();
    gGles.glBufferData(m_Target, size, data, m_Usage);
    m_Size = size;
    m_StorageAllocated = true;
    m_StorageFrame = m_Pool->GetFrame();
}

void DataBufferGLES::EnsureStorage(int size)
{
    if (m_StorageAllocated && m_Size >= size)
        return;
    SetStorage(size, nullptr);
}

void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_StorageAllocated)
    {
        // A first write that covers the whole nominal size goes straight into glBufferData, which
        // saves a second call. With a size of 256, a write of 256 bytes at 0 takes this path,
        // while 64 bytes at 64 first allocate all 256 undefined and then fill bytes 64 to 127.
        if (offset == 0 && size == m_Size)
        {
            SetStorage(size, data);
            m_UpdateFrame = m_Pool->GetFrame();
            return;
        }
        SetStorage(m_Size, nullptr);
    }
    if (data != nullptr)
    {
        Bind();
        gGles.glBufferSubData(m_Target, offset, size, data);
    }
    m_UpdateFrame = m_Pool->GetFrame();
}

// Returns null when the driver has no mapping entry point, though the storage is allocated by
// then. The range must lie inside the storage, since GL refuses to map past its end.
void* DataBufferGLES::Map(int offset, int size, uint32_t access)
{
    if (!m_StorageAllocated)
        SetStorage(m_Size, nullptr);
    if (gGles.mapBufferRange == nullptr)
        return nullptr;
    Bind();
    return gGles.mapBufferRange(m_Target, offset, size, access);
}

// The offset counts from the start of the mapped range, not of the buffer, as
// glFlushMappedBufferRange defines it.
void DataBufferGLES::FlushMapped(int offset, int size)
{
    if (!GetGraphicsCapsGLES().hasMapBufferRange || gGles.flushMappedBufferRange == nullptr)
        return;
    Bind();
    gGles.flushMappedBufferRange(m_Target, offset, size);
}

void DataBufferGLES::Unmap()
{
    // Another buffer may have been bound to the target since Map, and unmapping acts on the bound
    // one.
    Bind();
    if (gGles.unmapBuffer != nullptr)
        gGles.unmapBuffer(m_Target);
    m_UpdateFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkUpdated()
{
    m_UpdateFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Pool->GetFrame();
    m_UsedByDraw = true;
}

bool DataBufferGLES::IsInFlight() const
{
    // A buffer used in frame 5 is in flight in frames 5 and 6 and idle from frame 7 on. The flag
    // is needed because the last-use frame starts at 0, which alone would make an untouched buffer
    // look busy in frames 0 and 1.
    return m_UsedByDraw && m_Pool->GetFrame() - m_LastUseFrame < 2;
}

DataBufferPoolGLES::DataBufferPoolGLES() : m_Frame(0), m_Waiting(kMemGfxDevice) {}

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    DeleteAll();
}

size_t DataBufferPoolGLES::GetFreeCount(int binding) const
{
    return binding >= 0 && binding < kDataBufferBindingCount ? m_Free[binding].size() : 0;
}

DataBufferGLES* DataBufferPoolGLES::Acquire(int size, int binding)
{
    if (binding >= 0 && binding < kDataBufferBindingCount)
    {
        FreeList& list = m_Free[binding];
        // The list is ordered by size, so this is the smallest buffer that fits. A request for
        // 1000 bytes accepts 1000 to 1999 and makes a new buffer otherwise. The sum is done in 64
        // bits because doubling a size of 1 GiB or more would overflow an int.
        FreeList::iterator found = list.lower_bound(size);
        // Up to just under twice the size: a much larger buffer would waste
        // its memory for as long as this owner keeps it.
        if (found != list.end() && int64_t(found->first) < int64_t(size) * 2)
        {
            // A reused buffer keeps its storage, its old bytes and its own size, which may exceed
            // the request.
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            return buffer;
        }
    }
    return VANTU_NEW(DataBufferGLES, kMemGfxDevice, *this, size, binding);
}

void DataBufferPoolGLES::InsertFree(DataBufferGLES* buffer)
{
    int binding = buffer->GetBinding();
    if (binding < 0 || binding >= kDataBufferBindingCount)
    {
        // No free list takes it: a buffer of an unknown binding is never reused.
        VANTU_DELETE(buffer, kMemGfxDevice);
        return;
    }
    // The key is the size at this moment, so a buffer must not be given new storage while it sits
    // in a free list.
    m_Free[binding].insert(std::make_pair(int32_t(buffer->GetSize()), buffer));
}

// Takes ownership: the caller must drop its pointer, because the pool may hand the buffer to
// someone else or delete it.
void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (!buffer->IsInFlight())
        InsertFree(buffer);
    else
        m_Waiting.push_back(buffer);
}

void DataBufferPoolGLES::AdvanceFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_Waiting.size();)
    {
        DataBufferGLES* buffer = m_Waiting[i];
        if (!buffer->IsInFlight())
        {
            // The last waiting buffer fills the gap and i stays put, so that the moved one is
            // examined next.
            m_Waiting[i] = m_Waiting[m_Waiting.size() - 1];
            m_Waiting.pop_back();
            InsertFree(buffer);
        }
        else
        {
            ++i;
        }
    }
    if (m_Frame % 10 == 0)
        EvictOld();
}

void DataBufferPoolGLES::EvictOld()
{
    for (int binding = 0; binding < kDataBufferBindingCount; ++binding)
    {
        FreeList& list = m_Free[binding];
        for (FreeList::iterator it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Large buffers age faster: holding them costs more.
            float age = float(uint32_t(m_Frame - buffer->GetLastUseFrame())) +
                        std::min(float(buffer->GetSize()) * 0.00016666666f, 50.0f);
            // The size adds about one frame of age per 6000 bytes, up to 50. A tiny buffer thus
            // goes some 59 frames after its last use, one of 60000 bytes after about 49 and one of
            // 300000 bytes or more after about 9, rounded up to the next tenth frame.
            if (age >= 59.0f)
            {
                it = list.erase(it);
                VANTU_DELETE(buffer, kMemGfxDevice);
            }
            else
            {
                ++it;
            }
        }
    }
}

void DataBufferPoolGLES::ForgetAll()
{
    for (DataBufferGLES* buffer : m_Waiting)
    {
        // With the name zeroed the destructor skips glDeleteBuffers, which in a new context could
        // delete an unrelated buffer that got the same name. Buffers still held by an owner are
        // not reached from here.
        buffer->ForgetName();
        VANTU_DELETE(buffer, kMemGfxDevice);
    }
    m_Waiting.clear();
    for (FreeList& list : m_Free)
    {
        for (auto& entry : list)
        {
            entry.second->ForgetName();
            VANTU_DELETE(entry.second, kMemGfxDevice);
        }
        list.clear();
    }
}

void DataBufferPoolGLES::DeleteAll()
{
    // Waiting buffers need no delay here: GL finishes the draws already issued with a buffer even
    // after its name is deleted.
    for (DataBufferGLES* buffer : m_Waiting)
        VANTU_DELETE(buffer, kMemGfxDevice);
    m_Waiting.clear();
    for (FreeList& list : m_Free)
    {
        for (auto& entry : list)
            VANTU_DELETE(entry.second, kMemGfxDevice);
        list.clear();
    }
}

DataBufferPoolGLES& GetDataBufferPoolGLES()
{
    if (s_Pool == nullptr)
        s_Pool = VANTU_NEW(DataBufferPoolGLES, kMemGfxDevice);
    return *s_Pool;
}

void AdvanceDataBufferFrame()
{
    GetDataBufferPoolGLES().AdvanceFrame();
}
