#pragma once

#include <cstddef>
#include <cstdint>

// One bit per 16-byte address, so an allocator can answer whether it handed a
// pointer out without touching the pointer's memory. Each 4-GiB address window
// has a four-level table indexed by address bits 31-25, 24-18, 17-13, then a
// leaf of sixteen words (bits 12-9 pick the word, bits 8-4 the bit).
//
// The window list grows: Linux spreads heap, mmap and thread arenas over many
// 4-GiB windows, and a block that could not be tracked would later be freed
// at the wrong pointer.
//
// Not thread-safe: the owner locks around it.
class PointerTracker
{
public:
    PointerTracker() = default;
    ~PointerTracker();
    PointerTracker(const PointerTracker&) = delete;
    PointerTracker& operator=(const PointerTracker&) = delete;

    // Sets the bit of p, creating missing nodes; their sizes are added to
    // bookkeeping. False when a node could not be allocated (nothing changed).
    bool Add(const void* p, uint64_t& bookkeeping);
    // Clears the bit of p; a leaf left empty is freed (its size leaves bookkeeping).
    void Remove(const void* p, uint64_t& bookkeeping);
    bool Contains(const void* p) const;
    int GetWindowCount() const { return m_WindowCount; }

    // Node sizes as bookkeeping counts them.
    static const size_t kUpperNodeBytes = 129 * 8;
    static const size_t kThirdNodeBytes = 33 * 8;
    static const size_t kLeafBytes = 17 * 8;

private:
    struct Leaf;
    struct Third;
    struct Second;
    struct First;
    struct Window
    {
        uint32_t high;
        First* root;
    };

    Window* m_Windows = nullptr;
    int m_WindowCount = 0;
    int m_WindowCapacity = 0;
    // Emptied leaves kept for reuse: a block allocated and freed over and over
    // would otherwise create and free its leaf each time.
    Leaf* m_SpareLeaves[8] = {};
    int m_SpareLeafCount = 0;

    Leaf* NewLeaf(uint64_t& bookkeeping);
    void ReleaseLeaf(Leaf* leaf);

    First* FindRoot(uint32_t high) const;
    First* FindOrAddRoot(uint32_t high, uint64_t& bookkeeping);
};
