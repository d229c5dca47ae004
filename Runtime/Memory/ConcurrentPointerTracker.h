#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/AtomicOps.h"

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

    // The sixteen words of the leaf that covers p's 8-KiB span (word
    // (p >> 9) & 15, bit (p >> 4) & 31), or null when no address of that span
    // was ever recorded. A leaf lives as long as the tracker, so a caller may
    // keep the pointer to answer later questions about the same span.
    uint32_t* FindLeafWords(const void* p) const;
    static bool LeafHas(const uint32_t* words, const void* p);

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

inline bool ConcurrentPointerTracker::LeafHas(const uint32_t* words, const void* p)
{
    uintptr_t a = (uintptr_t)p;
    return (AtomicLoad<kAtomicAcquire>(&words[(a >> 9) & 15]) & (1u << ((a >> 4) & 31))) != 0;
}
