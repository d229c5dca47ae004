#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryLabels.h"

// Versioned 32-bit handles: a 24-bit index and an 8-bit version. Each entry
// holds its own index while allocated and the index of the next free entry
// while free; the version goes up on every allocation, so a handle kept past
// its free no longer matches its entry. Entry 0 is reserved: 0 is never a
// valid handle, and at most 16,777,215 handles exist at once. Takes no lock.
class HandleAllocator
{
public:
    enum
    {
        kIndexBits = 24,
        kIndexMask = (1 << kIndexBits) - 1,
        kMaxHandles = kIndexMask,
    };

    explicit HandleAllocator(MemLabelIdentifier label);
    ~HandleAllocator();
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    // index | version << 24, or 0 (with an error logged) when every index is taken.
    uint32_t AllocateHandle();
    // The same, returning only the index.
    uint32_t AllocateIndex() { return AllocateHandle() & kIndexMask; }
    bool IsValid(uint32_t handle) const;
    // A handle or index that is not allocated is ignored: freeing it twice
    // would hand one index to two owners.
    void FreeHandle(uint32_t handle);
    void FreeIndex(uint32_t index);
    // Frees every allocated entry.
    void FreeAll();

    static uint32_t GetIndex(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GetVersion(uint32_t handle) { return handle >> kIndexBits; }

private:
    void Free(uint32_t index);

    dynamic_array<uint32_t, 4> m_Entries;
    int32_t m_FreeHead;
};
