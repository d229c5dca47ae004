#include "Runtime/Memory/VantuDefaultAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Memory/KeptBlocks.h"
#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Threads/AtomicOps.h"

// One thread's part of one allocator. Plain data: zero is a record in no use.
// Records live on the system heap, not in thread-local storage, so that a
// thread started with a small stack still has room for its own storage.
struct DefaultThreadRecord
{
    VantuDefaultAllocator* owner;
    int32_t ownerIdentifier;
    // The thread's change to its owner's totals: written by the thread alone,
    // read by any thread under the owner's mutex.
    int64_t bytes;
    int64_t count;
    int64_t peakBytes;
    DefaultThreadRecord* next;  // in the owner's list, under its mutex
    KeptBlocks::ClassLists lists;
    KeptBlocks::LeafCache leaves;

    // The thread stops using this record: its counts go into the owner's
    // totals and its kept blocks back to the system (through the owner's
    // record of them while the owner lives).
    void Release()
    {
        if (owner == nullptr)
            return;
        VantuDefaultAllocator* live = KeptBlocks::IsLive(owner, ownerIdentifier) ? owner : nullptr;
        if (live != nullptr)
            live->Fold(*this);
        lists.Drain(
            [live](void* block)
            {
                if (live != nullptr)
                    live->m_Tracker.Remove(block);
                HeapBlock::FreeToSystem(block);
            });
        leaves.Clear();
        owner = nullptr;
        ownerIdentifier = -1;
        bytes = count = peakBytes = 0;
        next = nullptr;
    }
};

namespace
{
constinit thread_local DefaultThreadRecord* t_Records[KeptBlocks::kLiveSlots] = {};
constinit thread_local bool t_RecordsArmed = false;
constinit thread_local bool t_RecordsEnded = false;

struct RecordsFlusher
{
    ~RecordsFlusher()
    {
        // Frees after this point (later thread-exit destructors) take the locked path.
        t_RecordsEnded = true;
        for (DefaultThreadRecord*& record : t_Records)
        {
            if (record == nullptr)
                continue;
            record->Release();
            LowLevelAllocator::Free(record, sizeof(DefaultThreadRecord));
            record = nullptr;
        }
    }
};
thread_local RecordsFlusher t_RecordsFlusher;

inline void AddRelaxed(int64_t& counter, int64_t value)
{
    AtomicStore<kAtomicRelaxed>(&counter, counter + value);
}
}  // namespace

VantuDefaultAllocator::VantuDefaultAllocator(const char* name)
    : BaseAllocator(name), m_LiveSlot(KeptBlocks::ClaimLiveSlot(this))
{
}

VantuDefaultAllocator::~VantuDefaultAllocator()
{
    // Out of the live list first: from here on, threads give their kept
    // blocks of this allocator straight to the system.
    KeptBlocks::ReleaseLiveSlot(m_LiveSlot);
    ThreadCleanup();
}

inline DefaultThreadRecord* VantuDefaultAllocator::Record()
{
    if (m_LiveSlot < 0)
        return nullptr;
    DefaultThreadRecord* record = t_Records[m_LiveSlot];
    // Identifiers start at 1 and are never reused, so the identifier alone
    // names the owner (an unused record holds 0 or -1).
    if (__builtin_expect(record != nullptr && record->ownerIdentifier == m_AllocatorIdentifier, 1))
        return record;
    return AdoptRecord(t_Records[m_LiveSlot]);
}

DefaultThreadRecord* VantuDefaultAllocator::AdoptRecord(DefaultThreadRecord*& slot)
{
    if (t_RecordsEnded)
        return nullptr;
    if (slot == nullptr)
    {
        slot = static_cast<DefaultThreadRecord*>(LowLevelAllocator::Calloc(1, sizeof(DefaultThreadRecord)));
        if (slot == nullptr)
            return nullptr;  // counted under the lock instead
    }
    DefaultThreadRecord& record = *slot;
    if (!t_RecordsArmed)
    {
        // The first record of this thread registers the thread-exit hand-back.
        (void)&t_RecordsFlusher;
        t_RecordsArmed = true;
    }
    // The slot's earlier allocator (one that stood in this live slot before) lets go of it.
    record.Release();
    ScopedMutexLock lock(m_Mutex);
    record.owner = this;
    record.ownerIdentifier = m_AllocatorIdentifier;
    record.next = m_Records;
    m_Records = &record;
    return &record;
}

