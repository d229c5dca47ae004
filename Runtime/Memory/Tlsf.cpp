#include "Runtime/Memory/Tlsf.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
constexpr size_t kAlignSize = 8;
constexpr unsigned kAlignSizeLog2 = 3;

// 32 second-level lists per power of two.
constexpr unsigned kSlIndexCountLog2 = 5;
constexpr unsigned kSlIndexCount = 1u << kSlIndexCountLog2;

// Below 2^kFlIndexShift the second level would step by less than kAlignSize,
// so all those sizes share first-level list row 0, split linearly in
// kAlignSize steps. Above it, row n holds sizes [2^(n+7), 2^(n+8)).
constexpr unsigned kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

// Blocks stay below 4 GiB: the engine's pools are 1 MiB, and every extra row
// costs 256 bytes of list heads in each pool.
constexpr unsigned kFlIndexMax = 32;
constexpr unsigned kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;

// A block's header straddles the boundary with its physical predecessor: the
// back link lives in the last word of the predecessor's payload and is only
// meaningful while the predecessor is free (a used block owns that word).
// The free-list links overlay the start of the block's own payload, so a used
// block costs just its size word.
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size;  // payload bytes; the low bits carry the flags below
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kFlagMask = kFreeBit | kPrevFreeBit;

constexpr size_t kPayloadOffset = offsetof(BlockHeader, nextFree);
constexpr size_t kUsedOverhead = sizeof(size_t);
// A free block must hold its two list links plus its successor's back link.
constexpr size_t kMinBlockSize = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kMaxBlockSize = (size_t(1) << kFlIndexMax) - kAlignSize;
// Anything split off a block must be able to stand as a free block.
constexpr size_t kSplitMinimum = kUsedOverhead + kMinBlockSize;

static_assert(kPayloadOffset == 2 * sizeof(void*));
static_assert(kMinBlockSize == 24 && kSplitMinimum == 32);
static_assert(kFlIndexCount <= 32, "first-level bitmap is 32 bits");
}  // namespace

struct TlsfControl
{
    // Terminator of every free list: links never need a null test. It takes
    // no part in the physical chain, so its size field records the pool's
    // byte count.
    BlockHeader nullBlock;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* heads[kFlIndexCount][kSlIndexCount];
};

static_assert(sizeof(TlsfControl) == 6536);
static_assert(sizeof(TlsfControl) % kAlignSize == 0);

namespace
{
inline size_t SizeOf(const BlockHeader* b)
{
    return b->size & ~kFlagMask;
}

inline bool IsFree(const BlockHeader* b)
{
    return (b->size & kFreeBit) != 0;
}

inline bool IsPrevFree(const BlockHeader* b)
{
    return (b->size & kPrevFreeBit) != 0;
}

inline void SetSize(BlockHeader* b, size_t size)
{
    b->size = size | (b->size & kFlagMask);
}

inline char* PayloadOf(BlockHeader* b)
{
    return reinterpret_cast<char*>(b) + kPayloadOffset;
}

inline BlockHeader* BlockOf(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kPayloadOffset);
}

inline BlockHeader* NextPhys(BlockHeader* b)
{
    return reinterpret_cast<BlockHeader*>(PayloadOf(b) + SizeOf(b) - sizeof(BlockHeader*));
}

inline char* PoolStartOf(TlsfControl* c)
{
    return reinterpret_cast<char*>(c) + sizeof(TlsfControl);
}

// The first block's back link overlaps the control structure's last word; it
// is never read or written because the first block has no predecessor.
inline BlockHeader* FirstBlock(TlsfControl* c)
{
    return reinterpret_cast<BlockHeader*>(PoolStartOf(c) - sizeof(BlockHeader*));
}

inline unsigned FloorLog2(size_t v)
{
    return unsigned(std::bit_width(v)) - 1;
}

// The list a free block of `size` belongs to. Callers keep size below 2^32
// or check the first level against kFlIndexCount.
inline void MappingInsert(size_t size, unsigned& fl, unsigned& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = unsigned(size >> kAlignSizeLog2);
        return;
    }
    unsigned log2 = FloorLog2(size);
    sl = unsigned(size >> (log2 - kSlIndexCountLog2)) ^ kSlIndexCount;
    fl = log2 - (kFlIndexShift - 1);
}

// Good fit: rounding the request up to the start of the next second-level
// class means any block of the list found is big enough, so the search never
// walks a list. The cost is that a block in the request's own class, which
// might have fitted, is passed over.
inline size_t RoundUpToClass(size_t size)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FloorLog2(size) - kSlIndexCountLog2)) - 1;
    return size;
}

