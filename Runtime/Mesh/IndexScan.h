#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// Smallest and largest of a run of indices, eight or four lanes at a time:
// every index a mesh takes is scanned once before it is stored, so this pass
// runs at memory speed. An empty run gives smallest 0xFFFFFFFF, largest 0.
// SSE2 compares signed lanes only: flipping the top bit orders unsigned
// values the same way.
// The lanes' results folded together, then the indices past the last whole
// vector.
template <class Index, int kLanes>
void FinishIndexScan(const Index* lanesLow, const Index* lanesHigh, const Index* indices, size_t from, size_t count,
                     uint32_t& smallest, uint32_t& largest)
{
    uint32_t a = 0xFFFFFFFFu, b = 0;
    if (count >= size_t(kLanes))
    {
        for (int lane = 0; lane < kLanes; ++lane)
        {
            a = lanesLow[lane] < a ? lanesLow[lane] : a;
            b = lanesHigh[lane] > b ? lanesHigh[lane] : b;
        }
    }
    for (size_t i = from; i < count; ++i)
    {
        a = indices[i] < a ? indices[i] : a;
        b = indices[i] > b ? indices[i] : b;
    }
    smallest = a;
    largest = b;
}

inline void ScanIndexRange(const uint16_t* indices, size_t count, uint32_t& smallest, uint32_t& largest)
{
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i lo = _mm_set1_epi16(0x7FFF), hi = _mm_set1_epi16(int16_t(0x8000));
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip);
        lo = _mm_min_epi16(lo, v);
        hi = _mm_max_epi16(hi, v);
    }
    alignas(16) uint16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), _mm_xor_si128(lo, flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(his), _mm_xor_si128(hi, flip));
    FinishIndexScan<uint16_t, 8>(los, his, indices, i, count, smallest, largest);
}

inline void ScanIndexRange(const uint32_t* indices, size_t count, uint32_t& smallest, uint32_t& largest)
{
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    __m128i lo = _mm_set1_epi32(0x7FFFFFFF), hi = _mm_set1_epi32(int32_t(0x80000000u));
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip);
        __m128i below = _mm_cmplt_epi32(v, lo);
        lo = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, lo));
        __m128i above = _mm_cmpgt_epi32(v, hi);
        hi = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, hi));
    }
    alignas(16) uint32_t los[4], his[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), _mm_xor_si128(lo, flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(his), _mm_xor_si128(hi, flip));
    FinishIndexScan<uint32_t, 4>(los, his, indices, i, count, smallest, largest);
}

// 32-bit indices already checked to fit 16 bits, narrowed eight at a time.
inline void NarrowIndices(const uint32_t* wide, size_t count, uint16_t* out)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // Each lane is below 0x10000: moving the top bit to the sign lets the
        // signed saturating pack keep every value.
        const __m128i flip32 = _mm_set1_epi32(0x8000);
        __m128i a = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i)), flip32);
        __m128i b = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + i + 4)), flip32);
        __m128i packed = _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(int16_t(0x8000)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    for (; i < count; ++i)
        out[i] = uint16_t(wide[i]);
}
