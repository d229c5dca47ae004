#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Jobs/CommandStreamBuffer.h"

// Items of the device command stream: an item is placed at the position
// rounded up to its alignment (8 for anything holding a 64-bit field, else
// 4) and its size is a multiple of 4, so ids always sit at multiples of 4.
template <class T>
constexpr uint32_t GfxStreamAlignment()
{
    return alignof(T) >= 8 ? 8u : 4u;
}
template <class T>
constexpr uint32_t GfxStreamSize()
{
    return (uint32_t)((sizeof(T) + 3) & ~(size_t)3);
}

template <class T>
inline void WriteGfxItem(CommandStreamBuffer& stream, const T& value)
{
    void* target = stream.GetWriteDataPointer(GfxStreamSize<T>(), GfxStreamAlignment<T>());
    if (target != nullptr)
        stream.CopyToWrite(target, &value, sizeof(T));
}

// A command id followed by its one argument record. Where both fit the
// current limit they are reserved together: a record of alignment 4 then
// follows the id directly, on the bytes two reservations would give it.
// Otherwise (the ring's lap ends between them, the stream must wait or grow,
// or the record needs 8-byte alignment) they are written one by one.
template <class T>
inline void WriteGfxCommand(CommandStreamBuffer& stream, uint32_t command, const T& record)
{
    if constexpr (GfxStreamAlignment<T>() == 4)
    {
        uint8_t* target = (uint8_t*)stream.TryGetWriteDataPointer(4 + GfxStreamSize<T>(), 4);
        if (target != nullptr)
        {
            stream.CopyToWrite(target, &command, 4);
            stream.CopyToWrite(target + 4, &record, sizeof(T));
            return;
        }
    }
    WriteGfxItem<uint32_t>(stream, command);
    WriteGfxItem(stream, record);
}

// Two 4-byte values as the word they make in the stream, the first at the
// lower address.
inline uint64_t GfxWordOf(uint32_t low, uint32_t high)
{
    return (uint64_t)low | (uint64_t)high << 32;
}
inline uint64_t GfxWordAt(const void* source)
{
    uint64_t word;
    std::memcpy(&word, source, 8);
    return word;
}

// A 64-bit address, 8-aligned.
inline void WriteGfxPointer(CommandStreamBuffer& stream, const void* pointer)
{
    WriteGfxItem<uint64_t>(stream, (uint64_t)(uintptr_t)pointer);
}

// blk(N): N bytes padded to a multiple of 4.
inline void WriteGfxBlock(CommandStreamBuffer& stream, const void* data, uint32_t size)
{
    uint32_t padded = (size + 3) & ~3u;
    if (padded == 0)
        return;
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(padded, 4);
    if (target == nullptr)
        return;
    if (data != nullptr)
        std::memcpy(target, data, size);
    else
        std::memset(target, 0, size);
    std::memset(target + size, 0, padded - size);
}

// A command id with a matrix, as WriteGfxCommand writes it: a matrix is set
// once per draw, so the pair is stored as whole words wherever the id falls.
inline void WriteGfxMatrixCommand(CommandStreamBuffer& stream, uint32_t command, const float matrix[16])
{
    static_assert(sizeof(float) == 4 && GfxStreamAlignment<float[16]>() == 4, "a matrix follows its id directly");
    uint8_t* target = (uint8_t*)stream.TryGetWriteDataPointer(4 + 64, 4);
    if (target == nullptr)
    {
        WriteGfxItem<uint32_t>(stream, command);
        WriteGfxBlock(stream, matrix, 64);
        return;
    }
    const uint8_t* bytes = (const uint8_t*)matrix;
    if (((uintptr_t)target & 7) == 0)
    {
        uint32_t first;
        std::memcpy(&first, bytes, 4);
        const uint64_t words[8] = {GfxWordOf(command, first), GfxWordAt(bytes + 4),  GfxWordAt(bytes + 12),
                                   GfxWordAt(bytes + 20),     GfxWordAt(bytes + 28), GfxWordAt(bytes + 36),
                                   GfxWordAt(bytes + 44),     GfxWordAt(bytes + 52)};
        stream.StoreWords(target, words);
        uint32_t last;
        std::memcpy(&last, bytes + 60, 4);
        stream.StoreWord32(target + 64, last);
        return;
    }
    stream.StoreWord32(target, command);
    const uint64_t words[8] = {GfxWordAt(bytes),      GfxWordAt(bytes + 8),  GfxWordAt(bytes + 16),
                               GfxWordAt(bytes + 24), GfxWordAt(bytes + 32), GfxWordAt(bytes + 40),
                               GfxWordAt(bytes + 48), GfxWordAt(bytes + 56)};
    stream.StoreWords(target + 4, words);
}

// A damaged or short stream gives zeroed items rather than a crash; the
// stream reports the read it could not satisfy.
template <class T>
inline T ReadGfxItem(CommandStreamBuffer& stream)
{
    T value{};
    const void* source = stream.GetReadDataPointer(GfxStreamSize<T>(), GfxStreamAlignment<T>());
    if (source != nullptr)
        std::memcpy(&value, source, sizeof(T));
    return value;
}

template <class T>
inline T* ReadGfxPointer(CommandStreamBuffer& stream)
{
    return (T*)(uintptr_t)ReadGfxItem<uint64_t>(stream);
}

inline const void* ReadGfxBlock(CommandStreamBuffer& stream, uint32_t size)
{
    uint32_t padded = (size + 3) & ~3u;
    if (padded == 0)
        return nullptr;
    return stream.GetReadDataPointer(padded, 4);
}
