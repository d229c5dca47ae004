#include "Runtime/Memory/ConcurrentPointerTracker.h"

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/AtomicOps.h"

struct ConcurrentPointerTracker::Leaf
{
    uint32_t words[16];
};

struct ConcurrentPointerTracker::Third
{
    Leaf* entries[32];
};

struct ConcurrentPointerTracker::Second
{
    Third* entries[128];
};

struct ConcurrentPointerTracker::First
{
    Second* entries[128];
};

// A window's high address word plus one (0 marks a free slot) and its table.
struct ConcurrentPointerTracker::WindowSlot
{
    uint64_t key;
    First* root;
};

namespace
{
// Zeroed memory is a valid empty node: its words and pointers are plain
// values, changed only through lock-free atomic operations.
template <class T>
T* NewNode()
{
    static_assert(__atomic_always_lock_free(sizeof(void*), 0) && __atomic_always_lock_free(sizeof(uint32_t), 0));
    return static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
}

// Returns the child at slot, installing a new one when it is missing.
template <class T>
T* Child(T*& slot)
{
    T* child = AtomicLoad<kAtomicAcquire>(&slot);
    if (child != nullptr)
        return child;
    T* fresh = NewNode<T>();
    if (fresh == nullptr)
        return nullptr;
    if (AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&slot, fresh, child))
        return fresh;
    LowLevelAllocator::Free(fresh, sizeof(T));
    return child;
}

uint32_t WindowHash(uint32_t high)
{
    return (high * 2654435761u) >> 22;  // 10 bits: kWindowSlots
}
}  // namespace

ConcurrentPointerTracker::~ConcurrentPointerTracker()
{
    WindowSlot* windows = AtomicLoad(&m_Windows);
    if (windows == nullptr)
        return;
    for (int w = 0; w < kWindowSlots; ++w)
    {
        First* first = AtomicLoad(&windows[w].root);
        if (first == nullptr)
            continue;
        for (auto& secondSlot : first->entries)
        {
            Second* second = AtomicLoad(&secondSlot);
            if (second == nullptr)
                continue;
            for (auto& thirdSlot : second->entries)
            {
                Third* third = AtomicLoad(&thirdSlot);
                if (third == nullptr)
                    continue;
                for (auto& leaf : third->entries)
                    LowLevelAllocator::Free(AtomicLoad(&leaf), sizeof(Leaf));
                LowLevelAllocator::Free(third, sizeof(Third));
            }
            LowLevelAllocator::Free(second, sizeof(Second));
        }
        LowLevelAllocator::Free(first, sizeof(First));
    }
    LowLevelAllocator::Free(windows, sizeof(WindowSlot) * kWindowSlots);
}

ConcurrentPointerTracker::First* ConcurrentPointerTracker::FindRoot(uint32_t high) const
{
    WindowSlot* windows = AtomicLoad<kAtomicAcquire>(&m_Windows);
    if (windows == nullptr)
        return nullptr;
    uint64_t key = (uint64_t)high + 1;
    for (uint32_t i = 0, at = WindowHash(high); i < (uint32_t)kWindowSlots; ++i, at = (at + 1) % kWindowSlots)
    {
        uint64_t found = AtomicLoad<kAtomicAcquire>(&windows[at].key);
        if (found == key)
            return AtomicLoad<kAtomicAcquire>(&windows[at].root);
        if (found == 0)
            return nullptr;
    }
    return nullptr;
}

ConcurrentPointerTracker::First* ConcurrentPointerTracker::FindOrAddRoot(uint32_t high)
{
    WindowSlot* windows = AtomicLoad<kAtomicAcquire>(&m_Windows);
    if (windows == nullptr)
    {
        WindowSlot* fresh = static_cast<WindowSlot*>(LowLevelAllocator::Calloc(kWindowSlots, sizeof(WindowSlot)));
        if (fresh == nullptr)
            return nullptr;
        if (AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&m_Windows, fresh, windows))
            windows = fresh;
        else
            LowLevelAllocator::Free(fresh, sizeof(WindowSlot) * kWindowSlots);
    }

    uint64_t key = (uint64_t)high + 1;
    for (uint32_t i = 0, at = WindowHash(high); i < (uint32_t)kWindowSlots; ++i, at = (at + 1) % kWindowSlots)
    {
        WindowSlot& slot = windows[at];
        uint64_t found = AtomicLoad<kAtomicAcquire>(&slot.key);
        if (found == 0 && AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&slot.key, key, found))
            found = key;
        if (found != key)
            continue;
        // The slot is this window's; its table may still be on its way from
        // the thread that claimed it.
        First* root = Child(slot.root);
        return root;
    }
    return nullptr;
}

uint32_t* ConcurrentPointerTracker::FindWord(const void* p) const
{
    uint32_t* words = FindLeafWords(p);
    return words != nullptr ? &words[((uintptr_t)p >> 9) & 15] : nullptr;
}

uint32_t* ConcurrentPointerTracker::FindLeafWords(const void* p) const
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindRoot((uint32_t)(a >> 32));
    if (first == nullptr)
        return nullptr;
    Second* second = AtomicLoad<kAtomicAcquire>(&first->entries[(a >> 25) & 127]);
    if (second == nullptr)
        return nullptr;
    Third* third = AtomicLoad<kAtomicAcquire>(&second->entries[(a >> 18) & 127]);
    if (third == nullptr)
        return nullptr;
    Leaf* leaf = AtomicLoad<kAtomicAcquire>(&third->entries[(a >> 13) & 31]);
    if (leaf == nullptr)
        return nullptr;
    return leaf->words;
}

bool ConcurrentPointerTracker::Add(const void* p)
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindOrAddRoot((uint32_t)(a >> 32));
    if (first == nullptr)
        return false;
    Second* second = Child(first->entries[(a >> 25) & 127]);
    if (second == nullptr)
        return false;
    Third* third = Child(second->entries[(a >> 18) & 127]);
    if (third == nullptr)
        return false;
    Leaf* leaf = Child(third->entries[(a >> 13) & 31]);
    if (leaf == nullptr)
        return false;
    AtomicFetchOr<kAtomicRelease>(&leaf->words[(a >> 9) & 15], 1u << ((a >> 4) & 31));
    return true;
}

bool ConcurrentPointerTracker::Remove(const void* p)
{
    uint32_t* word = FindWord(p);
    if (word == nullptr)
        return false;
    uint32_t mask = 1u << (((uintptr_t)p >> 4) & 31);
    return (AtomicFetchAnd<kAtomicAcqRel>(word, ~mask) & mask) != 0;
}

bool ConcurrentPointerTracker::Contains(const void* p) const
{
    uint32_t* word = FindWord(p);
    if (word == nullptr)
        return false;
    return (AtomicLoad<kAtomicAcquire>(word) & (1u << (((uintptr_t)p >> 4) & 31))) != 0;
}
