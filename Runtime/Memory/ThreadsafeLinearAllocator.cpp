#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

#include <climits>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
// Sits just below every user pointer handed out, block or overflow.
struct LinearHeader
{
    uint64_t size;
    // (distance from region start to user pointer) << 9 | block index << 1 | overflow bit
    uint32_t word;
    uint32_t guard;
};
static_assert(sizeof(LinearHeader) == 16, "the linear header is 16 bytes");

const uint32_t kLiveGuard = 0xCACEF00D;
const uint32_t kFreedGuard = 0xCDCDCDCD;
const uint32_t kOverflowBit = 1;
const int kIndexShift = 1;
const uint32_t kIndexMask = 0xFF;
const int kOffsetShift = 9;
// The header word has 8 bits of block index and 23 bits of leading offset.
const int kMaxBlockCount = 256;
const uint64_t kMaxLeadingOffset = ((uint64_t)1 << (32 - kOffsetShift)) - 1;

inline LinearHeader* HeaderOf(const void* p)
{
    return (LinearHeader*)((char*)p - sizeof(LinearHeader));
}

// A block being restarted holds this in its live count, so that a thread that
// read it as current a moment ago backs off instead of taking memory from it.
const int32_t kRestarting = INT32_MIN / 2;

int s_NextLane = 0;
thread_local int t_Lane = -1;

// Blocks up to this size are kept per thread, by 16-byte class.
const size_t kKeptMaxSize = 256;
const int kKeptClassCount = (int)(kKeptMaxSize / 16);
// Per class: a thread keeps at most this many, and past it gives half back.
const int32_t kKeptPerClass = 32;
const int32_t kGiveBackBatch = kKeptPerClass / 2;
// Blocks a thread takes from its lane at once when its class list is empty.
const int32_t kRefillBatch = 8;

inline int KeptClassOf(size_t size)
{
    return size == 0 ? 0 : (int)((size + 15) >> 4) - 1;
}

inline size_t KeptClassBytes(int sizeClass)
{
    return (size_t)(sizeClass + 1) << 4;
}

// Instances whose blocks threads may keep: a thread's cache outlives the
// instance it served, and asks here before it gives anything back.
const int kCachingInstanceSlots = 4;
uint64_t s_CachingInstances[kCachingInstanceSlots];
uint64_t s_NextCacheIdentifier = 0;

bool IsCachingInstance(uint64_t identifier)
{
    for (uint64_t& slot : s_CachingInstances)
    {
        if (AtomicLoad<kAtomicAcquire>(&slot) == identifier)
            return true;
    }
    return false;
}
}  // namespace

struct KeptChunk
{
    KeptChunk* next;
};

// One thread's kept blocks. Plain data: zero is a cache serving no instance.
struct JobBlockCache
{
    uint64_t owner;
    ThreadsafeLinearAllocator* allocator;
    int32_t total;
    // The block this thread last took a batch from, plus one (0 for none).
    int32_t keptBlock;
    bool armed;
    KeptChunk* heads[kKeptClassCount];
    int32_t counts[kKeptClassCount];

    // The cache serves one instance at a time, the one its thread used last.
    void Serve(ThreadsafeLinearAllocator* instance);
    void GiveAllBack();
};

namespace
{
constinit thread_local JobBlockCache t_JobCache = {};

struct JobCacheFlusher
{
    ~JobCacheFlusher() { t_JobCache.GiveAllBack(); }
};
thread_local JobCacheFlusher t_JobCacheFlusher;
}  // namespace

void JobBlockCache::Serve(ThreadsafeLinearAllocator* instance)
{
    if (owner == instance->m_CacheIdentifier)
        return;
    // The instance served before gets its blocks back (one that is gone took
    // them with its memory).
    GiveAllBack();
    owner = instance->m_CacheIdentifier;
    allocator = instance;
    if (!armed)
    {
        // The first use on this thread registers the thread-exit give-back.
        (void)&t_JobCacheFlusher;
        armed = true;
    }
}

void JobBlockCache::GiveAllBack()
{
    if (owner != 0 && total != 0 && IsCachingInstance(owner))
    {
        for (int c = 0; c < kKeptClassCount; ++c)
        {
            if (counts[c] > 0)
                allocator->GiveBack(*this, c, counts[c]);
        }
    }
    bool wasArmed = armed;
    *this = JobBlockCache{};
    armed = wasArmed;
}

