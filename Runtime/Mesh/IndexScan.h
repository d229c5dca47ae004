#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// Smallest and largest of a run of indices, eight or four lanes at a time,
// so that a pass over them runs at memory speed. An empty run gives smallest
// 0xFFFFFFFF, largest 0.
// SSE2 compares signed lanes only: flipping the top bit orders unsigned
// values the same way.
// The lanes' results folded together, then the indices past the last whole
// vector.
template <class Lane, class Index, int kLanes>
void FinishIndexScan(const Lane* lanesLow, const Lane* lanesHigh, const Index* indices, size_t from, size_t count,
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
    FinishIndexScan<uint16_t, uint16_t, 8>(los, his, indices, i, count, smallest, largest);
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
    FinishIndexScan<uint32_t, uint32_t, 4>(los, his, indices, i, count, smallest, largest);
}

// Indices stored in 16 bits while their smallest and largest are found, so
// that a mesh reads what it is given once. The 16-bit lanes hold the indices
// with their top bit flipped, which the signed compares order as unsigned.
inline void StoreIndexRange(const uint16_t* indices, size_t count, uint16_t* out, uint32_t& smallest, uint32_t& largest)
{
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i lo = _mm_set1_epi16(0x7FFF), hi = _mm_set1_epi16(int16_t(0x8000));
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        __m128i flipped = _mm_xor_si128(v, flip);
        lo = _mm_min_epi16(lo, flipped);
        hi = _mm_max_epi16(hi, flipped);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (size_t j = i; j < count; ++j)
        out[j] = indices[j];
    alignas(16) uint16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), _mm_xor_si128(lo, flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(his), _mm_xor_si128(hi, flip));
    FinishIndexScan<uint16_t, uint16_t, 8>(los, his, indices, i, count, smallest, largest);
}

// 32-bit indices narrowed to their low 16 bits. Every lane below 0x10000
// minus 0x8000 survives the signed saturating pack as the index with its top
// bit flipped; a run holding a larger index is refused by its caller, so
// what is stored for it does not matter, but its exact largest does (the
// refusal names it): only then is the run scanned again.
inline void StoreIndexRange(const uint32_t* indices, size_t count, uint16_t* out, uint32_t& smallest, uint32_t& largest)
{
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i lo = _mm_set1_epi16(0x7FFF), hi = _mm_set1_epi16(int16_t(0x8000)), any = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i + 4));
        any = _mm_or_si128(any, _mm_or_si128(a, b));
        __m128i flipped = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
        lo = _mm_min_epi16(lo, flipped);
        hi = _mm_max_epi16(hi, flipped);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(flipped, flip));
    }
    for (size_t j = i; j < count; ++j)
        out[j] = uint16_t(indices[j]);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi32(any, 16), _mm_setzero_si128())) != 0xFFFF)
    {
        ScanIndexRange(indices, count, smallest, largest);
        return;
    }
    alignas(16) uint16_t los[8], his[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), _mm_xor_si128(lo, flip));
    _mm_store_si128(reinterpret_cast<__m128i*>(his), _mm_xor_si128(hi, flip));
    FinishIndexScan<uint16_t, uint32_t, 8>(los, his, indices, i, count, smallest, largest);
}
