#pragma once

// The pieces every constant of the animation runtime is made of. A blob is a
// tree of plain records living in one allocator; a reference from one record
// to another is a distance from the reference itself, so the whole tree can
// be copied byte for byte to another address and keeps working there.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Memory/MemoryLabels.h"

namespace Kinemot
{
// Four 32-bit lanes, 16-byte aligned: positions (w 0), quaternions
// (x, y, z, w) and scales (w 1) all travel in it.
struct alignas(16) float4
{
    float x, y, z, w;

    static constexpr uint64_t kStoredSize = 16;
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// Translation, rotation and scale. A new one is the identity.
struct alignas(16) xform
{
    float4 t{0, 0, 0, 0};
    float4 q{0, 0, 0, 1};
    float4 s{1, 1, 1, 1};

    static constexpr uint64_t kStoredSize = 48;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

// A self-relative reference. The second word keeps the last resolution for
// debuggers; the offset is the truth, so a copied blob resolves to its own
// records. Reading through a const reference resolves without storing, so
// evaluation jobs that share a blob never write to it.
template <class T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0), m_Resolved(nullptr) {}
    // A copy at another address would point elsewhere: blobs are copied as
    // bytes, never record by record.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get()
    {
        m_Resolved = Resolve();
        return m_Resolved;
    }
    const T* Get() const { return Resolve(); }
    T* operator->() { return Get(); }
    const T* operator->() const { return Get(); }
    T& operator*() { return *Get(); }
    const T& operator*() const { return *Get(); }
    T& operator[](size_t i) { return Get()[i]; }
    const T& operator[](size_t i) const { return Get()[i]; }

    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : (int64_t)((intptr_t)target - (intptr_t)&m_Offset);
        m_Resolved = target;
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }
    int64_t GetOffset() const { return m_Offset; }

private:
    T* Resolve() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>((intptr_t)&m_Offset + (intptr_t)m_Offset);
    }

    int64_t m_Offset;
    T* m_Resolved;
};

namespace memory
{
// The allocator every blob is built in. Blobs are released as a whole with
// their allocator, so records are never destroyed one by one and the
// interface has no virtual destructor.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

    // One default-constructed record, or null when the allocator has no room.
    template <class T>
    T* Construct()
    {
        void* storage = Allocate(sizeof(T), alignof(T));
        return storage == nullptr ? nullptr : new (storage) T();
    }
    // count default-constructed elements in one piece; null for 0.
    template <class T>
    T* ConstructArray(size_t count)
    {
        if (count == 0)
            return nullptr;
        T* elements = static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
        if (elements != nullptr)
            for (size_t i = 0; i < count; ++i)
                new (&elements[i]) T();
        return elements;
    }

protected:
    ~Allocator() = default;
};

// Bump allocation from a chain of blocks under the Animation label. Nothing
// is freed before ReleaseAll: re-reading a blob abandons the replaced arrays
// inside the chain.
class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(uint64_t blockSize);
    ~ChainedAllocator();
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Starts a fresh block able to hold bytes, so that a blob of known size
    // lands in one piece; 0 does nothing.
    void Reserve(uint64_t bytes);
    void ReleaseAll();

    uint64_t GetBlockSize() const { return m_BlockSize; }
    void SetBlockSize(uint64_t size) { m_BlockSize = size; }
    size_t GetBlockCount() const;
    // The capacity of the block allocations now come from (0 when empty).
    uint64_t GetTailCapacity() const;
    // Bytes of the tail block still free behind the bump pointer.
    uint64_t GetTailRemaining() const;

private:
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        uint64_t capacity;
    };
    void AppendBlock(uint64_t capacity);

    Block* m_Head;
    Block* m_Tail;
    uint8_t* m_Bump;
    uint64_t m_BlockSize;
};

// Allocation straight from the memory manager under one label.
class KinemotAllocator : public Allocator
{
public:
    explicit KinemotAllocator(MemLabelIdentifier label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

private:
    MemLabelIdentifier m_Label;
};

// Allocation from a buffer the caller owns; null once it is full.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* buffer, size_t size) : m_Position((uint8_t*)buffer), m_Buffer((uint8_t*)buffer), m_Size(size)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

private:
    uint8_t* m_Position;
    uint8_t* m_Buffer;
    size_t m_Size;
};
}  // namespace memory
}  // namespace Kinemot