void InsertFree(TlsfControl* c, BlockHeader* b)
{
    unsigned fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    BlockHeader* head = c->heads[fl][sl];
    b->nextFree = head;
    b->prevFree = &c->nullBlock;
    head->prevFree = b;
    c->heads[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

void RemoveFree(TlsfControl* c, BlockHeader* b)
{
    unsigned fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    BlockHeader* next = b->nextFree;
    BlockHeader* prev = b->prevFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (c->heads[fl][sl] == b)
    {
        c->heads[fl][sl] = next;
        if (next == &c->nullBlock)
        {
            c->slBitmap[fl] &= ~(1u << sl);
            if (c->slBitmap[fl] == 0)
                c->flBitmap &= ~(1u << fl);
        }
    }
}

// A free block of at least `size` bytes, still on its list; null when none.
BlockHeader* LocateFree(TlsfControl* c, size_t size)
{
    unsigned fl, sl;
    MappingInsert(RoundUpToClass(size), fl, sl);
    if (fl >= kFlIndexCount)
        return nullptr;
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (slMap == 0)
    {
        uint32_t flMap = c->flBitmap & (~0u << (fl + 1));
        if (flMap == 0)
            return nullptr;
        fl = unsigned(std::countr_zero(flMap));
        slMap = c->slBitmap[fl];
    }
    sl = unsigned(std::countr_zero(slMap));
    return c->heads[fl][sl];
}

// Turns a used block into a free one, merging it with free physical
// neighbours at once so no two free blocks are ever adjacent.
void ReleaseBlock(TlsfControl* c, BlockHeader* b)
{
    BlockHeader* next = NextPhys(b);
    b->size |= kFreeBit;
    next->prevPhys = b;
    next->size |= kPrevFreeBit;
    if (IsPrevFree(b))
    {
        BlockHeader* prev = b->prevPhys;
        RemoveFree(c, prev);
        prev->size += SizeOf(b) + kUsedOverhead;
        b = prev;
        next->prevPhys = b;
    }
    if (IsFree(next))
    {
        RemoveFree(c, next);
        b->size += SizeOf(next) + kUsedOverhead;
        NextPhys(b)->prevPhys = b;
    }
    InsertFree(c, b);
}

void MarkUsed(BlockHeader* b)
{
    b->size &= ~kFreeBit;
    NextPhys(b)->size &= ~kPrevFreeBit;
}

// Gives the tail of a used block beyond `size` back to the heap when it is
// big enough to stand as a block of its own.
void TrimUsed(TlsfControl* c, BlockHeader* b, size_t size)
{
    size_t current = SizeOf(b);
    if (current < size + kSplitMinimum)
        return;
    auto* rest = reinterpret_cast<BlockHeader*>(PayloadOf(b) + size - sizeof(BlockHeader*));
    rest->size = current - size - kUsedOverhead;  // used, predecessor used
    SetSize(b, size);
    ReleaseBlock(c, rest);
}

// Frees the first `gap` payload bytes of a used block as a block of their
// own and returns the block that now starts `gap` bytes further on.
BlockHeader* TrimLeading(TlsfControl* c, BlockHeader* b, size_t gap)
{
    auto* rest = reinterpret_cast<BlockHeader*>(PayloadOf(b) + gap - kPayloadOffset);
    rest->size = SizeOf(b) - gap;
    SetSize(b, gap - kUsedOverhead);
    ReleaseBlock(c, b);
    return rest;
}

// Request size as a block size; 0 when no block can be that big.
inline size_t AdjustRequest(size_t size)
{
    if (size > kMaxBlockSize)
        return 0;
    size = (size + kAlignSize - 1) & ~(kAlignSize - 1);
    return size < kMinBlockSize ? kMinBlockSize : size;
}

// Alignments below the block granule are served by the granule; 0 when the
// alignment is not a power of two or could never be served.
inline size_t AdjustAlignment(size_t align)
{
    if (align < kAlignSize)
        return kAlignSize;
    if (!std::has_single_bit(align) || align > kMaxBlockSize)
        return 0;
    return align;
}

}  // namespace

size_t TlsfMinimumPoolSize()
{
    return sizeof(TlsfControl) + 2 * kUsedOverhead + kMinBlockSize;
}

tlsf_t TlsfCreateWithPool(void* memory, size_t bytes)
{
    if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & (kAlignSize - 1)) != 0 ||
        bytes < TlsfMinimumPoolSize())
        return nullptr;
    size_t poolBytes = (bytes - sizeof(TlsfControl)) & ~(kAlignSize - 1);
    size_t firstSize = poolBytes - 2 * kUsedOverhead;
    if (firstSize > kMaxBlockSize)
        return nullptr;

    TlsfControl* c = new (memory) TlsfControl;
    c->nullBlock.prevPhys = nullptr;
    c->nullBlock.size = poolBytes;
    c->nullBlock.nextFree = &c->nullBlock;
    c->nullBlock.prevFree = &c->nullBlock;
    c->flBitmap = 0;
    for (unsigned fl = 0; fl < kFlIndexCount; ++fl)
    {
        c->slBitmap[fl] = 0;
        for (unsigned sl = 0; sl < kSlIndexCount; ++sl)
            c->heads[fl][sl] = &c->nullBlock;
    }

    // One block spans the pool; a zero-sized used block ends it, so merging
    // never runs off the end and walks know where to stop.
    BlockHeader* first = FirstBlock(c);
    first->size = firstSize;
    NextPhys(first)->size = 0;
    ReleaseBlock(c, first);
    return c;
}