void VantuDefaultAllocator::Fold(DefaultThreadRecord& record)
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count, peak;
    SumLocked(bytes, count, &peak);
    m_PeakAllocatedBytes = (uint64_t)peak;
    m_Bytes += record.bytes;
    m_Count += record.count;
    DefaultThreadRecord** link = &m_Records;
    while (*link != nullptr && *link != &record)
        link = &(*link)->next;
    if (*link != nullptr)
        *link = record.next;
}

void VantuDefaultAllocator::SumLocked(int64_t& bytes, int64_t& count, int64_t* peak) const
{
    bytes = m_Bytes;
    count = m_Count;
    int64_t peaks = m_Bytes;
    for (const DefaultThreadRecord* record = m_Records; record != nullptr; record = record->next)
    {
        bytes += AtomicLoad<kAtomicRelaxed>(&record->bytes);
        count += AtomicLoad<kAtomicRelaxed>(&record->count);
        peaks += AtomicLoad<kAtomicRelaxed>(&record->peakBytes);
    }
    if (peak != nullptr)
        *peak = peaks > (int64_t)m_PeakAllocatedBytes ? peaks : (int64_t)m_PeakAllocatedBytes;
}

inline void VantuDefaultAllocator::Count(DefaultThreadRecord* record, int64_t bytes, int64_t count)
{
    if (__builtin_expect(record != nullptr, 1))
    {
        AddRelaxed(record->bytes, bytes);
        AddRelaxed(record->count, count);
        if (record->bytes > record->peakBytes)
            AtomicStore<kAtomicRelaxed>(&record->peakBytes, record->bytes);
        return;
    }
    CountLocked(bytes, count);
}

