#pragma once

#include <cstddef>
#include <cstdint>

// Every allocator of the engine. The memory manager routes labels to these.
//
// Reallocate contract for every allocator: a null pointer allocates; when the
// new block cannot be had the result is null and the old block stays
// allocated, with its contents and its accounting unchanged.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) = 0;
    virtual void Deallocate(void* p) = 0;
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingMemoryUsage; }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations; }

    // Per-thread hooks: the thread-temporary allocator overrides these.
    virtual void ThreadInitialize(BaseAllocator* allocator) { (void)allocator; }
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) { (void)cleanup; }

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    int32_t m_NumAllocations = 0;
    uint64_t m_TotalAllocatedBytes = 0;
    uint64_t m_TotalReservedBytes = 0;
    uint64_t m_PeakAllocatedBytes = 0;
    uint64_t m_BookKeepingMemoryUsage = 0;

    void RaisePeak()
    {
        if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    }

    // Where a block cannot change size in place: a new block from this
    // allocator, what fits of the old one copied over, the old one freed.
    // When no new block can be had the old one stays as it was.
    void* ReallocateByCopy(void* p, size_t oldSize, size_t size, int align);
};

// The system heap under every allocator. Free and reallocate take the old size,
// which the system layer ignores.
struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    static void* Calloc(size_t count, size_t size);
    static void* Realloc(void* p, size_t size, size_t oldSize);
    static void Free(void* p, size_t oldSize);
};
