/*
 * Records which 16-byte units of the 64-bit address space are marked, as a sparse bitmap reached
 * through a tree. The upper 32 bits of an address pick a root by linear search; the lower 32 bits
 * then index three levels of nodes, a word and a bit. Add builds missing nodes on the way down,
 * while Remove and Contains stop at the first missing one. The caller's bookkeeping total follows
 * the node bytes in use. No method takes a lock, so calls that change a tracker must not overlap
 * others on it.
 */
#include "Runtime/Memory/PointerTracker.h"

#include <cstring>

#include "Runtime/Memory/BaseAllocator.h"

// Covers 8 KB of addresses: 16 words of 32 bits, 16 bytes per bit. The count is the number of set
// bits, and Remove retires the leaf when it reaches zero.
struct PointerTracker::Leaf
{
    uint64_t words[16];  // the low 32 bits of each word are used
    uint64_t count;
};

struct PointerTracker::Third
{
    Leaf* entries[32];
    uint64_t count;
};

struct PointerTracker::Second
{
    Third* entries[128];
    uint64_t count;
};

struct PointerTracker::First
{
    Second* entries[128];
    uint64_t count;
};

// The shift by 32 that selects a root would be undefined on a 32-bit uintptr_t.
static_assert(sizeof(void*) == 8, "the tracker covers 64-bit addresses");

namespace
{
// The five helpers split the low 32 bits into 7, 7, 5, 4 and 5 bits, dropping the last 4. For
// 0x102046230 the root is 1, the indices are 1, 1, 3 and word 1, and the mask is 1 << 3. Addresses
// within the same 16 bytes share a bit.
inline uint32_t FirstIndex(uintptr_t a)
{
    return (uint32_t)(a >> 25) & 127;
}
inline uint32_t SecondIndex(uintptr_t a)
{
    return (uint32_t)(a >> 18) & 127;
}
inline uint32_t ThirdIndex(uintptr_t a)
{
    return (uint32_t)(a >> 13) & 31;
}
inline uint32_t WordIndex(uintptr_t a)
{
    return (uint32_t)(a >> 9) & 15;
}
inline uint32_t BitMask(uintptr_t a)
{
    return 1u << ((a >> 4) & 31);
}

template <class T>
T* NewNode(size_t bytes, uint64_t& bookkeeping)
{
    static_assert(sizeof(T) % 8 == 0, "nodes are whole words");
    // Zeroed memory gives a node with null children, clear bits and a zero count, which the
    // descent relies on.
    T* node = static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
    // A failed allocation charges nothing.
    if (node != nullptr)
        bookkeeping += bytes;
    return node;
}
}  // namespace

PointerTracker::~PointerTracker()
{
    for (int w = 0; w < m_WindowCount; ++w)
    {
        First* first = m_Windows[w].root;
        for (Second* second : first->entries)
        {
            if (second == nullptr)
                continue;
            for (Third* third : second->entries)
            {
                if (third == nullptr)
                    continue;
                for (Leaf* leaf : third->entries)
                    LowLevelAllocator::Free(leaf, sizeof(Leaf));
                LowLevelAllocator::Free(third, sizeof(Third));
            }
            LowLevelAllocator::Free(second, sizeof(Second));
        }
        LowLevelAllocator::Free(first, sizeof(First));
    }
    // The window array goes last, since the loop above reads the roots from it.
    LowLevelAllocator::Free(m_Windows, sizeof(Window) * m_WindowCapacity);
    // Spare leaves are no longer linked in the tree, so the walk above has not met them.
    for (int i = 0; i < m_SpareLeafCount; ++i)
        LowLevelAllocator::Free(m_SpareLeaves[i], sizeof(Leaf));
}

PointerTracker::Leaf* PointerTracker::NewLeaf(uint64_t& bookkeeping)
{
    if (m_SpareLeafCount == 0)
        return NewNode<Leaf>(kLeafBytes, bookkeeping);
    Leaf* leaf = m_SpareLeaves[--m_SpareLeafCount];
    memset(leaf, 0, sizeof(Leaf));
    // A reused leaf is charged like a new one, because Remove took its bytes off when it was
    // retired.
    bookkeeping += kLeafBytes;
    return leaf;
}

// The caller must clear its own pointer to the leaf, which may be reused or freed from here on.
void PointerTracker::ReleaseLeaf(Leaf* leaf)
{
    if (m_SpareLeafCount < (int)(sizeof(m_SpareLeaves) / sizeof(m_SpareLeaves[0])))
        m_SpareLeaves[m_SpareLeafCount++] = leaf;
    else
        LowLevelAllocator::Free(leaf, sizeof(Leaf));
}

