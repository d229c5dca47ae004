#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/PointerTracker.h"
#include "Runtime/Threads/Mutex.h"

// System heap blocks with a size header, tracked one bit per 16 bytes so that
// the allocator can tell its own pointers from any other.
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

    // Per block: the header word plus the tracking share the counters assume.
    static const size_t kBlockBookkeeping = 23;

private:
    PointerTracker m_Tracker;
    Mutex m_Mutex;

    bool RegisterBlock(void* user, size_t size);
    void UnregisterBlock(void* user, size_t size);
    void ReportTrackingFailure();
};
