#include "Runtime/Memory/IphoneNewLabelAllocator.h"

#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Memory/KeptBlocks.h"

// Plain data, so that a thread reaches it with one segment-relative load; the
// flusher below hands it back when the thread ends.
struct NewLabelThreadCache
{
    IphoneNewLabelAllocator* owner;
    int32_t ownerIdentifier;
    bool flusherArmed;
    KeptBlocks::ClassLists lists;
    KeptBlocks::LeafCache leaves;

    // Gives every cached block back to its owner, or to the system when the
    // owner is gone (its record went with it).
    void ReturnCachedBlocks()
    {
        IphoneNewLabelAllocator* live = KeptBlocks::IsLive(owner, ownerIdentifier) ? owner : nullptr;
        lists.Drain(
            [live](void* block)
            {
                if (live != nullptr)
                    live->ReleaseBlock(block);
                else
                    HeapBlock::FreeToSystem(block);
            });
        leaves.Clear();
        owner = nullptr;
        ownerIdentifier = -1;
    }
};

namespace
{
constinit thread_local NewLabelThreadCache t_Cache = {};

struct ThreadCacheFlusher
{
    ~ThreadCacheFlusher()
    {
        t_Cache.ReturnCachedBlocks();
        // Frees after this point (later thread-exit destructors) skip the cache.
        t_Cache.flusherArmed = false;
        t_Cache.ownerIdentifier = -2;
    }
};
thread_local ThreadCacheFlusher t_Flusher;

// The calling thread's cache for this allocator, or null when the thread is
// ending. A cache held for another allocator is handed back first.
inline NewLabelThreadCache* NewLabelCacheFor(IphoneNewLabelAllocator* allocator)
{
    NewLabelThreadCache& cache = t_Cache;
    // Identifiers start at 1 and are never reused, so the identifier alone
    // names the owner (an unused record holds 0, -1 or -2).
    if (__builtin_expect(cache.ownerIdentifier == allocator->GetAllocatorIdentifier(), 1))
        return &cache;
    if (cache.ownerIdentifier == -2)
        return nullptr;
    if (!cache.flusherArmed)
    {
        // The first use on this thread registers the thread-exit hand-back.
        (void)&t_Flusher;
        cache.flusherArmed = true;
    }
    cache.ReturnCachedBlocks();
    cache.owner = allocator;
    cache.ownerIdentifier = allocator->GetAllocatorIdentifier();
    return &cache;
}
}  // namespace

IphoneNewLabelAllocator* IphoneNewLabelAllocator::s_Primary = nullptr;

IphoneNewLabelAllocator::IphoneNewLabelAllocator()
    : BaseAllocator("IOS new_delete"), m_LiveSlot(KeptBlocks::ClaimLiveSlot(this))
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    // Out of the live list first: from here on, threads give their kept
    // blocks of this allocator straight to the system.
    KeptBlocks::ReleaseLiveSlot(m_LiveSlot);
    if (t_Cache.owner == this)
        t_Cache.ReturnCachedBlocks();
}

void IphoneNewLabelAllocator::SetPrimary(IphoneNewLabelAllocator* allocator)
{
    AtomicStore<kAtomicRelease>(&s_Primary, allocator);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    // Without a live slot a thread could not tell later whether this
    // allocator's record still exists: such an allocator keeps no blocks.
    if (align == 16 && size <= KeptBlocks::kMaxSize && m_LiveSlot >= 0)
    {
        NewLabelThreadCache* cache = NewLabelCacheFor(this);
        if (cache != nullptr)
        {
            if (void* p = cache->lists.Pop(size))
                return p;
        }
        // Room for the whole class, so that the block can serve any request
        // of its class once it is kept.
        void* user = KeptBlocks::AllocateClassBlock(KeptBlocks::ClassOf(size), size);
        if (user != nullptr && !m_Tracker.Add(user))
        {
            HeapBlock::FreeToSystem(user);
            return nullptr;
        }
        return user;
    }
    void* user = HeapBlock::AllocateFromSystem(size, align);
    if (user != nullptr && !m_Tracker.Add(user))
    {
        HeapBlock::FreeToSystem(user);
        return nullptr;
    }
    return user;
}

void IphoneNewLabelAllocator::ReleaseBlock(void* p)
{
    if (m_Tracker.Remove(p))
        HeapBlock::FreeToSystem(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    NewLabelThreadCache* cache = m_LiveSlot >= 0 ? NewLabelCacheFor(this) : nullptr;
    // The ownership check reads the record without changing it: a block that
    // is kept stays recorded.
    if (!(cache != nullptr ? cache->leaves.Owns(m_Tracker, p) : m_Tracker.Contains(p)))
        return false;
    uint64_t header = KeptBlocks::LoadHeader(p);
    if (header == KeptBlocks::kKeptHeader)
        return true;
    size_t size = (size_t)(header >> 1);
    if (cache != nullptr && KeptBlocks::CanKeep(p, size) && cache->lists.Push(p, size))
        return true;
    if (!m_Tracker.Remove(p))
        return false;
    HeapBlock::FreeToSystem(p);
    return true;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    return ReallocateByCopy(p, HeapBlock::Size(p), size, align);
}

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    return m_Tracker.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    return HeapBlock::Size(p);
}

void IphoneNewLabelAllocator::ThreadCleanup()
{
    if (t_Cache.owner == this)
        t_Cache.ReturnCachedBlocks();
}
