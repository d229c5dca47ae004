#include "Runtime/Memory/VantuDefaultAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Memory/MemoryLog.h"

VantuDefaultAllocator::VantuDefaultAllocator(const char* name) : BaseAllocator(name) {}

VantuDefaultAllocator::~VantuDefaultAllocator() = default;

bool VantuDefaultAllocator::RegisterBlock(void* user, size_t size)
{
    ScopedMutexLock lock(m_Mutex);
    uint64_t bookkeeping = 0;
    if (!m_Tracker.Add(user, bookkeeping))
        return false;
    m_TotalAllocatedBytes += size;
    m_BookKeepingMemoryUsage += kBlockBookkeeping + bookkeeping;
    RaisePeak();
    m_NumAllocations++;
    m_TotalReservedBytes += size + kBlockBookkeeping;
    return true;
}

void VantuDefaultAllocator::UnregisterBlock(void* user, size_t size)
{
    // Called with the mutex held.
    uint64_t bookkeeping = m_BookKeepingMemoryUsage;
    m_Tracker.Remove(user, bookkeeping);
    m_TotalAllocatedBytes -= size;
    m_BookKeepingMemoryUsage = bookkeeping - kBlockBookkeeping;
    m_NumAllocations--;
    m_TotalReservedBytes -= size + kBlockBookkeeping;
}

void VantuDefaultAllocator::ReportTrackingFailure()
{
    // A block that cannot be tracked cannot be told apart from a foreign
    // pointer later, so it is not handed out.
    MemoryLogError("Using memoryadresses from more that 16GB of memory", 121);
}

void* VantuDefaultAllocator::Allocate(size_t size, int align)
{
    void* user = HeapBlock::AllocateFromSystem(size, align);
    if (user != nullptr && !RegisterBlock(user, size))
    {
        HeapBlock::FreeToSystem(user);
        ReportTrackingFailure();
        return nullptr;
    }
    return user;
}

void VantuDefaultAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    size_t size = HeapBlock::Size(p);
    {
        ScopedMutexLock lock(m_Mutex);
        UnregisterBlock(p, size);
    }
    HeapBlock::FreeToSystem(p);
}

bool VantuDefaultAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // The ownership test and the unregistration under one lock: a free is one
    // lookup, not two.
    size_t size;
    {
        ScopedMutexLock lock(m_Mutex);
        if (!m_Tracker.Contains(p))
            return false;
        size = HeapBlock::Size(p);
        UnregisterBlock(p, size);
    }
    HeapBlock::FreeToSystem(p);
    return true;
}

void* VantuDefaultAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (HeapBlock::SystemSizeOverflows(size, align))
        return nullptr;

    size_t oldSize = HeapBlock::Size(p);
    void* oldBlock = HeapBlock::Start(p);
    size_t oldOffset = (char*)p - (char*)oldBlock;
    {
        ScopedMutexLock lock(m_Mutex);
        UnregisterBlock(p, oldSize);
    }

    void* block = LowLevelAllocator::Realloc(oldBlock, HeapBlock::SystemSize(size, align), 0);
    if (block == nullptr)
    {
        if (!RegisterBlock(p, oldSize))
        {
            // The old block is intact but can no longer be tracked.
            ReportTrackingFailure();
            abort();
        }
        return nullptr;
    }

    uintptr_t start = (uintptr_t)block;
    uintptr_t user = HeapBlock::AlignUp(start + HeapBlock::kHeaderSize, align);
    if (user - start != oldOffset)
        memmove((void*)user, (char*)block + oldOffset, size < oldSize ? size : oldSize);
    void* result = HeapBlock::Write(block, size, align);
    if (!RegisterBlock(result, size))
    {
        ReportTrackingFailure();
        abort();
    }
    return result;
}

bool VantuDefaultAllocator::Contains(const void* p)
{
    ScopedMutexLock lock(m_Mutex);
    return m_Tracker.Contains(p);
}

size_t VantuDefaultAllocator::GetPtrSize(const void* p) const
{
    return HeapBlock::Size(p);
}
