#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/BaseAllocator.h"

// Layout of a block taken from the system heap with a size header:
//   [padding 0xAA ... | padding word (u32)] [header (u64)] [user data]
// The header holds (requested size << 1) | padded-bit; in a padded block the
// 32-bit word just below the header holds the distance from the block start
// to the header. The system is asked for size + align - 1 + 8 bytes.
namespace HeapBlock
{
const size_t kHeaderSize = 8;

inline size_t SystemSize(size_t size, int align)
{
    return size + (size_t)align - 1 + kHeaderSize;
}

inline bool SystemSizeOverflows(size_t size, int align)
{
    return size > SIZE_MAX - (size_t)align - kHeaderSize;
}

inline uintptr_t AlignUp(uintptr_t value, int align)
{
    return (value + (uintptr_t)align - 1) & ~((uintptr_t)align - 1);
}

// Writes the header (and padding) into a system block; returns the user pointer.
inline void* Write(void* block, size_t size, int align)
{
    uintptr_t start = (uintptr_t)block;
    uintptr_t user = AlignUp(start + kHeaderSize, align);
    uint64_t padding = user - kHeaderSize - start;
    uint64_t header = ((uint64_t)size << 1) | (padding != 0 ? 1u : 0u);
    memcpy((void*)(user - kHeaderSize), &header, sizeof(header));
    if (padding != 0)
    {
        // The padding is at least 8 bytes: the system block and the alignment
        // are both multiples of 8.
        if (padding == 8)
        {
            uint32_t fill = 0xAAAAAAAAu;  // the common case: a 16-aligned block from a 16-aligned heap
            memcpy(block, &fill, sizeof(fill));
        }
        else
            memset(block, 0xAA, padding - sizeof(uint32_t));
        uint32_t word = (uint32_t)padding;
        memcpy((void*)(user - kHeaderSize - sizeof(uint32_t)), &word, sizeof(word));
    }
    return (void*)user;
}

inline uint64_t Header(const void* user)
{
    uint64_t header;
    memcpy(&header, (const char*)user - kHeaderSize, sizeof(header));
    return header;
}

inline size_t Size(const void* user)
{
    return (size_t)(Header(user) >> 1);
}

inline size_t Padding(const void* user)
{
    if ((Header(user) & 1) == 0)
        return 0;
    uint32_t word;
    memcpy(&word, (const char*)user - kHeaderSize - sizeof(uint32_t), sizeof(word));
    return word;
}

inline void* Start(const void* user)
{
    return (char*)user - kHeaderSize - Padding(user);
}

// A block of the system heap with its header written: the user pointer, or
// null when the system has no block of that size.
inline void* AllocateFromSystem(size_t size, int align)
{
    if (SystemSizeOverflows(size, align))
        return nullptr;
    void* block = LowLevelAllocator::Malloc(SystemSize(size, align));
    if (block == nullptr)
        return nullptr;
    return Write(block, size, align);
}

// Gives a block of AllocateFromSystem back to the system heap.
inline void FreeToSystem(void* user)
{
    LowLevelAllocator::Free(Start(user), 0);
}
}  // namespace HeapBlock
