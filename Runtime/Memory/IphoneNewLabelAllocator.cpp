#include "Runtime/Memory/IphoneNewLabelAllocator.h"

#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const int kClassCount = (int)(IphoneNewLabelAllocator::kMaxCachedSize / 16);
// Blocks a thread keeps per class: enough for the bursts of a frame, little
// enough that a thread holds at most a few hundred KiB it does not use.
const uint32_t kMaxBlocksPerClass = 64;

IphoneNewLabelAllocator* s_Primary = nullptr;

// Allocators alive now, so that a thread's cache that outlives its owner
// (a test's own manager) gives its blocks to the system instead.
const int kLiveSlots = 16;
IphoneNewLabelAllocator* s_Live[kLiveSlots];

inline int NewLabelClassOf(size_t size)
{
    return (int)((size + 15) >> 4) - 1;
}

inline size_t NewLabelClassSize(int sizeClass)
{
    return (size_t)(sizeClass + 1) << 4;
}

bool IsLiveNewLabelAllocator(IphoneNewLabelAllocator* allocator)
{
    for (IphoneNewLabelAllocator*& slot : s_Live)
    {
        if (AtomicLoad<kAtomicAcquire>(&slot) == allocator)
            return true;
    }
    return false;
}

struct FreeBlock
{
    FreeBlock* next;
};
}  // namespace

// Plain data, so that a thread reaches it with one segment-relative load; the
// flusher below hands it back when the thread ends.
struct NewLabelThreadCache
{
    IphoneNewLabelAllocator* owner;
    int32_t ownerIdentifier;
    bool flusherArmed;
    FreeBlock* heads[kClassCount];
    uint32_t counts[kClassCount];

    // Gives every cached block back to its owner, or to the system when the
    // owner is gone (its record went with it).
    void ReturnCachedBlocks()
    {
        bool ownerLive =
            owner != nullptr && IsLiveNewLabelAllocator(owner) && owner->GetAllocatorIdentifier() == ownerIdentifier;
        for (int c = 0; c < kClassCount; ++c)
        {
            while (FreeBlock* block = heads[c])
            {
                heads[c] = block->next;
                if (ownerLive)
                    owner->ReleaseBlock(block);
                else
                    HeapBlock::FreeToSystem(block);
            }
            counts[c] = 0;
        }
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
    if (__builtin_expect(cache.owner == allocator && cache.ownerIdentifier == allocator->GetAllocatorIdentifier(), 1))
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

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete")
{
    for (IphoneNewLabelAllocator*& slot : s_Live)
    {
        IphoneNewLabelAllocator* expected = nullptr;
        if (AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&slot, this, expected))
            break;
    }
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    if (t_Cache.owner == this)
        t_Cache.ReturnCachedBlocks();
    for (IphoneNewLabelAllocator*& slot : s_Live)
    {
        IphoneNewLabelAllocator* expected = this;
        AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&slot, (IphoneNewLabelAllocator*)nullptr, expected);
    }
}

IphoneNewLabelAllocator* IphoneNewLabelAllocator::GetPrimary()
{
    return AtomicLoad<kAtomicRelaxed>(&s_Primary);
}

void IphoneNewLabelAllocator::SetPrimary(IphoneNewLabelAllocator* allocator)
{
    AtomicStore<kAtomicRelease>(&s_Primary, allocator);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    bool small = align == 16 && size <= kMaxCachedSize;
    if (small)
    {
        int sizeClass = NewLabelClassOf(size == 0 ? 1 : size);
        if (NewLabelThreadCache* cache = NewLabelCacheFor(this))
        {
            if (FreeBlock* block = cache->heads[sizeClass])
            {
                cache->heads[sizeClass] = block->next;
                cache->counts[sizeClass]--;
                uint64_t header = ((uint64_t)size << 1) | 1u;
                memcpy((char*)block - HeapBlock::kHeaderSize, &header, sizeof(header));
                return block;
            }
        }
        // Room for the whole class, so that the block can serve any request
        // of its class once it is cached.
        void* user = HeapBlock::AllocateFromSystem(NewLabelClassSize(sizeClass), align);
        if (user == nullptr)
            return nullptr;
        uint64_t header = ((uint64_t)size << 1) | (HeapBlock::Header(user) & 1u);
        memcpy((char*)user - HeapBlock::kHeaderSize, &header, sizeof(header));
        if (!m_Tracker.Add(user))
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
    // The ownership check reads the record without changing it: a block that
    // goes to the cache stays recorded.
    if (!m_Tracker.Contains(p))
        return false;
    size_t size = HeapBlock::Size(p);
    // Only blocks that sit 16 bytes into their system block have room for
    // their whole class (see Allocate); others go back to the system.
    if (size <= kMaxCachedSize && HeapBlock::Padding(p) == 8)
    {
        int sizeClass = NewLabelClassOf(size == 0 ? 1 : size);
        NewLabelThreadCache* cache = NewLabelCacheFor(this);
        if (cache != nullptr && cache->counts[sizeClass] < kMaxBlocksPerClass)
        {
            FreeBlock* block = static_cast<FreeBlock*>(p);
            block->next = cache->heads[sizeClass];
            cache->heads[sizeClass] = block;
            cache->counts[sizeClass]++;
            return true;
        }
    }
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
