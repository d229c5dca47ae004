#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

struct JobBlockCache;

// Temporary memory that any thread may allocate and free: a set of blocks,
// each filled linearly and reused once everything in it has been freed. The
// common path is two atomic adds with no lock; the mutex only serialises the
// switch to another block. Requests that do not fit, or that arrive while
// every block is in use, spill into "TempOverflow".
//
// Threads are spread over a few lanes, each with its own current block: with
// one current block for all, every allocation of every thread would fight
// over the same counters.
//
// The engine's own instance also keeps, per thread, the small blocks that
// thread freed from its lane's current block, by size class: the next request
// of the class takes one back without an atomic operation. A kept block still
// counts as live in its block, which therefore cannot start over while any
// thread keeps one; a thread takes blocks from its lane in batches and gives
// kept ones back in batches, and gives all back when it ends.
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
    // Gives the calling thread's kept blocks back.
    void ThreadCleanup() override;

    // Turns the per-thread caches on; false when too many instances keep
    // blocks already (this one then works without).
    bool EnableThreadCaches();

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    int GetBlockCount() const;
    // The current block of the calling thread's lane (-1 when it has none).
    int GetCurrentBlockIndex() const;

    enum
    {
        kLaneCount = 8
    };
    int GetOverflowAllocationCount() const;

private:
    // One cache line each, so that lanes filling different blocks do not share one.
    struct alignas(64) Block
    {
        char* memory;
        int32_t usedOffset;
        int32_t liveAllocations;
    };
    struct alignas(64) Lane
    {
        int32_t current;  // -1 when there is none
    };

    // Opens every overflow block, just before its header.
    struct OverflowLink
    {
        OverflowLink* previous;
        OverflowLink* next;
        void* user;
        void* unused;
    };

    // The block table, aligned to a cache line inside its allocation.
    size_t BlockTableBytes() const
    {
        return sizeof(Block) * (size_t)(m_MaxBlocks > 0 ? m_MaxBlocks : 1) + alignof(Block) - 1;
    }
    void* m_BlockTable;
    Block* m_Blocks;
    Lane m_Lanes[kLaneCount];
    int32_t m_NumBlocks;
    int32_t m_OverflowAllocations;
    int32_t m_BlockSize;
    int32_t m_MaxBlocks;
    Mutex m_Mutex;
    // Live overflow blocks, under the mutex.
    OverflowLink* m_OverflowList;
    // Names this instance in the threads' caches; 0 while it keeps no blocks.
    uint64_t m_CacheIdentifier;

    friend struct JobBlockCache;

    char* CarveFromLane(int32_t total, int32_t wanted, int32_t& carved, int& index);
    void* AllocateCached(size_t size);
    void* Refill(JobBlockCache& cache, int sizeClass, size_t size);
    bool KeepFreed(void* p, int index, size_t size);
    void GiveBack(JobBlockCache& cache, int sizeClass, int32_t count);
    void ReleaseLive(int index, int32_t count);
    bool AcquireBlock(Lane& lane);
    bool ReuseDrainedBlock(Lane& lane);
    bool IsCurrentInAnyLane(int index) const;
    bool TryRestart(int index);
    void MakeCurrent(Lane& lane, int index);
    static int CallingThreadLane();
    void* AllocateOverflow(size_t size, uint64_t alignment, uint64_t total);
    static void* WriteHeader(char* region, char* start, size_t size, uint64_t alignment, int index,
                             uint32_t overflowBit);
};
