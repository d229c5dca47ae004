#pragma once

#include <cstddef>
#include <cstdint>

// The pointer-tracking table of PointerTracker (one bit per 16-byte address,
// four levels per 4-GiB window) for an allocator that every thread calls at
// once: bits are set and cleared atomically, nodes are installed with a
// compare-and-swap, and no lock is taken. Nodes are kept until the tracker is
// destroyed, so a reader never meets a freed node.
class ConcurrentPointerTracker
{
public:
    ConcurrentPointerTracker() = default;
    ~ConcurrentPointerTracker();
    ConcurrentPointerTracker(const ConcurrentPointerTracker&) = delete;
    ConcurrentPointerTracker& operator=(const ConcurrentPointerTracker&) = delete;

    // False when a node could not be allocated or every window slot is taken.
    bool Add(const void* p);
    // True when p was recorded (its bit is now clear).
    bool Remove(const void* p);
    bool Contains(const void* p) const;

    // Distinct 4-GiB windows the table can hold.
    static const int kWindowSlots = 1024;

private:
    struct Leaf;
    struct Third;
    struct Second;
    struct First;
    struct WindowSlot;

    WindowSlot* m_Windows = nullptr;

    First* FindRoot(uint32_t high) const;
    First* FindOrAddRoot(uint32_t high);
    uint32_t* FindWord(const void* p) const;
};