int ThreadsafeLinearAllocator::CallingThreadLane()
{
    if (t_Lane < 0)
        t_Lane = (int)((unsigned)AtomicAdd(&s_NextLane, 1) % kLaneCount);
    return t_Lane;
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name),
      m_BlockTable(nullptr),
      m_Blocks(nullptr),
      m_NumBlocks(0),
      m_OverflowAllocations(0),
      m_BlockSize(blockSize > 0 ? blockSize : 0),
      m_MaxBlocks(maxBlocks < 0 ? 0 : (maxBlocks > kMaxBlockCount ? kMaxBlockCount : maxBlocks)),
      m_OverflowList(nullptr),
      m_CacheIdentifier(0)
{
    // The system heap aligns to 16 bytes only; the table's entries need a line each.
    m_BlockTable = LowLevelAllocator::Malloc(BlockTableBytes());
    m_Blocks = m_BlockTable != nullptr
                   ? (Block*)(((uintptr_t)m_BlockTable + alignof(Block) - 1) & ~(uintptr_t)(alignof(Block) - 1))
                   : nullptr;
    // Without a table every request overflows.
    if (m_Blocks == nullptr)
        m_MaxBlocks = 0;
    for (Lane& lane : m_Lanes)
        lane.current = -1;
    AcquireBlock(m_Lanes[CallingThreadLane()]);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    // Out of the caching list first: from here on, threads forget the blocks
    // they kept of this instance instead of giving them back.
    if (m_CacheIdentifier != 0)
    {
        for (uint64_t& slot : s_CachingInstances)
        {
            if (AtomicLoad(&slot) == m_CacheIdentifier)
                AtomicStore(&slot, (uint64_t)0);
        }
        if (t_JobCache.owner == m_CacheIdentifier)
            t_JobCache.GiveAllBack();
    }
    ScopedMutexLock lock(m_Mutex);
    for (int i = 0; i < m_NumBlocks; ++i)
        LowLevelAllocator::Free(m_Blocks[i].memory, m_BlockSize);
    LowLevelAllocator::Free(m_BlockTable, BlockTableBytes());
    m_BlockTable = nullptr;
    m_Blocks = nullptr;
    m_NumBlocks = 0;
    for (Lane& lane : m_Lanes)
        lane.current = -1;
}

void ThreadsafeLinearAllocator::MakeCurrent(Lane& lane, int index)
{
    int32_t expected = AtomicLoad(&lane.current);
    while (!AtomicCompareExchange(&lane.current, index, expected))
        expected = AtomicLoad(&lane.current);
}

bool ThreadsafeLinearAllocator::IsCurrentInAnyLane(int index) const
{
    for (const Lane& lane : m_Lanes)
    {
        if (AtomicLoad(&lane.current) == index)
            return true;
    }
    return false;
}

// Under the mutex: starts an empty block that no lane uses over from offset 0.
// The live count is claimed first, so that no allocation can slip in between
// the emptiness check and the reset and be handed the same memory again.
bool ThreadsafeLinearAllocator::TryRestart(int index)
{
    Block& block = m_Blocks[index];
    if (IsCurrentInAnyLane(index) || !AtomicCompareExchange(&block.liveAllocations, kRestarting, 0))
        return false;
    AtomicStore(&block.usedOffset, 0);
    AtomicStore(&block.liveAllocations, 0);
    return true;
}

// Under the mutex (or in the constructor).
bool ThreadsafeLinearAllocator::ReuseDrainedBlock(Lane& lane)
{
    int count = AtomicLoad(&m_NumBlocks);
    for (int i = 0; i < count; ++i)
    {
        // A block still current may have threads adding to it; only one that
        // is not current and empty can start over.
        if (TryRestart(i))
        {
            MakeCurrent(lane, i);
            return true;
        }
    }
    return false;
}

// Under the mutex (or in the constructor).
bool ThreadsafeLinearAllocator::AcquireBlock(Lane& lane)
{
    if (ReuseDrainedBlock(lane))
        return true;
    int count = AtomicLoad(&m_NumBlocks);
    if (count >= m_MaxBlocks)
        return false;
    char* memory = (char*)LowLevelAllocator::Malloc(m_BlockSize);
    if (memory == nullptr)
        return false;
    Block& block = m_Blocks[count];
    block.memory = memory;
    AtomicStore(&block.usedOffset, 0);
    AtomicStore(&block.liveAllocations, 0);
    // Publishing the count makes the entry visible to Contains and the sums.
    AtomicAdd(&m_NumBlocks, 1);
    MakeCurrent(lane, count);
    return true;
}

