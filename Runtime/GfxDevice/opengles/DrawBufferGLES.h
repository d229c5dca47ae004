#pragma once

// The OpenGL ES device's vertex and index buffers. Each holds one GL data
// buffer at a time and swaps it for a fresh one from the pool whenever the
// GPU may still read what a write replaces, so a rewrite never waits for
// earlier draws. A write wholly past every byte written into the data buffer
// since it was taken replaces nothing a draw reads, so it goes into the same
// buffer: a ring of chunks appended and drawn one after another is never
// copied.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;

// Usage mode to data-buffer binding.
struct VertexBufferUsageMapperGLES
{
    static int BindingForUsage(int usage);
    enum
    {
        kInitialBinding = 0
    };
};
struct IndexBufferUsageMapperGLES
{
    static int BindingForUsage(int usage);
    enum
    {
        kInitialBinding = 3
    };
};

// The work shared by both kinds; the template below only picks the base class
// and the usage table.
class DrawBufferStorageGLES
{
public:
    explicit DrawBufferStorageGLES(int binding);
    ~DrawBufferStorageGLES();
    DrawBufferStorageGLES(const DrawBufferStorageGLES&) = delete;
    DrawBufferStorageGLES& operator=(const DrawBufferStorageGLES&) = delete;

    // Makes sure the data buffer holds size bytes and may be written now.
    // With keepContents, bytes of a replaced buffer survive in the new one.
    void EnsureDataBuffer(size_t size, bool keepContents);
    void ReleaseDataBuffer();
    // Whether bytes [offset, end) can be written into the current data
    // buffer as it stands, even while draws read it.
    bool AppendsInPlace(size_t offset, size_t end) const;

    DataBufferGLES* m_DataBuffer;
    int32_t m_Binding;
    int32_t m_UsageValue;
    dynamic_array<uint8_t> m_Staging;
    bool m_Mapped;
    size_t m_WriteOffset;
    size_t m_MappedOffset;
    // Bytes from 0 that may hold data written into the current data buffer
    // since it was taken: only these can be read by its draws.
    size_t m_WrittenEnd;
    // The owner no longer needs the contents (a ring that wrapped).
    bool m_Discarded;
};

template <class Base, class UsageMapper>
class DrawBufferGLES : public Base
{
public:
    DrawBufferGLES() : m_Storage(UsageMapper::kInitialBinding) {}

    // (Re)defines the contents: size bytes from data (null leaves them undefined).
    void Update(int usage, int value, size_t size, const void* data);
    // A pointer to write size bytes (0: the whole buffer) at offset; null
    // when the range lies outside the buffer.
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytesWritten);
    // The next partial write need not keep the bytes it does not cover.
    void DiscardContents() override { m_Storage.m_Discarded = true; }
    // A data buffer of size bytes that may be written now (transform
    // feedback writes it on the GPU; nothing is copied from the old one).
    void EnsureDataBuffer(size_t size) { m_Storage.EnsureDataBuffer(size, false); }

    DataBufferGLES* GetDataBuffer() const { return m_Storage.m_DataBuffer; }
    int GetBinding() const { return m_Storage.m_Binding; }
    int GetUsageValue() const { return m_Storage.m_UsageValue; }
    bool HasStaging() const { return m_Storage.m_Staging.capacity() != 0; }
    // The GPU reads the current data buffer in this frame.
    void MarkUsed();

private:
    DrawBufferStorageGLES m_Storage;
};

typedef DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES> VertexBufferGLES;
typedef DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES> IndexBufferGLES;

extern template class DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES>;
extern template class DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES>;
