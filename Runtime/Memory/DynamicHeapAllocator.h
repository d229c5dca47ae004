#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

typedef struct TlsfControl* tlsf_t;

// Pools of system memory managed by TLSF, plus separately allocated large
// blocks. It serves every label until the allocator set exists, and owns
// whatever was allocated before that.
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(uint32_t poolSize, size_t splitLimit, bool useLocking, int unused, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    // The size class a request is served from: TLSF's 32 steps per power of two.
    static size_t RoundedRequestSize(size_t size, int align);

    int GetPoolCount() const;

private:
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        tlsf_t tlsf;
        void* memory;
        uint32_t size;
        uint32_t allocationCount;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* block;
        void* user;
        size_t totalSize;
        size_t size;
    };

    size_t m_SplitLimit;
    PoolElement m_SmallPools;  // sentinels of circular lists
    PoolElement m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;

    PoolElement& PoolListFor(size_t roundedSize) { return roundedSize < m_SplitLimit ? m_SmallPools : m_LargePools; }
    PoolElement* FindPoolContaining(const void* p) const;
    LargeAllocation* FindLarge(const void* p) const;
    void* AllocateFromPools(PoolElement& list, size_t size, size_t rounded, int align);
    PoolElement* CreatePool(PoolElement& list, size_t size);
    void* AllocateLarge(size_t size, int align);
    void FreePoolBlock(PoolElement* pool, void* p);
    void FreeLarge(LargeAllocation* large);

    static void Unlink(PoolElement* pool);
    static void PushFront(PoolElement& list, PoolElement* pool);

    struct OptionalLock
    {
        OptionalLock(const DynamicHeapAllocator& owner, bool lock) : m_Mutex(lock ? &owner.m_Mutex : nullptr)
        {
            if (m_Mutex)
                m_Mutex->Lock();
        }
        ~OptionalLock()
        {
            if (m_Mutex)
                m_Mutex->Unlock();
        }
        Mutex* m_Mutex;
    };
};