void VantuDefaultAllocator::CountLocked(int64_t bytes, int64_t count)
{
    ScopedMutexLock lock(m_Mutex);
    m_Bytes += bytes;
    m_Count += count;
    int64_t total, blocks;
    SumLocked(total, blocks, nullptr);
    if (total > (int64_t)m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = (uint64_t)total;
}

void VantuDefaultAllocator::ReportTrackingFailure()
{
    // A block that cannot be tracked cannot be told apart from a foreign
    // pointer later, so it is not handed out.
    MemoryLogError("Using memoryadresses from more that 16GB of memory", 121);
}

// The common case, a small request this thread has a kept block for, is a
// leaf that touches only the thread's own record; everything else goes the
// whole way. Keeping the two apart spares the common case the register saves
// the full path needs.
void* VantuDefaultAllocator::Allocate(size_t size, int align)
{
    if (__builtin_expect(align <= 16 && size <= KeptBlocks::kMaxSize && m_LiveSlot >= 0, 1))
    {
        DefaultThreadRecord* record = t_Records[m_LiveSlot];
        if (__builtin_expect(record != nullptr && record->ownerIdentifier == m_AllocatorIdentifier, 1))
        {
            if (void* user = record->lists.Pop(size))
            {
                Count(record, (int64_t)size, 1);
                return user;
            }
        }
    }
    return AllocateFull(size, align);
}

void* VantuDefaultAllocator::AllocateFull(size_t size, int align)
{
    DefaultThreadRecord* record = Record();
    void* user = nullptr;
    // Small requests get a block of their whole class, so that the block can
    // serve any request of the class once it is kept.
    bool small = align <= 16 && size <= KeptBlocks::kMaxSize && m_LiveSlot >= 0;
    if (small && record != nullptr)
        user = record->lists.Pop(size);
    if (user == nullptr)
    {
        user = small ? KeptBlocks::AllocateClassBlock(KeptBlocks::ClassOf(size), size)
                     : HeapBlock::AllocateFromSystem(size, align);
        if (user == nullptr)
            return nullptr;
        if (!m_Tracker.Add(user))
        {
            HeapBlock::FreeToSystem(user);
            ReportTrackingFailure();
            return nullptr;
        }
    }
    Count(record, (int64_t)size, 1);
    return user;
}

bool VantuDefaultAllocator::TryDeallocate(void* p)
{
    // The common case: a block of this thread's last-seen span that it can
    // keep. Nothing changes until every check has passed, so any other case
    // starts the whole way from the beginning.
    if (__builtin_expect(p != nullptr && m_LiveSlot >= 0, 1))
    {
        DefaultThreadRecord* record = t_Records[m_LiveSlot];
        if (__builtin_expect(record != nullptr && record->ownerIdentifier == m_AllocatorIdentifier, 1))
        {
            const uint32_t* words = record->leaves.Cached(p);
            if (words != nullptr)
            {
                if (!ConcurrentPointerTracker::LeafHas(words, p))
                    return false;
                uint64_t header = KeptBlocks::LoadHeader(p);
                size_t size = (size_t)(header >> 1);
                if (header != KeptBlocks::kKeptHeader && KeptBlocks::CanKeep(p, size) && record->lists.HasRoom(size))
                {
                    Count(record, -(int64_t)size, -1);
                    record->lists.Push(p, size);
                    return true;
                }
            }
        }
    }
    return TryDeallocateFull(p);
}

bool VantuDefaultAllocator::TryDeallocateFull(void* p)
{
    if (p == nullptr)
        return true;
    DefaultThreadRecord* record = Record();
    if (!(record != nullptr ? record->leaves.Owns(m_Tracker, p) : m_Tracker.Contains(p)))
        return false;
    uint64_t header = KeptBlocks::LoadHeader(p);
    if (header == KeptBlocks::kKeptHeader)
        return true;  // a second free of a kept block changes nothing
    size_t size = (size_t)(header >> 1);
    Count(record, -(int64_t)size, -1);
    if (record != nullptr && KeptBlocks::CanKeep(p, size) && record->lists.Push(p, size))
        return true;
    m_Tracker.Remove(p);
    HeapBlock::FreeToSystem(p);
    return true;
}

void VantuDefaultAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* VantuDefaultAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (HeapBlock::SystemSizeOverflows(size, align))
        return nullptr;
    return ReallocateByCopy(p, HeapBlock::Size(p), size, align);
}

bool VantuDefaultAllocator::Contains(const void* p)
{
    return m_Tracker.Contains(p) && KeptBlocks::LoadHeader(p) != KeptBlocks::kKeptHeader;
}

size_t VantuDefaultAllocator::GetPtrSize(const void* p) const
{
    return HeapBlock::Size(p);
}

void VantuDefaultAllocator::ThreadCleanup()
{
    if (m_LiveSlot >= 0 && t_Records[m_LiveSlot] != nullptr && t_Records[m_LiveSlot]->owner == this)
        t_Records[m_LiveSlot]->Release();
}

size_t VantuDefaultAllocator::GetAllocatedMemorySize() const
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count;
    SumLocked(bytes, count, nullptr);
    return bytes > 0 ? (size_t)bytes : 0;
}

int VantuDefaultAllocator::GetNumberOfAllocations() const
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count;
    SumLocked(bytes, count, nullptr);
    return (int)count;
}

size_t VantuDefaultAllocator::GetReservedMemorySize() const
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count;
    SumLocked(bytes, count, nullptr);
    int64_t reserved = bytes + count * (int64_t)kBlockBookkeeping;
    return reserved > 0 ? (size_t)reserved : 0;
}

size_t VantuDefaultAllocator::GetBookKeepingMemorySize() const
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count;
    SumLocked(bytes, count, nullptr);
    return count > 0 ? (size_t)count * kBlockBookkeeping : 0;
}

size_t VantuDefaultAllocator::GetPeakAllocatedMemorySize() const
{
    ScopedMutexLock lock(m_Mutex);
    int64_t bytes, count, peak;
    SumLocked(bytes, count, &peak);
    return (size_t)peak;
}
