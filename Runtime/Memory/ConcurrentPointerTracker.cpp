#include "Runtime/Memory/ConcurrentPointerTracker.h"

#include "Runtime/Memory/BaseAllocator.h"

struct ConcurrentPointerTracker::Leaf
{
    std::atomic<uint32_t> words[16];
};

struct ConcurrentPointerTracker::Third
{
    std::atomic<Leaf*> entries[32];
};

struct ConcurrentPointerTracker::Second
{
    std::atomic<Third*> entries[128];
};

struct ConcurrentPointerTracker::First
{
    std::atomic<Second*> entries[128];
};

// A window's high address word plus one (0 marks a free slot) and its table.
struct ConcurrentPointerTracker::WindowSlot
{
    std::atomic<uint64_t> key;
    std::atomic<First*> root;
};

namespace
{
// Zeroed memory is a valid empty node: atomics of integers and pointers are
// plain values on this platform.
template <class T>
T* NewNode()
{
    static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);
    return static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
}

// Returns the child at slot, installing a new one when it is missing.
template <class T>
T* Child(std::atomic<T*>& slot)
{
    T* child = slot.load(std::memory_order_acquire);
    if (child != nullptr)
        return child;
    T* fresh = NewNode<T>();
    if (fresh == nullptr)
        return nullptr;
    if (slot.compare_exchange_strong(child, fresh, std::memory_order_acq_rel))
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
    WindowSlot* windows = m_Windows.load();
    if (windows == nullptr)
        return;
    for (int w = 0; w < kWindowSlots; ++w)
    {
        First* first = windows[w].root.load();
        if (first == nullptr)
            continue;
        for (auto& secondSlot : first->entries)
        {
            Second* second = secondSlot.load();
            if (second == nullptr)
                continue;
            for (auto& thirdSlot : second->entries)
            {
                Third* third = thirdSlot.load();
                if (third == nullptr)
                    continue;
                for (auto& leaf : third->entries)
                    LowLevelAllocator::Free(leaf.load(), sizeof(Leaf));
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
    WindowSlot* windows = m_Windows.load(std::memory_order_acquire);
    if (windows == nullptr)
        return nullptr;
    uint64_t key = (uint64_t)high + 1;
    for (uint32_t i = 0, at = WindowHash(high); i < (uint32_t)kWindowSlots; ++i, at = (at + 1) % kWindowSlots)
    {
        uint64_t found = windows[at].key.load(std::memory_order_acquire);
        if (found == key)
            return windows[at].root.load(std::memory_order_acquire);
        if (found == 0)
            return nullptr;
    }
    return nullptr;
}

ConcurrentPointerTracker::First* ConcurrentPointerTracker::FindOrAddRoot(uint32_t high)
{
    WindowSlot* windows = m_Windows.load(std::memory_order_acquire);
    if (windows == nullptr)
    {
        WindowSlot* fresh = static_cast<WindowSlot*>(LowLevelAllocator::Calloc(kWindowSlots, sizeof(WindowSlot)));
        if (fresh == nullptr)
            return nullptr;
        if (m_Windows.compare_exchange_strong(windows, fresh, std::memory_order_acq_rel))
            windows = fresh;
        else
            LowLevelAllocator::Free(fresh, sizeof(WindowSlot) * kWindowSlots);
    }

    uint64_t key = (uint64_t)high + 1;
    for (uint32_t i = 0, at = WindowHash(high); i < (uint32_t)kWindowSlots; ++i, at = (at + 1) % kWindowSlots)
    {
        WindowSlot& slot = windows[at];
        uint64_t found = slot.key.load(std::memory_order_acquire);
        if (found == 0 && slot.key.compare_exchange_strong(found, key, std::memory_order_acq_rel))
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

std::atomic<uint32_t>* ConcurrentPointerTracker::FindWord(const void* p) const
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindRoot((uint32_t)(a >> 32));
    if (first == nullptr)
        return nullptr;
    Second* second = first->entries[(a >> 25) & 127].load(std::memory_order_acquire);
    if (second == nullptr)
        return nullptr;
    Third* third = second->entries[(a >> 18) & 127].load(std::memory_order_acquire);
    if (third == nullptr)
        return nullptr;
    Leaf* leaf = third->entries[(a >> 13) & 31].load(std::memory_order_acquire);
    if (leaf == nullptr)
        return nullptr;
    return &leaf->words[(a >> 9) & 15];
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
    leaf->words[(a >> 9) & 15].fetch_or(1u << ((a >> 4) & 31), std::memory_order_release);
    return true;
}

bool ConcurrentPointerTracker::Remove(const void* p)
{
    std::atomic<uint32_t>* word = FindWord(p);
    if (word == nullptr)
        return false;
    uint32_t mask = 1u << (((uintptr_t)p >> 4) & 31);
    return (word->fetch_and(~mask, std::memory_order_acq_rel) & mask) != 0;
}

bool ConcurrentPointerTracker::Contains(const void* p) const
{
    std::atomic<uint32_t>* word = FindWord(p);
    if (word == nullptr)
        return false;
    return (word->load(std::memory_order_acquire) & (1u << (((uintptr_t)p >> 4) & 31))) != 0;
}
