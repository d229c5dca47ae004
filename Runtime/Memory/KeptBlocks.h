#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/ConcurrentPointerTracker.h"
#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Threads/AtomicOps.h"

#if defined(VANTU_ASAN)
#include <sanitizer/asan_interface.h>
#endif

class BaseAllocator;

// Small blocks a thread keeps after they are freed, by size class, to serve
// its next request of the class without a lock or a system call. The heap
// allocators that every thread calls use these per thread; a kept block stays
// recorded in its allocator's pointer record.
namespace KeptBlocks
{
const size_t kMaxSize = 512;
const int kClassCount = (int)(kMaxSize / 16);
// Bytes a thread keeps for one allocator, over all classes: as much as 64
// blocks of every class, so a thread still holds at most about half a MiB it
// does not use, but a burst of one class (a copied hierarchy of a few hundred
// objects, then destroyed) is served again from kept blocks instead of
// stopping at 64 and sending the rest back to the system each time.
const size_t kMaxKeptBytes = (size_t)64 * (kMaxSize / 16) * (kMaxSize / 16 + 1) / 2 * 16;
const int kLeafSlots = 16;
// Allocators that keep blocks at once (the engine's own heaps and a test's).
const int kLiveSlots = 16;

// A thread's kept blocks may outlive their allocator, so every allocator that
// keeps blocks holds one of these slots while it lives: a thread asks before
// it gives a block back. -1 when every slot is taken (the allocator then
// keeps no blocks).
int ClaimLiveSlot(BaseAllocator* allocator);
void ReleaseLiveSlot(int slot);
bool IsLive(const BaseAllocator* allocator, int32_t identifier);

// The header of a kept block: no request is that large, so a second free of a
// kept block is recognised and ignored instead of linking it in twice. Its
// padded bit is set, as every kept block's is, so its start is still found.
const uint64_t kKeptHeader = ~(uint64_t)0;

inline int ClassOf(size_t size)
{
    return size == 0 ? 0 : (int)((size + 15) >> 4) - 1;
}

inline size_t ClassSize(int sizeClass)
{
    return (size_t)(sizeClass + 1) << 4;
}

// The header word, read and written atomically: another thread's ownership
// check may read a kept block's header while its thread hands it out again.
inline uint64_t LoadHeader(const void* user)
{
    return AtomicLoad<kAtomicRelaxed>(
        reinterpret_cast<const uint64_t*>(static_cast<const char*>(user) - HeapBlock::kHeaderSize));
}

inline void StoreHeader(void* user, uint64_t header)
{
    AtomicStore<kAtomicRelaxed>(reinterpret_cast<uint64_t*>(static_cast<char*>(user) - HeapBlock::kHeaderSize), header);
}

// Only a block that sits 16 bytes into its system block has room for its
// whole class: a small 16-aligned request is given a block of its class size,
// and a more aligned one with that padding has at least as much room.
// Fuzz builds keep nothing: leak detection does not follow the links inside
// poisoned kept blocks, so every block kept behind the first would read as
// leaked, and freeing at once leaves use-after-free to the sanitizer's own
// quarantine.
inline bool CanKeep(const void* user, size_t size)
{
#if defined(VANTU_FUZZ)
    (void)user;
    (void)size;
    return false;
#else
    return size <= kMaxSize && HeapBlock::Padding(user) == 8;
#endif
}

// AddressSanitizer keeps reporting a use after free of a kept block: it is
// poisoned while kept, and only the requested bytes are opened when reused.
inline void Poison(const void* p, size_t size)
{
#if defined(VANTU_ASAN)
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

inline void Unpoison(const void* p, size_t size)
{
#if defined(VANTU_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

// A fresh block of a class: the requested size in its header, the rest of
// the class closed to the sanitizer.
inline void* AllocateClassBlock(int sizeClass, size_t size)
{
    void* user = HeapBlock::AllocateFromSystem(ClassSize(sizeClass), 16);
    if (user == nullptr)
        return nullptr;
    StoreHeader(user, ((uint64_t)size << 1) | (HeapBlock::Header(user) & 1u));
    Poison(static_cast<char*>(user) + size, ClassSize(sizeClass) - size);
    return user;
}

struct FreeBlock
{
    FreeBlock* next;
};

// One thread's kept blocks for one allocator. Plain data: zero is empty.
struct ClassLists
{
    FreeBlock* heads[kClassCount];
    size_t keptBytes;  // the whole class size of every kept block

    bool HasRoom(size_t size) const { return keptBytes + ClassSize(ClassOf(size)) <= kMaxKeptBytes; }

    // Keeps a freed block; false when the thread keeps its most already.
    bool Push(void* p, size_t size)
    {
        int sizeClass = ClassOf(size);
        if (keptBytes + ClassSize(sizeClass) > kMaxKeptBytes)
            return false;
        FreeBlock* block = static_cast<FreeBlock*>(p);
        // A block smaller than the link has its tail poisoned already.
        Unpoison(p, sizeof(FreeBlock));
        block->next = heads[sizeClass];
        StoreHeader(p, kKeptHeader);
        heads[sizeClass] = block;
        keptBytes += ClassSize(sizeClass);
        Poison(p, ClassSize(sizeClass));
        return true;
    }

    // A kept block for a request of size (of this class), with its header
    // written, or null when none is kept.
    void* Pop(size_t size)
    {
        int sizeClass = ClassOf(size);
        FreeBlock* block = heads[sizeClass];
        if (block == nullptr)
            return nullptr;
        Unpoison(block, sizeof(FreeBlock));
        heads[sizeClass] = block->next;
        keptBytes -= ClassSize(sizeClass);
        Poison(block, ClassSize(sizeClass));
        Unpoison(block, size);
        StoreHeader(block, ((uint64_t)size << 1) | 1u);
        return block;
    }

    // Hands every kept block to release (with its whole class opened again).
    template <class Release>
    void Drain(Release release)
    {
        for (int c = 0; c < kClassCount; ++c)
        {
            while (FreeBlock* block = heads[c])
            {
                Unpoison(block, ClassSize(c));
                heads[c] = block->next;
                release(static_cast<void*>(block));
            }
        }
        keptBytes = 0;
    }
};

// The record leaves one thread asked about last, by 8-KiB span ((address >>
// 13) + 1, 0 for none): the ownership check on free is then two loads instead
// of a walk down the record's four levels. Leaves live as long as their
// record, so the cache is cleared whenever its thread stops using the record.
struct LeafCache
{
    uintptr_t spans[kLeafSlots];
    uint32_t* words[kLeafSlots];

    static int SlotOf(uintptr_t span) { return (int)((span ^ (span >> 5)) & (kLeafSlots - 1)); }

    // The leaf of p's span when it is cached, else null.
    const uint32_t* Cached(const void* p) const
    {
        uintptr_t span = ((uintptr_t)p >> 13) + 1;
        int slot = SlotOf(span);
        return spans[slot] == span ? words[slot] : nullptr;
    }

    bool Owns(const ConcurrentPointerTracker& tracker, const void* p)
    {
        uintptr_t span = ((uintptr_t)p >> 13) + 1;
        int slot = SlotOf(span);
        if (spans[slot] != span)
        {
            uint32_t* found = tracker.FindLeafWords(p);
            if (found == nullptr)
                return false;
            spans[slot] = span;
            words[slot] = found;
        }
        return ConcurrentPointerTracker::LeafHas(words[slot], p);
    }

    void Clear()
    {
        for (uintptr_t& span : spans)
            span = 0;
    }
};
}  // namespace KeptBlocks
