/*
 * Appends values to a chain of blocks and gathers them into one array on request. Add writes
 * through cached fields that describe the last block and calls AddBlock when it is full. The last
 * block's own used count lags behind m_CurrentUsed until AddBlock or Collapse stores it.
 */
#include "Runtime/Geometry/ChunkedIntList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/MemoryManager.h"

struct ChunkedIntList::Block
{
    Block* next;
    size_t capacity;
    size_t used;

    // The values follow the header directly in the same allocation.
    uint32_t* Values() { return reinterpret_cast<uint32_t*>(this + 1); }
};

namespace
{
const size_t kFirstBlockBytes = 4096;
}

ChunkedIntList::ChunkedIntList(MemLabelIdentifier label)
    : m_Label(label),
      m_First(nullptr),
      m_Last(nullptr),
      m_CurrentValues(nullptr),
      m_CurrentUsed(0),
      m_CurrentCapacity(0),
      m_FullBlocksCount(0),
      m_Collapsed(nullptr)
{
}

ChunkedIntList::~ChunkedIntList()
{
    Clear();
}

void ChunkedIntList::AddBlock()
{
    // The capacity counts values: 1024 in the first block, then 2048, then 4096.
    size_t capacity = m_Last == nullptr ? kFirstBlockBytes / sizeof(uint32_t) : m_Last->capacity * 2;
    Block* block = static_cast<Block*>(VANTU_MALLOC(m_Label, sizeof(Block) + capacity * sizeof(uint32_t)));
    block->next = nullptr;
    block->capacity = capacity;
    block->used = 0;
    if (m_Last != nullptr)
    {
        m_Last->used = m_CurrentUsed;
        m_FullBlocksCount += m_CurrentUsed;
        m_Last->next = block;
    }
    else
    {
        m_First = block;
    }
    m_Last = block;
    m_CurrentValues = block->Values();
    m_CurrentUsed = 0;
    m_CurrentCapacity = capacity;
}

void ChunkedIntList::Add(const uint32_t* values, size_t count)
{
    while (count != 0)
    {
        // An empty list has both at zero, so the first append makes the first block without a
        // special case.
        if (m_CurrentUsed == m_CurrentCapacity)
            AddBlock();
        // With 1000 of 1024 places used, 100 new values split into 24 here and 76 in the next
        // block.
        size_t part = std::min(count, m_CurrentCapacity - m_CurrentUsed);
        memcpy(m_CurrentValues + m_CurrentUsed, values, part * sizeof(uint32_t));
        m_CurrentUsed += part;
        values += part;
        count -= part;
    }
}

const uint32_t* ChunkedIntList::Collapse()
{
    // Pointers from an earlier Collapse end here, even if the list is now empty.
    VANTU_FREE(m_Label, m_Collapsed);
    m_Collapsed = nullptr;
    size_t count = GetCount();
    if (count == 0)
        return nullptr;
    if (m_Last != nullptr)
        m_Last->used = m_CurrentUsed;
    m_Collapsed = static_cast<uint32_t*>(VANTU_MALLOC(m_Label, count * sizeof(uint32_t)));
    uint32_t* out = m_Collapsed;
    for (Block* block = m_First; block != nullptr; block = block->next)
    {
        memcpy(out, block->Values(), block->used * sizeof(uint32_t));
        out += block->used;
    }
    return m_Collapsed;
}

void ChunkedIntList::Clear()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        VANTU_FREE(m_Label, block);
        block = next;
    }
    VANTU_FREE(m_Label, m_Collapsed);
    // Back to the constructed state, so the list can be filled again.
    m_First = m_Last = nullptr;
    m_CurrentValues = nullptr;
    m_CurrentUsed = m_CurrentCapacity = m_FullBlocksCount = 0;
    m_Collapsed = nullptr;
}
