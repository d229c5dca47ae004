#include "Runtime/Utilities/FixedBlockAllocator.h"

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
const uint32_t kPageGranularity = 4096;
const uint32_t kMinimumBlockSize = 8;

// A free block's first 8 bytes point to the next free block. Blocks of a size
// that is not a multiple of 8 are not 8-aligned, so the link is copied.
void* NextFree(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextFree(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

uint32_t RoundUpToPage(uint64_t size)
{
    uint64_t rounded = (size + kPageGranularity - 1) / kPageGranularity * kPageGranularity;
    return (uint32_t)(rounded < kPageGranularity ? kPageGranularity : rounded);
}
}  // namespace

FixedBlockAllocator::FixedBlockAllocator(bool, const char*, uint32_t blockSize, uint32_t pageSize,
                                         MemLabelIdentifier label, int alignment)
    : m_BlockSize(blockSize < kMinimumBlockSize ? kMinimumBlockSize : blockSize),
      m_PageSize(0),
      m_BlocksPerPage(0),
      m_Pages(label),
      m_FreeList(nullptr),
      m_Alignment(alignment),
      m_Label(label)
{
    // A page smaller than a block would hold no block at all.
    m_PageSize = RoundUpToPage(pageSize < m_BlockSize ? m_BlockSize : pageSize);
    m_BlocksPerPage = (int32_t)(m_PageSize / m_BlockSize);
}

FixedBlockAllocator::~FixedBlockAllocator()
{
    for (void* page : m_Pages)
        FreeWithLabel(page, m_Label);
    m_Pages.ClearAndFree();
    m_FreeList = nullptr;
}

bool FixedBlockAllocator::AddPage()
{
    char* page = static_cast<char*>(
        AllocateWithLabel(m_PageSize, m_Alignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", 100));
    if (page != nullptr)
    {
        try
        {
            m_Pages.push_back(page);
        }
        catch (const std::bad_alloc&)
        {
            // A page the list cannot hold would never be freed.
            FreeWithLabel(page, m_Label);
            page = nullptr;
        }
    }
    if (page == nullptr)
    {
        ErrorStringAtLine("out of memory!", 123);
        return false;
    }

    // Chained in address order; the last block leads to what was free before.
    for (int32_t i = 0; i < m_BlocksPerPage - 1; ++i)
        SetNextFree(page + (size_t)i * m_BlockSize, page + (size_t)(i + 1) * m_BlockSize);
    SetNextFree(page + (size_t)(m_BlocksPerPage - 1) * m_BlockSize, m_FreeList);
    m_FreeList = page;
    return true;
}

void* FixedBlockAllocator::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        ErrorStringAtLine(Format("requested larger amount than block size! requested: %d, blocksize: %d", (int)size,
                                 (int)m_BlockSize),
                          142);
        return nullptr;
    }
    if (m_FreeList == nullptr && !AddPage())
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = NextFree(block);
    return block;
}

void FixedBlockAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    SetNextFree(block, m_FreeList);
    m_FreeList = block;
}

namespace
{
typedef std::vector<FixedBlockAllocator*, stl_allocator<FixedBlockAllocator*, kMemPoolAlloc>> FixedBlockAllocatorList;

FixedBlockAllocatorList* s_FixedBlockAllocators = nullptr;

void CreateFixedBlockAllocatorList()
{
    if (s_FixedBlockAllocators == nullptr)
        s_FixedBlockAllocators = VantuNew<FixedBlockAllocatorList>(kMemPoolAlloc, 9);
}

void DestroyFixedBlockAllocatorList()
{
    if (s_FixedBlockAllocators == nullptr)
        return;
    for (FixedBlockAllocator* allocator : *s_FixedBlockAllocators)
        VANTU_DELETE(allocator, kMemPoolAlloc);
    VANTU_DELETE(s_FixedBlockAllocators, kMemPoolAlloc);
    s_FixedBlockAllocators = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_FixedBlockAllocatorListRegistration(CreateFixedBlockAllocatorList,
                                                                          DestroyFixedBlockAllocatorList);
}  // namespace

void RegisterFixedBlockAllocator(FixedBlockAllocator* allocator)
{
    // A pool registered before start-up or after shutdown still gets a list.
    CreateFixedBlockAllocatorList();
    s_FixedBlockAllocators->push_back(allocator);
}