bool ThreadsafeLinearAllocator::EnableThreadCaches()
{
    if (m_CacheIdentifier != 0)
        return true;
    uint64_t identifier = AtomicAdd(&s_NextCacheIdentifier, (uint64_t)1);
    for (uint64_t& slot : s_CachingInstances)
    {
        if (AtomicCompareExchange(&slot, identifier, (uint64_t)0))
        {
            m_CacheIdentifier = identifier;
            return true;
        }
    }
    return false;
}

// Takes wanted regions of total bytes each, back to back, from the calling
// thread's lane; carved says how many it got (at least one). Null when every
// block is in use and none can be had.
char* ThreadsafeLinearAllocator::CarveFromLane(int32_t total, int32_t wanted, int32_t& carved, int& index)
{
    Lane& lane = m_Lanes[CallingThreadLane()];
    for (;;)
    {
        index = AtomicLoad(&lane.current);
        if (index < 0)
        {
            // The lane gave its block up: take another if one is free now.
            ScopedMutexLock lock(m_Mutex);
            if (AtomicLoad(&lane.current) < 0 && !AcquireBlock(lane))
                return nullptr;
            continue;
        }
        Block& block = m_Blocks[index];
        if (AtomicAdd(&block.liveAllocations, wanted) < wanted)
        {
            // Being restarted by another thread: look again.
            AtomicAdd(&block.liveAllocations, -wanted);
            continue;
        }
        int32_t bytes = total * wanted;
        int32_t start = AtomicAdd(&block.usedOffset, bytes) - bytes;
        int32_t fit = start < m_BlockSize ? (m_BlockSize - start) / total : 0;
        if (fit > 0)
        {
            if (fit < wanted)
                AtomicAdd(&block.liveAllocations, fit - wanted);
            carved = fit < wanted ? fit : wanted;
            return block.memory + start;
        }
        AtomicAdd(&block.liveAllocations, -wanted);

        bool overflow = false;
        m_Mutex.Lock();
        if (AtomicLoad(&lane.current) == index && !AcquireBlock(lane) &&
            AtomicCompareExchange(&lane.current, -1, index))
        {
            // The last free of a block that ended before this switch found a
            // current block and left its block idle: take it up now.
            overflow = !ReuseDrainedBlock(lane);
        }
        m_Mutex.Unlock();
        if (overflow)
            return nullptr;
    }
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int align)
{
    bool keepable = m_CacheIdentifier != 0 && size <= kKeptMaxSize;
    if (keepable && align <= 16)
    {
        if (void* p = AllocateCached(size))
            return p;
    }
    // At least 16, so that the header below the user pointer stays aligned.
    uint64_t alignment = align > 16 ? (uint64_t)align : 16;
    if (sizeof(OverflowLink) + alignment + 15 > kMaxLeadingOffset)
        return nullptr;
    // A block that may be kept gets room for its whole class, so that it can
    // serve any request of the class again.
    uint64_t room = keepable ? KeptClassBytes(KeptClassOf(size)) : size;
    // In 64 bits: a huge size must not wrap into a small request.
    uint64_t total;
    if (__builtin_add_overflow(room, alignment + 15, &total))
        return nullptr;

    if (total < (uint64_t)m_BlockSize)
    {
        int32_t carved = 0;
        int index = -1;
        if (char* region = CarveFromLane((int32_t)total, 1, carved, index))
            return WriteHeader(region, region, size, alignment, index, 0);
    }
    return AllocateOverflow(size, alignment, total);
}

inline void* ThreadsafeLinearAllocator::AllocateCached(size_t size)
{
    JobBlockCache& cache = t_JobCache;
    if (cache.owner != m_CacheIdentifier)
        cache.Serve(this);
    int sizeClass = KeptClassOf(size);
    if (KeptChunk* chunk = cache.heads[sizeClass])
    {
        cache.heads[sizeClass] = chunk->next;
        cache.counts[sizeClass]--;
        cache.total--;
        LinearHeader* header = HeaderOf(chunk);
        header->size = size;
        header->guard = kLiveGuard;
        return chunk;
    }
    return Refill(cache, sizeClass, size);
}