PointerTracker::First* PointerTracker::FindRoot(uint32_t high) const
{
    for (int w = 0; w < m_WindowCount; ++w)
    {
        if (m_Windows[w].high == high)
            return m_Windows[w].root;
    }
    return nullptr;
}

PointerTracker::First* PointerTracker::FindOrAddRoot(uint32_t high, uint64_t& bookkeeping)
{
    if (First* root = FindRoot(high))
        return root;
    if (m_WindowCount == m_WindowCapacity)
    {
        // Capacity grows 8, 16, 32; the array itself is not charged to bookkeeping.
        int capacity = m_WindowCapacity == 0 ? 8 : m_WindowCapacity * 2;
        Window* windows = static_cast<Window*>(
            LowLevelAllocator::Realloc(m_Windows, sizeof(Window) * capacity, sizeof(Window) * m_WindowCapacity));
        if (windows == nullptr)
            return nullptr;
        m_Windows = windows;
        m_WindowCapacity = capacity;
    }
    First* root = NewNode<First>(kUpperNodeBytes, bookkeeping);
    if (root == nullptr)
        return nullptr;
    // The window is published only once its root exists, so the destructor can dereference each
    // root unchecked.
    m_Windows[m_WindowCount++] = Window{high, root};
    return root;
}

bool PointerTracker::Add(const void* p, uint64_t& bookkeeping)
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindOrAddRoot((uint32_t)(a >> 32), bookkeeping);
    if (first == nullptr)
        return false;

    Second*& second = first->entries[FirstIndex(a)];
    if (second == nullptr)
    {
        // On failure the slot stays null and the count unchanged; nodes already linked higher up
        // remain charged and serve a later Add.
        if ((second = NewNode<Second>(kUpperNodeBytes, bookkeeping)) == nullptr)
            return false;
        first->count++;
    }
    Third*& third = second->entries[SecondIndex(a)];
    if (third == nullptr)
    {
        if ((third = NewNode<Third>(kThirdNodeBytes, bookkeeping)) == nullptr)
            return false;
        second->count++;
    }
    Leaf*& leaf = third->entries[ThirdIndex(a)];
    if (leaf == nullptr)
    {
        if ((leaf = NewLeaf(bookkeeping)) == nullptr)
            return false;
        third->count++;
    }
    uint64_t& word = leaf->words[WordIndex(a)];
    uint32_t mask = BitMask(a);
    // Adding a marked address again changes nothing and still succeeds, so a single Remove clears
    // it.
    if ((word & mask) == 0)
    {
        word |= mask;
        leaf->count++;
    }
    return true;
}

void PointerTracker::Remove(const void* p, uint64_t& bookkeeping)
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindRoot((uint32_t)(a >> 32));
    if (first == nullptr)
        return;
    Second* second = first->entries[FirstIndex(a)];
    if (second == nullptr)
        return;
    Third* third = second->entries[SecondIndex(a)];
    if (third == nullptr)
        return;
    // A reference to the slot, so that retiring the leaf below also unlinks it.
    Leaf*& leaf = third->entries[ThirdIndex(a)];
    if (leaf == nullptr)
        return;
    uint64_t& word = leaf->words[WordIndex(a)];
    uint32_t mask = BitMask(a);
    // Without this test, removing an unmarked address would lower the count and retire a leaf that
    // still has bits set.
    if ((word & mask) == 0)
        return;
    word &= ~(uint64_t)mask;
    if (--leaf->count == 0)
    {
        ReleaseLeaf(leaf);
        leaf = nullptr;
        // Only leaves are given back here; upper nodes stay linked and charged for later Adds.
        third->count--;
        bookkeeping -= kLeafBytes;
    }
}

bool PointerTracker::Contains(const void* p) const
{
    uintptr_t a = (uintptr_t)p;
    First* first = FindRoot((uint32_t)(a >> 32));
    if (first == nullptr)
        return false;
    Second* second = first->entries[FirstIndex(a)];
    if (second == nullptr)
        return false;
    Third* third = second->entries[SecondIndex(a)];
    if (third == nullptr)
        return false;
    Leaf* leaf = third->entries[ThirdIndex(a)];
    if (leaf == nullptr)
        return false;
    return (leaf->words[WordIndex(a)] & BitMask(a)) != 0;
}
