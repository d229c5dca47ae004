#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ConcurrentPointerTracker.h"
#include "Runtime/Threads/Mutex.h"

struct DefaultThreadRecord;

// System heap blocks with a size header, recorded one bit per 16 bytes so
// that the allocator can tell its own pointers from any other.
//
// Each thread keeps the small blocks it frees (by size class, up to
// KeptBlocks::kMaxSize) for its next requests, and counts its own share of
// the allocator's totals in a record of its own, written without a lock;
// the counters add the records up when they are read. A kept block is not
// counted and not contained. The peak is exact while one thread allocates;
// with several it may add each thread's own high-water mark.
class VantuDefaultAllocator : public BaseAllocator
{
public:
    explicit VantuDefaultAllocator(const char* name);
    ~VantuDefaultAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;
    void ThreadCleanup() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // Per block: the header word plus the tracking share the counters assume.
    static const size_t kBlockBookkeeping = 23;

private:
    friend struct DefaultThreadRecord;

    ConcurrentPointerTracker m_Tracker;
    mutable Mutex m_Mutex;
    int m_LiveSlot;
    // Under the mutex: the totals of threads without a record here (and of
    // records folded in when their thread ended), and the records in use.
    int64_t m_Bytes = 0;
    int64_t m_Count = 0;
    DefaultThreadRecord* m_Records = nullptr;

    DefaultThreadRecord* Record();
    __attribute__((noinline)) void* AllocateFull(size_t size, int align);
    __attribute__((noinline)) bool TryDeallocateFull(void* p);
    DefaultThreadRecord* AdoptRecord(DefaultThreadRecord*& slot);
    void Count(DefaultThreadRecord* record, int64_t bytes, int64_t count);
    void CountLocked(int64_t bytes, int64_t count);
    void Fold(DefaultThreadRecord& record);
    void SumLocked(int64_t& bytes, int64_t& count, int64_t* peak) const;
    void ReportTrackingFailure();
};