// A batch of the class from the lane: the first is handed out, the rest kept.
void* ThreadsafeLinearAllocator::Refill(JobBlockCache& cache, int sizeClass, size_t size)
{
    int32_t total = (int32_t)KeptClassBytes(sizeClass) + 31;
    if (total >= m_BlockSize)
        return nullptr;
    int32_t carved = 0;
    int index = -1;
    char* region = CarveFromLane(total, kRefillBatch, carved, index);
    if (region == nullptr)
        return nullptr;
    cache.keptBlock = index + 1;
    for (int32_t i = carved - 1; i > 0; --i)
    {
        char* at = region + (size_t)i * total;
        KeptChunk* chunk = (KeptChunk*)WriteHeader(at, at, 0, 16, index, 0);
        HeaderOf(chunk)->guard = kFreedGuard;
        chunk->next = cache.heads[sizeClass];
        cache.heads[sizeClass] = chunk;
    }
    cache.counts[sizeClass] += carved - 1;
    cache.total += carved - 1;
    return WriteHeader(region, region, size, 16, index, 0);
}

// A freed block of the block the calling thread last took a batch from stays
// with the thread.
inline bool ThreadsafeLinearAllocator::KeepFreed(void* p, int index, size_t size)
{
    JobBlockCache& cache = t_JobCache;
    // One of another block (freed by another thread than the one that took
    // it, or left from before a switch) goes back, so that its block can
    // drain and start over.
    if (cache.owner != m_CacheIdentifier || cache.keptBlock != index + 1)
        return false;
    int sizeClass = KeptClassOf(size);
    KeptChunk* chunk = (KeptChunk*)p;
    chunk->next = cache.heads[sizeClass];
    cache.heads[sizeClass] = chunk;
    cache.total++;
    if (++cache.counts[sizeClass] > kKeptPerClass)
        GiveBack(cache, sizeClass, kGiveBackBatch);
    return true;
}

// Gives count kept blocks of a class back, one live-count change per block.
void ThreadsafeLinearAllocator::GiveBack(JobBlockCache& cache, int sizeClass, int32_t count)
{
    int indices[kKeptPerClass + 1];
    int32_t counts[kKeptPerClass + 1];
    int distinct = 0;
    while (count > 0)
    {
        KeptChunk* chunk = cache.heads[sizeClass];
        if (chunk == nullptr)
            break;
        cache.heads[sizeClass] = chunk->next;
        cache.counts[sizeClass]--;
        cache.total--;
        count--;
        int index = (int)((HeaderOf(chunk)->word >> kIndexShift) & kIndexMask);
        int slot = 0;
        while (slot < distinct && indices[slot] != index)
            ++slot;
        if (slot == distinct)
        {
            if (distinct == kKeptPerClass + 1)
            {
                ReleaseLive(index, 1);
                continue;
            }
            indices[distinct] = index;
            counts[distinct++] = 0;
        }
        counts[slot]++;
    }
    for (int slot = 0; slot < distinct; ++slot)
        ReleaseLive(indices[slot], counts[slot]);
}

void ThreadsafeLinearAllocator::ThreadCleanup()
{
    if (m_CacheIdentifier != 0 && t_JobCache.owner == m_CacheIdentifier)
        t_JobCache.GiveAllBack();
}

void* ThreadsafeLinearAllocator::WriteHeader(char* region, char* start, size_t size, uint64_t alignment, int index,
                                             uint32_t overflowBit)
{
    uintptr_t end = (uintptr_t)start + alignment + 15;
    uintptr_t user =
        (alignment & (alignment - 1)) == 0 ? end & ~(uintptr_t)(alignment - 1) : end / alignment * alignment;
    LinearHeader* header = HeaderOf((void*)user);
    header->size = size;
    header->word = (uint32_t)(user - (uintptr_t)region) << kOffsetShift | (uint32_t)index << kIndexShift | overflowBit;
    header->guard = kLiveGuard;
    return (void*)user;
}

