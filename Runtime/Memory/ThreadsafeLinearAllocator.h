#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Temporary memory that any thread may allocate and free: a set of blocks,
// each filled linearly and reused once everything in it has been freed. The
// common path is two atomic adds with no lock; the mutex only serialises the
// switch to another block. Requests that do not fit, or that arrive while
// every block is in use, spill into "TempOverflow".
class ThreadsafeLinearAllocator final : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    int GetBlockCount() const;
    int GetCurrentBlockIndex() const;
    int GetOverflowAllocationCount() const;

private:
    struct Block
    {
        char* memory;
        int32_t usedOffset;
        int32_t liveAllocations;
    };

    // Opens every overflow block, just before its header.
    struct OverflowLink
    {
        OverflowLink* previous;
        OverflowLink* next;
        void* user;
        void* unused;
    };

    Block* m_Blocks;
    int32_t m_CurrentBlock;  // -1 when there is none
    int32_t m_NumBlocks;
    int32_t m_OverflowAllocations;
    int32_t m_BlockSize;
    int32_t m_MaxBlocks;
    Mutex m_Mutex;
    // Live overflow blocks, under the mutex.
    OverflowLink* m_OverflowList;

    bool AcquireBlock();
    bool ReuseDrainedBlock();
    void MakeCurrent(int index);
    void* AllocateOverflow(size_t size, uint64_t alignment, uint64_t total);
    static void* WriteHeader(char* region, char* start, size_t size, uint64_t alignment, int index,
                             uint32_t overflowBit);
};
