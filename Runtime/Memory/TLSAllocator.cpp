/*
 * Forwards temporary-memory calls to the calling thread's own StackAllocator, found through a
 * thread-local pointer, so the forwarding itself takes no lock. ThreadInitialize sets that pointer
 * and records the stack in m_Slots; ThreadCleanup undoes both and destroys the stack. The slots
 * let the size and count queries reach other threads' stacks, under one mutex. A thread with no
 * stack gets null, false or zero, and its frees do nothing.
 */
#include "Runtime/Memory/TLSAllocator.h"

#include <new>

#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
int s_InstanceCount = 0;

// Guards the registration slots. Built on first use and never destroyed, so
// that threads ending during process exit can still unregister.
Mutex& SlotMutex()
{
    // A raw byte array has no destructor to run at exit, and the static pointer's initialisation
    // runs once even when threads race here.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
}  // namespace

constinit thread_local StackAllocator* TLSAllocator::s_CurrentStack = nullptr;

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name), m_Slots()
{
    // s_CurrentStack is static, so a second instance would share each thread's pointer with the
    // first.
    if (AtomicAdd(&s_InstanceCount, 1) > 1)
        MemoryLogError("Only one instance of the TLS allocator is allowed because of TLS implementation", 19);
}

TLSAllocator::~TLSAllocator()
{
    AtomicAdd(&s_InstanceCount, -1);
}

void* TLSAllocator::Reallocate(void* p, size_t size, int align)
{
    StackAllocator* stack = s_CurrentStack;
    return stack != nullptr ? stack->Reallocate(p, size, align) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    StackAllocator* stack = s_CurrentStack;
    if (stack != nullptr)
        stack->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p)
{
    // Asks the calling thread's stack and its overflow allocator, so a block inside another
    // thread's stack gives false.
    StackAllocator* stack = s_CurrentStack;
    return stack != nullptr && stack->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    StackAllocator* stack = s_CurrentStack;
    return stack != nullptr ? stack->GetPtrSize(p) : 0;
}

bool TLSAllocator::IsAssigned() const
{
    return s_CurrentStack != nullptr;
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    // The cast is unchecked: the caller must pass a StackAllocator allocated under kMemManager,
    // because ThreadCleanup destroys and frees it.
    StackAllocator* stack = static_cast<StackAllocator*>(allocator);
    s_CurrentStack = stack;
    ScopedMutexLock lock(SlotMutex());
    // A thread beyond the slots keeps working; it only misses from the sums.
    for (StackAllocator*& slot : m_Slots)
    {
        if (slot == nullptr)
        {
            slot = stack;
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = s_CurrentStack;
    // Cleared first, so nothing run below on this thread can reach the dying stack.
    s_CurrentStack = nullptr;
    if (stack == nullptr)
        return;
    {
        ScopedMutexLock lock(SlotMutex());
        for (StackAllocator*& slot : m_Slots)
        {
            if (slot == stack)
            {
                slot = nullptr;
                break;
            }
        }
    }
    // The destructor gives back the stack's block; the object's own memory is freed separately.
    stack->~StackAllocator();
    FreeWithLabel(stack, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    StackAllocator* stack = s_CurrentStack;
    if (stack != nullptr)
        stack->FrameMaintenance(cleanup);
}

// Summed under the slot lock: a thread that ends meanwhile destroys its
// allocator only after leaving the slots.
size_t TLSAllocator::SumOverSlots(size_t (StackAllocator::*counter)() const) const
{
    size_t total = 0;
    ScopedMutexLock lock(SlotMutex());
    for (StackAllocator* slot : m_Slots)
    {
        // Owners may be allocating meanwhile, so the total is not a snapshot of one instant.
        if (slot != nullptr)
            total += (slot->*counter)();
    }
    return total;
}

int TLSAllocator::GetRegisteredThreadCount() const
{
    int count = 0;
    ScopedMutexLock lock(SlotMutex());
    for (StackAllocator* slot : m_Slots)
        count += slot != nullptr ? 1 : 0;
    return count;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverSlots(&StackAllocator::GetAllocatedMemorySize);
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverSlots(&StackAllocator::GetReservedMemorySize);
}

size_t TLSAllocator::GetBookKeepingMemorySize() const
{
    return SumOverSlots(&StackAllocator::GetBookKeepingMemorySize);
}