// The allocator behind "TempOverflow" tracks the block it hands out, not the
// user pointer inside it, so overflow blocks are kept on a list of their own:
// that is what lets Contains (and through it the stack allocator and the
// memory manager) recognise them when they are freed.
void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size, uint64_t alignment, uint64_t total)
{
    AtomicAdd(&m_OverflowAllocations, 1);
    OverflowLink* link = nullptr;
    if (total <= UINT64_MAX - sizeof(OverflowLink))
        link = (OverflowLink*)AllocateWithLabel(total + sizeof(OverflowLink), 16, kMemTempOverflow, kAllocateOptionNone,
                                                "", 133);
    if (link == nullptr)
    {
        AtomicAdd(&m_OverflowAllocations, -1);
        return nullptr;
    }
    char* region = (char*)link;
    void* user = WriteHeader(region, region + sizeof(OverflowLink), size, alignment, 0, kOverflowBit);
    link->user = user;
    link->previous = nullptr;
    ScopedMutexLock lock(m_Mutex);
    link->next = m_OverflowList;
    if (m_OverflowList != nullptr)
        m_OverflowList->previous = link;
    m_OverflowList = link;
    return user;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    LinearHeader* header = HeaderOf(p);
    uint32_t word = header->word;
    header->guard = kFreedGuard;

    if ((word & kOverflowBit) != 0)
    {
        OverflowLink* link = (OverflowLink*)((char*)p - (word >> kOffsetShift));
        {
            ScopedMutexLock lock(m_Mutex);
            if (link->previous != nullptr)
                link->previous->next = link->next;
            else
                m_OverflowList = link->next;
            if (link->next != nullptr)
                link->next->previous = link->previous;
        }
        FreeWithLabel(link, kMemTempOverflow);
        AtomicAdd(&m_OverflowAllocations, -1);
        return;
    }

    int index = (int)((word >> kIndexShift) & kIndexMask);
    if (m_CacheIdentifier != 0 && header->size <= kKeptMaxSize && KeepFreed(p, index, header->size))
        return;
    ReleaseLive(index, 1);
}

void ThreadsafeLinearAllocator::ReleaseLive(int index, int32_t count)
{
    Block& block = m_Blocks[index];
    if (AtomicAdd(&block.liveAllocations, -count) != 0)
        return;
    // The block drained: a lane without a block takes it up, the freeing
    // thread's own first.
    int own = CallingThreadLane();
    for (int i = 0; i < kLaneCount; ++i)
    {
        Lane& lane = m_Lanes[(own + i) % kLaneCount];
        if (AtomicLoad(&lane.current) != -1)
            continue;
        ScopedMutexLock lock(m_Mutex);
        // While this thread waited, the block may have been taken up again,
        // filled and given up: restarting it then would hand live memory out
        // a second time, which TryRestart refuses.
        if (AtomicLoad(&lane.current) == -1 && TryRestart(index))
            MakeCurrent(lane, index);
        return;
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t oldSize = HeaderOf(p)->size;
    uintptr_t alignment = align > 0 ? (uintptr_t)align : 1;
    if (oldSize >= size && (uintptr_t)p % alignment == 0)
        return p;
    return ReallocateByCopy(p, oldSize, size, align);
}

bool ThreadsafeLinearAllocator::Contains(const void* p)
{
    int count = AtomicLoad(&m_NumBlocks);
    for (int i = 0; i < count; ++i)
    {
        if ((uintptr_t)p - (uintptr_t)m_Blocks[i].memory < (uintptr_t)m_BlockSize)
            return true;
    }
    if (AtomicLoad(&m_OverflowAllocations) > 0)
    {
        ScopedMutexLock lock(m_Mutex);
        for (const OverflowLink* link = m_OverflowList; link != nullptr; link = link->next)
        {
            if (link->user == p)
                return true;
        }
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return HeaderOf(p)->size;
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = AtomicLoad(&m_NumBlocks);
    for (int i = 0; i < count; ++i)
    {
        if (AtomicLoad(&m_Blocks[i].liveAllocations) > 0)  // a restarting block reads below 0
        {
            // A block that turned out full carries the adds that did not fit.
            int32_t used = AtomicLoad(&m_Blocks[i].usedOffset);
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return (size_t)AtomicLoad(&m_NumBlocks) * (size_t)m_BlockSize;
}

int ThreadsafeLinearAllocator::GetBlockCount() const
{
    return AtomicLoad(&m_NumBlocks);
}

int ThreadsafeLinearAllocator::GetCurrentBlockIndex() const
{
    return AtomicLoad(&m_Lanes[CallingThreadLane()].current);
}

int ThreadsafeLinearAllocator::GetOverflowAllocationCount() const
{
    return AtomicLoad(&m_OverflowAllocations);
}
