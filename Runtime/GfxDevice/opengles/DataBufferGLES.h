#pragma once

// GL buffer objects as the OpenGL ES device keeps them: every vertex, index
// and uniform buffer lives in a DataBufferGLES taken from one process-wide
// pool. Bytes a draw of this or the previous frame read are never written
// again: their owner takes a fresh buffer and the old one waits in the pool
// until the GPU is done with it.

#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"

class DataBufferPoolGLES;

enum DataBufferBindingGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferTransformFeedback = 2,
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    kDataBufferStaticUniform = 5,
    kDataBufferDynamicUniform = 6,
    kDataBufferBindingCount = 7,
};

class DataBufferGLES
{
public:
    DataBufferGLES(DataBufferPoolGLES& pool, int size, int binding);
    // Deletes the GL buffer unless its name was forgotten (context loss).
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // glBufferData of size bytes (data may be null).
    void SetStorage(int size, const void* data);
    // Storage of at least size bytes, allocated only when missing or short.
    void EnsureStorage(int size);
    void Upload(int offset, int size, const void* data);
    void* Map(int offset, int size, uint32_t access);
    void FlushMapped(int offset, int size);
    void Unmap();
    // A draw reads the buffer in the pool's current frame.
    void MarkUsed();
    // The GPU wrote the contents in the pool's current frame.
    void MarkUpdated();
    bool IsInFlight() const;

    uint32_t GetName() const { return m_Name; }
    int GetSize() const { return m_Size; }
    int GetBinding() const { return m_Binding; }
    uint32_t GetTarget() const { return m_Target; }
    uint32_t GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_StorageAllocated; }
    int GetLastUseFrame() const { return m_LastUseFrame; }
    bool WasUsedByDraw() const { return m_UsedByDraw; }
    void ForgetName() { m_Name = 0; }

private:
    void Bind();

    DataBufferPoolGLES* m_Pool;
    uint32_t m_Name;
    int32_t m_Size;
    int32_t m_Binding;
    uint32_t m_Target;
    uint32_t m_Usage;
    bool m_StorageAllocated;
    // A buffer no draw has read cannot be in flight, whatever the frame.
    bool m_UsedByDraw;
    int32_t m_StorageFrame;
    int32_t m_UpdateFrame;
    int32_t m_LastUseFrame;
};

class DataBufferPoolGLES
{
public:
    DataBufferPoolGLES();
    ~DataBufferPoolGLES();

    // The smallest free buffer of the binding that holds size bytes and is
    // less than twice as large, else a new one.
    DataBufferGLES* Acquire(int size, int binding);
    // Free at once when no draw of the last two frames read it, else later.
    void Release(DataBufferGLES* buffer);
    // The device's end of frame: waiting buffers that aged move to the free
    // lists, and every tenth frame old free buffers are deleted.
    void AdvanceFrame();
    // Context loss: every pooled buffer is freed without a GL call.
    void ForgetAll();
    // Deletes every pooled buffer (GL names included).
    void DeleteAll();

    int GetFrame() const { return m_Frame; }
    size_t GetWaitingCount() const { return m_Waiting.size(); }
    size_t GetFreeCount(int binding) const;

private:
    void EvictOld();
    void InsertFree(DataBufferGLES* buffer);

    typedef std::multimap<int32_t, DataBufferGLES*, std::less<int32_t>,
                          stl_allocator<std::pair<const int32_t, DataBufferGLES*>, kMemGfxDevice, 16>>
        FreeList;
    int32_t m_Frame;
    dynamic_array<DataBufferGLES*> m_Waiting;
    FreeList m_Free[kDataBufferBindingCount];
};

// The process-wide pool, made on first use.
DataBufferPoolGLES& GetDataBufferPoolGLES();
// For the device's EndFrame.
void AdvanceDataBufferFrame();
// The GL target and usage of a binding; false (with both errors printed) and
// the copy-write target with dynamic usage for a binding outside the table.
bool GetDataBufferTargetAndUsage(int binding, uint32_t* target, uint32_t* usage);
