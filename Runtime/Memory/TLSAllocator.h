#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/StackAllocator.h"

// The thread-temporary allocator: hands each thread its own StackAllocator,
// found through thread-local storage. The storage slot is process-wide, which
// is why only one instance may exist.
class TLSAllocator final : public BaseAllocator
{
public:
    enum
    {
        kMaxRegisteredThreads = 128
    };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAssigned() const override;
    bool CheckIntegrity() override { return true; }

    // Summed over the registered stack allocators.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    // The threads whose stacks the sums cover (at most kMaxRegisteredThreads).
    int GetRegisteredThreadCount() const;

    // Takes a StackAllocator built under label "Manager" for the calling thread.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Destroys the calling thread's StackAllocator and frees it under "Manager".
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack allocator, or null when it has none.
    StackAllocator* GetCurrentAllocator() const { return s_CurrentStack; }
    static StackAllocator* CurrentThreadStack() { return s_CurrentStack; }

private:
    // Threads the engine did not create have none: null. Constant-initialised,
    // so reading it is one thread-relative load with no set-up call.
    static constinit thread_local StackAllocator* s_CurrentStack;

    StackAllocator* m_Slots[kMaxRegisteredThreads];

    size_t SumOverSlots(size_t (StackAllocator::*counter)() const) const;
};

// Label "TempAlloc" comes here on every request: inline, so that a caller
// holding a TLSAllocator reaches the stack without a further call.

inline void* TLSAllocator::Allocate(size_t size, int align)
{
    StackAllocator* stack = s_CurrentStack;
    return stack != nullptr ? stack->Allocate(size, align) : nullptr;
}

inline bool TLSAllocator::TryDeallocate(void* p)
{
    StackAllocator* stack = s_CurrentStack;
    return stack != nullptr && stack->TryDeallocate(p);
}
