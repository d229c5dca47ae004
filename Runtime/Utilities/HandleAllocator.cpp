#include "Runtime/Utilities/HandleAllocator.h"

#include "Runtime/Logging/LogAssert.h"

HandleAllocator::HandleAllocator(MemLabelIdentifier label) : m_Entries(label), m_FreeHead(1)
{
    m_Entries.push_back(kIndexMask);
}

HandleAllocator::~HandleAllocator()
{
    m_Entries.ClearAndFree();
    m_FreeHead = -1;
}

uint32_t HandleAllocator::AllocateHandle()
{
    uint32_t count = (uint32_t)m_Entries.size();
    if ((uint32_t)m_FreeHead == count)
    {
        VANTU_FAIL_IF(count > kMaxHandles, 0, "HandleAllocator: all 16777215 handles are in use");
        // The last index has no successor that fits 24 bits; 0 (the reserved
        // entry, never free) stands for "the next entry to append".
        m_Entries.push_back((count + 1) & kIndexMask);
    }

    uint32_t index = (uint32_t)m_FreeHead;
    uint32_t entry = m_Entries[index];
    uint32_t next = entry & kIndexMask;
    m_FreeHead = next == 0 ? (int32_t)m_Entries.size() : (int32_t)next;

    uint32_t version = ((entry >> kIndexBits) + 1) & 0xFF;
    uint32_t handle = index | version << kIndexBits;
    m_Entries[index] = handle;
    return handle;
}

bool HandleAllocator::IsValid(uint32_t handle) const
{
    uint32_t index = GetIndex(handle);
    return index != 0 && index < m_Entries.size() && m_Entries[index] == handle;
}

void HandleAllocator::Free(uint32_t index)
{
    // The version stays, so the next allocation of this index raises it.
    m_Entries[index] = (m_Entries[index] & ~(uint32_t)kIndexMask) | ((uint32_t)m_FreeHead & kIndexMask);
    m_FreeHead = (int32_t)index;
}

void HandleAllocator::FreeHandle(uint32_t handle)
{
    if (IsValid(handle))
        Free(GetIndex(handle));
}

void HandleAllocator::FreeIndex(uint32_t index)
{
    if (index != 0 && index < m_Entries.size() && GetIndex(m_Entries[index]) == index)
        Free(index);
}

void HandleAllocator::FreeAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        if (GetIndex(m_Entries[index]) == index)
            Free(index);
    }
}
