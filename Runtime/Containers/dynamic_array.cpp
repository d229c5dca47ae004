#include "Runtime/Containers/dynamic_array.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The source lines the out-of-memory report names for a new block and for a
// reallocation of an array.
const int kNewBlockLine = 352;
const int kReallocateLine = 370;

size_t ByteSize(uint64_t n, size_t elementSize)
{
    // The top bit of the capacity is the borrowed mark, so no capacity reaches it.
    if (n >= DynamicArrayData::kBorrowedBit || n > SIZE_MAX / elementSize)
        throw std::bad_array_new_length();
    return (size_t)n * elementSize;
}

char* Bytes(const DynamicArrayData& array)
{
    return static_cast<char*>(array.m_Data);
}

// Gives the array an owned block of exactly n elements (n > 0, n >= size) that
// holds its elements. A borrowed block is copied out and left untouched.
void MoveToOwnedBlock(DynamicArrayData& array, uint64_t n, size_t elementSize, int align)
{
    size_t bytes = ByteSize(n, elementSize);
    void* block;
    if (!array.OwnsData())
    {
        block = AllocateWithLabel(bytes, align, array.m_Label, kAllocateOptionNone, "", kNewBlockLine);
        if (block == nullptr)
            throw std::bad_alloc();
        if (array.m_Size != 0)
            memcpy(block, array.m_Data, array.m_Size * elementSize);
    }
    else
    {
        block =
            ReallocateWithLabel(array.m_Data, bytes, align, array.m_Label, kAllocateOptionNone, "", kReallocateLine);
        if (block == nullptr)
            throw std::bad_alloc();
    }
    array.m_Data = block;
    array.m_Capacity = n;
}

uint64_t GrownCapacity(const DynamicArrayData& array, uint64_t needed, bool doubling)
{
    uint64_t capacity = array.Capacity();
    if (needed <= capacity)
        return capacity;
    if (doubling && capacity * 2 > needed)
        return capacity * 2;
    return needed;
}
}  // namespace

namespace DynamicArrayDetail
{
void Reserve(DynamicArrayData& array, uint64_t n, size_t elementSize, int align)
{
    if (n <= array.Capacity())
        return;
    MoveToOwnedBlock(array, n, elementSize, align);
}

void PrepareForSize(DynamicArrayData& array, uint64_t n, size_t elementSize, int align, bool doubling)
{
    if (array.OwnsData() && n <= array.Capacity())
        return;
    // Elements up to n are about to be written: never into borrowed memory.
    MoveToOwnedBlock(array, GrownCapacity(array, n, doubling), elementSize, align);
}

void* PushBackSlow(DynamicArrayData& array, size_t elementSize, int align)
{
    uint64_t capacity = array.Capacity();
    uint64_t grown = array.m_Size < capacity ? capacity : (capacity == 0 ? 1 : capacity * 2);
    MoveToOwnedBlock(array, grown, elementSize, align);
    return Bytes(array) + array.m_Size++ * elementSize;
}

void* Insert(DynamicArrayData& array, uint64_t index, const void* source, uint64_t count, size_t elementSize, int align)
{
    if (count == 0)
        return Bytes(array) + index * elementSize;

    // A source inside the array moves with the growth and the shift below.
    const char* from = static_cast<const char*>(source);
    void* staged = nullptr;
    size_t sourceBytes = ByteSize(count, elementSize);
    if (array.m_Data != nullptr && from >= Bytes(array) && from < Bytes(array) + array.m_Size * elementSize)
    {
        staged = AllocateWithLabel(sourceBytes, align, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
        if (staged == nullptr)
            throw std::bad_alloc();
        memcpy(staged, from, sourceBytes);
        from = static_cast<const char*>(staged);
    }

    try
    {
        PrepareForSize(array, array.m_Size + count, elementSize, align, true);
    }
    catch (...)
    {
        FreeWithLabel(staged, kMemTempAlloc);
        throw;
    }
    char* gap = Bytes(array) + index * elementSize;
    memmove(gap + sourceBytes, gap, (array.m_Size - index) * elementSize);
    memcpy(gap, from, sourceBytes);
    array.m_Size += count;
    FreeWithLabel(staged, kMemTempAlloc);
    return gap;
}

void Erase(DynamicArrayData& array, uint64_t index, uint64_t count, size_t elementSize, int align)
{
    if (count == 0)
        return;
    uint64_t tail = array.m_Size - index - count;
    if (tail != 0)
    {
        if (!array.OwnsData())
            MoveToOwnedBlock(array, array.Capacity(), elementSize, align);
        char* at = Bytes(array) + index * elementSize;
        memmove(at, at + count * elementSize, tail * elementSize);
    }
    array.m_Size -= count;
}

void Assign(DynamicArrayData& array, const void* source, uint64_t n, size_t elementSize, int align)
{
    if (!array.OwnsData())
    {
        if (n == 0)
        {
            array.m_Size = 0;
            return;
        }
        // The borrowed block (which may be the source) is read, never written.
        void* block =
            AllocateWithLabel(ByteSize(n, elementSize), align, array.m_Label, kAllocateOptionNone, "", kNewBlockLine);
        if (block == nullptr)
            throw std::bad_alloc();
        memcpy(block, source, n * elementSize);
        array.m_Data = block;
        array.m_Size = n;
        array.m_Capacity = n;
        return;
    }
    if (n > array.Capacity())
    {
        // A source inside the array holds at most its size, so it is not in it here.
        array.m_Size = 0;
        MoveToOwnedBlock(array, n, elementSize, align);
    }
    if (n != 0)
        memmove(array.m_Data, source, n * elementSize);
    array.m_Size = n;
}

void AssignExternal(DynamicArrayData& array, void* first, uint64_t count)
{
    FreeOwned(array);
    array.m_Data = first;
    array.m_Size = count;
    array.m_Capacity = count | DynamicArrayData::kBorrowedBit;
}

void ShrinkToFit(DynamicArrayData& array, size_t elementSize, int align)
{
    if (!array.OwnsData() || array.m_Size == array.m_Capacity)
        return;
    if (array.m_Size == 0)
    {
        FreeOwned(array);
        array.m_Capacity = 0;
        return;
    }
    MoveToOwnedBlock(array, array.m_Size, elementSize, align);
}

void ClearAndFree(DynamicArrayData& array)
{
    FreeOwned(array);
    array.m_Data = nullptr;
    array.m_Size = 0;
    array.m_Capacity = 0;
}

void FreeOwned(DynamicArrayData& array)
{
    if (array.OwnsData() && array.m_Data != nullptr)
    {
        FreeWithLabel(array.m_Data, array.m_Label);
        array.m_Data = nullptr;
    }
}
}  // namespace DynamicArrayDetail
