#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class FixedBlockAllocator;

// A process-wide fixed-block pool for one kind of one-frame renderer: made
// at the first request (or when the runtime starts) and freed at clean-up,
// or, when blocks are still out then, as the last of them comes back.
// Main thread only.
struct IntermediateRendererPool
{
    const char* name;
    uint32_t blockSize;
    uint32_t pageSize;
    // The label's variable, so that a pool is constant-initialised.
    const MemLabelIdentifier* label;
    FixedBlockAllocator* allocator;
    size_t live;
    bool closed;

    void Open();
    // Null when the pool cannot give a block.
    void* Take();
    void Give(void* block);
    void Close();
    void Free();
};