void* TlsfMemalign(tlsf_t c, size_t align, size_t size)
{
    if (c == nullptr)
        return nullptr;
    align = AdjustAlignment(align);
    size_t adjusted = AdjustRequest(size);
    if (align == 0 || adjusted == 0)
        return nullptr;

    // An aligned payload may sit up to align - 8 bytes into the block found,
    // plus a further kSplitMinimum when the first aligned spot leaves a gap
    // too small to free: ask for enough to cover the worst case.
    size_t searchSize = adjusted;
    if (align > kAlignSize)
    {
        if (adjusted > kMaxBlockSize - align - kSplitMinimum)
            return nullptr;
        searchSize = adjusted + align + kSplitMinimum;
    }

    BlockHeader* b = LocateFree(c, searchSize);
    if (b == nullptr)
        return nullptr;
    RemoveFree(c, b);
    MarkUsed(b);

    if (align > kAlignSize)
    {
        uintptr_t payload = reinterpret_cast<uintptr_t>(PayloadOf(b));
        uintptr_t aligned = (payload + align - 1) & ~uintptr_t(align - 1);
        if (aligned != payload && aligned - payload < kSplitMinimum)
            aligned = (payload + kSplitMinimum + align - 1) & ~uintptr_t(align - 1);
        if (aligned != payload)
            b = TrimLeading(c, b, size_t(aligned - payload));
    }
    TrimUsed(c, b, adjusted);
    return PayloadOf(b);
}

void TlsfFree(tlsf_t c, void* p)
{
    if (c == nullptr || p == nullptr)
        return;
    ReleaseBlock(c, BlockOf(p));
}

void* TlsfReallocAligned(tlsf_t c, void* p, size_t align, size_t size)
{
    if (p == nullptr)
        return TlsfMemalign(c, align, size);
    if (size == 0)
    {
        TlsfFree(c, p);
        return nullptr;
    }
    if (c == nullptr)
        return nullptr;
    size_t effectiveAlign = AdjustAlignment(align);
    size_t adjusted = AdjustRequest(size);
    if (effectiveAlign == 0 || adjusted == 0)
        return nullptr;

    BlockHeader* b = BlockOf(p);
    size_t current = SizeOf(b);
    if ((reinterpret_cast<uintptr_t>(p) & (effectiveAlign - 1)) == 0)
    {
        BlockHeader* next = NextPhys(b);
        if (current < adjusted && IsFree(next) && current + kUsedOverhead + SizeOf(next) >= adjusted)
        {
            RemoveFree(c, next);
            b->size += SizeOf(next) + kUsedOverhead;
            MarkUsed(b);
        }
        if (SizeOf(b) >= adjusted)
        {
            TrimUsed(c, b, adjusted);
            return p;
        }
    }

    void* moved = TlsfMemalign(c, align, size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, current < size ? current : size);
    ReleaseBlock(c, b);
    return moved;
}

size_t TlsfBlockSize(const void* p)
{
    return p == nullptr ? 0 : SizeOf(BlockOf(p));
}

