#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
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

// A 4-byte field, never merged with its neighbour into a wider read (see
// the one-stream draw).
inline uint32_t GfxFieldAt(const void* source)
{
    uint32_t field;
    std::memcpy(&field, source, 4);
    asm("" : "+r"(field));
    return field;
}

// A value the compiler must keep in a general register from here on, not
// gather with others through memory.
inline uint64_t GfxInRegister(uint64_t value)
{
    asm("" : "+r"(value));
    return value;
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

// Whether a matrix's last row is exactly (0, 0, 0, 1), bit for bit: only
// then can the reader put it back from the other twelve values.
inline bool IsGfxAffineMatrix(const float matrix[16])
{
    uint32_t bits[4];
    std::memcpy(&bits[0], matrix + 3, 4);
    std::memcpy(&bits[1], matrix + 7, 4);
    std::memcpy(&bits[2], matrix + 11, 4);
    std::memcpy(&bits[3], matrix + 15, 4);
    return (bits[0] | bits[1] | bits[2] | (bits[3] ^ 0x3f800000u)) == 0;
}

// An affine matrix's twelve values as six words: the first three values of
// each column, in column order.
inline void GfxAffineMatrixWords(const float matrix[16], uint64_t (&words)[6])
{
    const uint8_t* bytes = (const uint8_t*)matrix;
    uint32_t m2, m4, m10, m12;
    std::memcpy(&m2, bytes + 8, 4);
    std::memcpy(&m4, bytes + 16, 4);
    std::memcpy(&m10, bytes + 40, 4);
    std::memcpy(&m12, bytes + 48, 4);
    words[0] = GfxWordAt(bytes);
    words[1] = GfxWordOf(m2, m4);
    words[2] = GfxWordAt(bytes + 20);
    words[3] = GfxWordAt(bytes + 32);
    words[4] = GfxWordOf(m10, m12);
    words[5] = GfxWordAt(bytes + 52);
}

// The reader's side: the sixteen values back from the six words, stored a
// column at a time, the way a device reading the matrix loads it.
inline void GfxMatrixFromAffineWords(const void* words, float matrix[16])
{
    const uint8_t* bytes = (const uint8_t*)words;
#if defined(__SSE2__)
    const __m128i firstThree = _mm_set_epi32(0, -1, -1, -1);
    const __m128i lastOne = _mm_set_epi32(0x3f800000, 0, 0, 0);
    const __m128i m0 = _mm_loadu_si128((const __m128i*)bytes);          // m0 m1 m2 m4
    const __m128i m4 = _mm_loadu_si128((const __m128i*)(bytes + 12));   // m4 m5 m6 m8
    const __m128i m8 = _mm_loadu_si128((const __m128i*)(bytes + 24));   // m8 m9 m10 m12
    const __m128i m10 = _mm_loadu_si128((const __m128i*)(bytes + 32));  // m10 m12 m13 m14
    _mm_storeu_si128((__m128i*)matrix, _mm_and_si128(m0, firstThree));
    _mm_storeu_si128((__m128i*)(matrix + 4), _mm_and_si128(m4, firstThree));
    _mm_storeu_si128((__m128i*)(matrix + 8), _mm_and_si128(m8, firstThree));
    _mm_storeu_si128((__m128i*)(matrix + 12),
                     _mm_or_si128(_mm_and_si128(_mm_shuffle_epi32(m10, _MM_SHUFFLE(0, 3, 2, 1)), firstThree), lastOne));
#else
    const float one = 1.0f;
    std::memcpy(matrix, bytes, 12);
    std::memset(matrix + 3, 0, 4);
    std::memcpy(matrix + 4, bytes + 12, 12);
    std::memset(matrix + 7, 0, 4);
    std::memcpy(matrix + 8, bytes + 24, 12);
    std::memset(matrix + 11, 0, 4);
    std::memcpy(matrix + 12, bytes + 36, 12);
    std::memcpy(matrix + 15, &one, 4);
#endif
}

// An affine world matrix: the id, then the six words 8-aligned (the id and
// the gap to them reserved at once where they fit, as reserving them one by
// one would place them). Written after a 4-byte draw id the words need no gap.
// Where they do not fit the lap, the id and the words are reserved apart.
__attribute__((noinline)) inline void WriteGfxAffineMatrixApart(CommandStreamBuffer& stream, const float matrix[16])
{
    uint64_t words[6];
    GfxAffineMatrixWords(matrix, words);
    WriteGfxItem<uint32_t>(stream, kGfxCmd_SetWorldMatrixAffine);
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(48, 8);
    if (target != nullptr)
        stream.StoreWords(target, words);
}

inline void WriteGfxAffineMatrixCommand(CommandStreamBuffer& stream, const float matrix[16])
{
    const uint32_t idStart = (stream.GetWriteOffset() + 3) & ~3u;
    const uint32_t head = ((idStart + 4 + 7) & ~7u) - idStart;
    uint8_t* target = (uint8_t*)stream.TryGetWriteDataPointer(head + 48, 4);
    if (target == nullptr) [[unlikely]]
    {
        WriteGfxAffineMatrixApart(stream, matrix);
        return;
    }
    if (head > 4)
        stream.StoreWords(target, {GfxWordOf(kGfxCmd_SetWorldMatrixAffine, 0)});
    else
        stream.StoreWord32(target, kGfxCmd_SetWorldMatrixAffine);
    uint64_t words[6];
    GfxAffineMatrixWords(matrix, words);
    stream.StoreWords(target + head, words);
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
