#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryLabels.h"

// A pool of blocks of one size, carved from pages taken under the pool's
// label. Free blocks form a list through their first 8 bytes, so a block is
// at least 8 bytes. Used by one thread at a time; takes no lock.
class FixedBlockAllocator
{
public:
    // The flag and the name are kept for the callers' sake; the pool does not
    // use them. The page size is rounded up to a multiple of 4096 and holds at
    // least one block.
    FixedBlockAllocator(bool unused, const char* name, uint32_t blockSize, uint32_t pageSize, MemLabelIdentifier label,
                        int alignment = 16);
    ~FixedBlockAllocator();
    FixedBlockAllocator(const FixedBlockAllocator&) = delete;
    FixedBlockAllocator& operator=(const FixedBlockAllocator&) = delete;

    // One block; null (with an error logged) when the size exceeds the block
    // size or no page can be had. The pool stays usable either way.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(m_BlockSize); }
    // Gives a block back; null is ignored.
    void Deallocate(void* block);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetPageSize() const { return m_PageSize; }
    int32_t GetBlocksPerPage() const { return m_BlocksPerPage; }
    size_t GetPageCount() const { return m_Pages.size(); }

private:
    bool AddPage();

    uint32_t m_BlockSize;
    uint32_t m_PageSize;
    int32_t m_BlocksPerPage;
    dynamic_array<void*> m_Pages;
    void* m_FreeList;
    int32_t m_Alignment;
    MemLabelIdentifier m_Label;
};

// Adds an allocator made with VANTU_NEW under label "PoolAlloc" to the list
// that the runtime's shutdown destroys and frees.
void RegisterFixedBlockAllocator(FixedBlockAllocator* allocator);