bool TlsfCheck(tlsf_t c)
{
    if (c == nullptr)
        return false;
    char* const poolBegin = PoolStartOf(c);
    const size_t poolBytes = c->nullBlock.size;
    if (poolBytes < 2 * kUsedOverhead + kMinBlockSize || (poolBytes & (kAlignSize - 1)) != 0)
        return false;
    char* const poolEnd = poolBegin + poolBytes;

    // Whether `b` could be a block header whose size word and payload both lie
    // inside the pool; tested before anything beyond the size word is read.
    // Integer arithmetic, as a damaged link may hold any value at all.
    auto headerInPool = [&](const BlockHeader* b)
    {
        uintptr_t sizeWord = reinterpret_cast<uintptr_t>(b) + offsetof(BlockHeader, size);
        return (sizeWord & (kAlignSize - 1)) == 0 && sizeWord >= reinterpret_cast<uintptr_t>(poolBegin) &&
               sizeWord < reinterpret_cast<uintptr_t>(poolEnd);
    };
    auto blockInPool = [&](BlockHeader* b)
    {
        if (!headerInPool(b))
            return false;
        size_t size = SizeOf(b);
        size_t room = size_t(poolEnd - PayloadOf(b));
        // The payload plus the successor's size word must fit before the end.
        return PayloadOf(b) <= poolEnd && size <= room && room - size >= kUsedOverhead;
    };

    // Physical chain: sizes, flags, back links, and no two free neighbours.
    size_t freeInChain = 0;
    size_t blocksSeen = 0;
    const size_t maxBlocks = poolBytes / (kUsedOverhead + kMinBlockSize) + 1;
    BlockHeader* prev = nullptr;
    bool prevFree = false;
    for (BlockHeader* b = FirstBlock(c);; b = NextPhys(b))
    {
        if (!headerInPool(b) || ++blocksSeen > maxBlocks + 1)
            return false;
        if (IsPrevFree(b) != prevFree || (prevFree && b->prevPhys != prev))
            return false;
        if (SizeOf(b) == 0)
        {
            if (IsFree(b) || reinterpret_cast<char*>(&b->size) != poolEnd - kUsedOverhead)
                return false;
            break;
        }
        if (!blockInPool(b) || SizeOf(b) < kMinBlockSize || (SizeOf(b) & (kAlignSize - 1)) != 0)
            return false;
        if (IsFree(b))
        {
            if (prevFree)
                return false;
            ++freeInChain;
        }
        prevFree = IsFree(b);
        prev = b;
    }

    // Bitmaps against lists, and every listed block free, in the right list
    // and correctly linked. Counting against the chain bounds the walk even
    // when a list has been turned into a cycle.
    size_t freeInLists = 0;
    if ((c->flBitmap >> kFlIndexCount) != 0)
        return false;
    for (unsigned fl = 0; fl < kFlIndexCount; ++fl)
    {
        bool flBit = (c->flBitmap >> fl) & 1u;
        if (flBit != (c->slBitmap[fl] != 0))
            return false;
        for (unsigned sl = 0; sl < kSlIndexCount; ++sl)
        {
            BlockHeader* head = c->heads[fl][sl];
            bool slBit = (c->slBitmap[fl] >> sl) & 1u;
            if (slBit != (head != &c->nullBlock))
                return false;
            BlockHeader* listPrev = &c->nullBlock;
            for (BlockHeader* b = head; b != &c->nullBlock; b = b->nextFree)
            {
                if (++freeInLists > freeInChain || !blockInPool(b) || SizeOf(b) < kMinBlockSize || !IsFree(b) ||
                    IsPrevFree(b))
                    return false;
                if (b->prevFree != listPrev)
                    return false;
                unsigned blockFl, blockSl;
                MappingInsert(SizeOf(b), blockFl, blockSl);
                if (blockFl != fl || blockSl != sl)
                    return false;
                BlockHeader* next = NextPhys(b);
                if (!IsPrevFree(next) || next->prevPhys != b)
                    return false;
                listPrev = b;
            }
        }
    }
    return freeInLists == freeInChain;
}

void TlsfWalkPool(tlsf_t c, TlsfWalker walker, void* user)
{
    if (c == nullptr || walker == nullptr)
        return;
    for (BlockHeader* b = FirstBlock(c); SizeOf(b) != 0; b = NextPhys(b))
        walker(PayloadOf(b), SizeOf(b), !IsFree(b), user);
}

void* TlsfPoolStart(tlsf_t c)
{
    return c == nullptr ? nullptr : PoolStartOf(c);
}

size_t TlsfPoolBytes(tlsf_t c)
{
    return c == nullptr ? 0 : c->nullBlock.size;
}
