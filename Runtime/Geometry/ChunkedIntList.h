#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

// A growable list of 32-bit values kept in a chain of blocks. The first block
// holds 4,096 bytes and every further one twice the one before, so appending
// is cheap and never moves a stored value. Collapse copies everything into one
// contiguous array that the list keeps until the next collapse, Clear or its
// destruction.
class ChunkedIntList
{
public:
    explicit ChunkedIntList(MemLabelIdentifier label);
    ~ChunkedIntList();
    ChunkedIntList(const ChunkedIntList&) = delete;
    ChunkedIntList& operator=(const ChunkedIntList&) = delete;

    void Add(uint32_t value)
    {
        if (m_CurrentUsed == m_CurrentCapacity)
            AddBlock();
        m_CurrentValues[m_CurrentUsed++] = value;
    }
    void Add(const uint32_t* values, size_t count);

    size_t GetCount() const { return m_FullBlocksCount + m_CurrentUsed; }
    // All values in order, contiguous; null for an empty list.
    const uint32_t* Collapse();
    // Frees every block and the collapsed array.
    void Clear();

private:
    struct Block;
    void AddBlock();

    MemLabelIdentifier m_Label;
    Block* m_First;
    Block* m_Last;
    uint32_t* m_CurrentValues;
    size_t m_CurrentUsed;
    size_t m_CurrentCapacity;
    // Values held by the blocks before the last one.
    size_t m_FullBlocksCount;
    uint32_t* m_Collapsed;
};
