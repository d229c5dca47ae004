// The process-wide operator new and operator delete. Every C++ allocation of
// the process, including those of libraries we call and of threads the engine
// did not start, goes through the memory manager under label "NewDelete".
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

extern constinit thread_local bool t_HasThreadMemory;

namespace Vantu
{
// Named by the link options of the core library, so that this file is part of
// every program even when nothing else references it.
extern const int kNewDeleteReplaced;
const int kNewDeleteReplaced = 1;
}  // namespace Vantu

namespace
{
// Call counters, one cache line per group of threads: a single shared counter
// would make every thread's operator new fight over one line.
const int kCounterShards = 64;
struct alignas(64) CounterShard
{
    size_t calls = 0;
    size_t foreignThreadCalls = 0;
};
CounterShard s_Counters[kCounterShards];
int s_NextShard = 0;
thread_local int t_Shard = -1;

inline void CountNewCall()
{
    if (t_Shard < 0)
        t_Shard = (AtomicAdd<kAtomicRelaxed>(&s_NextShard, 1) - 1) % kCounterShards;
    // A load and a store, not a locked add: a shard is almost always written
    // by one thread, and a count lost when two share one does no harm.
    CounterShard& shard = s_Counters[t_Shard];
    AtomicStore<kAtomicRelaxed>(&shard.calls, AtomicLoad<kAtomicRelaxed>(&shard.calls) + 1);
    if (!t_HasThreadMemory)
        AtomicStore<kAtomicRelaxed>(&shard.foreignThreadCalls,
                                    AtomicLoad<kAtomicRelaxed>(&shard.foreignThreadCalls) + 1);
}

// The throwing operator new must never return null to its caller (that is
// undefined behaviour for every C++ caller). The memory manager has already
// reported the failure, so the process ends here.
[[noreturn]] void NewFailed(size_t size)
{
    fprintf(stderr, "operator new could not allocate %zu bytes: stopping.\n", size);
    fflush(stderr);
    abort();
}

inline void* NewBlock(size_t size, int align, const char* file)
{
    CountNewCall();
    if (size == 0)
        size = 4;
    // The label's allocator directly: "NewDelete" never changes its route
    // while the manager is active. A failure takes the routed path, which
    // reports it.
    if (IphoneNewLabelAllocator* allocator = IphoneNewLabelAllocator::GetPrimary())
    {
        if (void* p = allocator->Allocate(size, align))
            return p;
    }
    void* p = AllocateWithLabel(size, align, kMemNewDelete, kAllocateOptionNone, file, 0);
    if (p == nullptr)
        NewFailed(size);
    return p;
}

inline void* NewBlockNoThrow(size_t size, int align, const char* file) noexcept
{
    CountNewCall();
    if (IphoneNewLabelAllocator* allocator = IphoneNewLabelAllocator::GetPrimary())
    {
        if (void* p = allocator->Allocate(size, align))
            return p;
    }
    return AllocateWithLabel(size, align, kMemNewDelete, kAllocateOptionNone, file, 0);
}

// A block of the label's allocator goes straight back to it; any other
// (temporary, early or foreign blocks) takes the routed path and its owner.
inline void DeleteBlock(void* p) noexcept
{
    IphoneNewLabelAllocator* allocator = IphoneNewLabelAllocator::GetPrimary();
    if (allocator != nullptr && allocator->TryDeallocate(p))
        return;
    FreeWithLabel(p, kMemNewDelete);
}

inline int Alignment(std::align_val_t align)
{
    return (int)align < 16 ? 16 : (int)align;
}
}  // namespace

size_t GetNewDeleteCallCount()
{
    size_t total = 0;
    for (const CounterShard& shard : s_Counters)
        total += AtomicLoad<kAtomicRelaxed>(&shard.calls);
    return total;
}

size_t GetNewDeleteForeignThreadCallCount()
{
    size_t total = 0;
    for (const CounterShard& shard : s_Counters)
        total += AtomicLoad<kAtomicRelaxed>(&shard.foreignThreadCalls);
    return total;
}

void* operator new(size_t size)
{
    return NewBlock(size, 16, "Overloaded New");
}
void* operator new[](size_t size)
{
    return NewBlock(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, 16, "Overloaded New");
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t align)
{
    return NewBlock(size, Alignment(align), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t align)
{
    return NewBlock(size, Alignment(align), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, Alignment(align), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewBlockNoThrow(size, Alignment(align), "Overloaded New[]");
}

void operator delete(void* p) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p) noexcept
{
    DeleteBlock(p);
}
void operator delete(void* p, size_t) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p, size_t) noexcept
{
    DeleteBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    DeleteBlock(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    DeleteBlock(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(p);
}
