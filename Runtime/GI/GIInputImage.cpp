#include "Runtime/GI/GIInputImage.h"

#include <atomic>
#include <cstring>

#include "Runtime/GI/ChartMap.h"
#include "Runtime/Math/SimdTargets.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
GIInputImageCode BestCode()
{
#if defined(VANTU_HAS_AVX2_CODE)
    if (CPUHasAVX2())
        return GIInputImageCode::kAVX2;
#endif
#if defined(__SSE2__)
    return GIInputImageCode::kSSE2;
#else
    return GIInputImageCode::kScalar;
#endif
}

std::atomic<GIInputImageCode> g_Code{BestCode()};

inline bool UseSSE2()
{
    return g_Code.load(std::memory_order_relaxed) != GIInputImageCode::kScalar;
}

// Which chart a texel of the dilated image belongs to.
struct ChartLookup
{
    const int32_t* values = nullptr;
    int shift = 0;
    int rowLength = 0;

    ChartLookup(const ChartMap* map, int width, int height)
    {
        if (map == nullptr || map->values == nullptr)
            return;
        if (map->width == width && map->height == height)
            shift = 0;
        else if (map->width == width / 2 && map->height == height / 2 && width % 2 == 0 && height % 2 == 0)
            shift = 1;
        else
            return;
        values = map->values;
        rowLength = map->width;
    }
    int32_t At(int x, int y) const { return values[(y >> shift) * rowLength + (x >> shift)]; }
};

// The largest weight sum: nine neighbours of coverage 255.
constexpr uint32_t kMaxWeightSum = 9 * 255;

// ceil(2^32 / w) for every weight sum w: a colour sum n (at most 255 w) times
// it, shifted down by 32, is exactly n / w, since n w < 2^32 for w < 4096.
struct WeightReciprocals
{
    uint64_t values[kMaxWeightSum + 1] = {};
    constexpr WeightReciprocals()
    {
        for (uint32_t w = 1; w <= kMaxWeightSum; ++w)
            values[w] = ((uint64_t(1) << 32) + w - 1) / w;
    }
};
constexpr WeightReciprocals kWeightReciprocals;

inline uint32_t ExactQuotient(uint32_t numerator, uint32_t weightSum)
{
    return uint32_t((uint64_t(numerator) * kWeightReciprocals.values[weightSum]) >> 32);
}

// weightSum / count for count 1 to 9 and sums below 2^13, by multiplying
// with the reciprocal rounded up: exact in that range.
inline uint32_t CoverageAverage(uint32_t weightSum, uint32_t count)
{
    static const uint32_t kReciprocals[10] = {0, 65536, 32768, 21846, 16384, 13108, 10923, 9363, 8192, 7282};
    return (weightSum * kReciprocals[count]) >> 16;
}

// Sums are kept in whole numbers: colour x coverage and coverage, so that
// the averages are the exact ratios of the weighted sums, truncated.
template <bool kCharts>
bool DilateTexel(const uint8_t* source, uint8_t* out, int width, int height, int x, int y, const ChartLookup& charts)
{
    const int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < width ? x + 1 : x;
    const int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < height ? y + 1 : y;
    const int32_t chart = kCharts ? charts.At(x, y) : 0;
    uint32_t sum[3] = {0, 0, 0};
    uint32_t weightSum = 0;
    uint32_t count = 0;
    for (int ny = y0; ny <= y1; ++ny)
    {
        const uint8_t* row = source + size_t(ny) * size_t(width) * 4;
        for (int nx = x0; nx <= x1; ++nx)
        {
            const uint8_t* texel = row + size_t(nx) * 4;
            uint32_t a = texel[3];
            if (kCharts && charts.At(nx, ny) != chart)
                a = 0;
            sum[0] += uint32_t(texel[0]) * a;
            sum[1] += uint32_t(texel[1]) * a;
            sum[2] += uint32_t(texel[2]) * a;
            weightSum += a;
            count += a != 0 ? 1u : 0u;
        }
    }
    if (count == 0)
        return false;
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(ExactQuotient(sum[c], weightSum));
    out[3] = uint8_t(weightSum / count);
    return true;
}

// An empty texel away from the image's edges, with no chart restriction:
// the 3 x 3 block read as whole texels.
inline bool DilateInteriorTexel(const uint8_t* center, size_t rowBytes, uint8_t* out)
{
    uint32_t sum0 = 0, sum1 = 0, sum2 = 0, weightSum = 0, count = 0;
    const uint8_t* rows[3] = {center - rowBytes, center, center + rowBytes};
    for (const uint8_t* row : rows)
    {
        uint32_t texels[3];
        std::memcpy(texels, row - 4, 12);
        // Rows of empty texels (the gutters between charts) add nothing.
        if (((texels[0] | texels[1] | texels[2]) >> 24) == 0)
            continue;
        for (uint32_t texel : texels)
        {
            const uint32_t a = texel >> 24;
            sum0 += (texel & 0xFFu) * a;
            sum1 += ((texel >> 8) & 0xFFu) * a;
            sum2 += ((texel >> 16) & 0xFFu) * a;
            weightSum += a;
            count += a != 0 ? 1u : 0u;
        }
    }
    if (count == 0)
        return false;
    out[0] = uint8_t(ExactQuotient(sum0, weightSum));
    out[1] = uint8_t(ExactQuotient(sum1, weightSum));
    out[2] = uint8_t(ExactQuotient(sum2, weightSum));
    out[3] = uint8_t(CoverageAverage(weightSum, count));
    return true;
}

// Whether all four texels starting there are covered.
inline bool FourCovered(const uint8_t* texels)
{
    uint32_t words[4];
    std::memcpy(words, texels, 16);
    return (words[0] >> 24) != 0 && (words[1] >> 24) != 0 && (words[2] >> 24) != 0 && (words[3] >> 24) != 0;
}

#if defined(__SSE2__)
// Blocks of four texels without a chart restriction, four lanes at a time.
// Every neighbour is premultiplied into 32-bit lanes (r a, g a, b a, and a
// plus 4096 for a covered texel, so that one sum gives both the weight and
// the count); the quotients are taken in single precision, which gives the
// whole-number quotients exactly: a sum over a weight is below 256, and a
// quotient that is not whole lies at least 1 / 2040 (the largest weight of
// eight neighbours) below the next whole number. The reciprocals are
// raised by 2^-20 of themselves, more than the reciprocal's and product's
// rounding (2^-23 together), so that whole quotients never come out just
// below themselves; the raise adds at most 256 x 2^-20 (with the rounding,
// below 3e-4), which keeps the others below the next whole number.
constexpr uint32_t kCountUnit = 4096;

struct BlockSums
{
    __m128i columns[6];
};

inline void ClearSums(BlockSums& sums)
{
    for (__m128i& column : sums.columns)
        column = _mm_setzero_si128();
}

// Two texels widened to 16 bits into their premultiplied 32-bit lanes.
inline void PremultiplyTwo(__m128i texels16, __m128i& first, __m128i& second)
{
    const __m128i colourMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(texels16, 0xFF), 0xFF);
    // (r, g, b, 1) times a; products stay below 2^16.
    __m128i products = _mm_mullo_epi16(_mm_or_si128(_mm_and_si128(texels16, colourMask), alphaOne), alpha);
    products = _mm_add_epi16(products, _mm_slli_epi16(_mm_min_epi16(alpha, alphaOne), 12));
    first = _mm_add_epi32(first, _mm_unpacklo_epi16(products, _mm_setzero_si128()));
    second = _mm_add_epi32(second, _mm_unpackhi_epi16(products, _mm_setzero_si128()));
}

// Adds texels x - 1 to x + 4 of a row (null: outside the image; texels
// beyond the sides count as empty) to the sums.
inline void AddRowSegment(const uint8_t* row, int x, int width, BlockSums& sums)
{
    if (row == nullptr)
        return;
    __m128i low, high;
    if (x >= 1 && x + 5 <= width)
    {
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x - 1) * 4));
        high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t(x + 3) * 4));
    }
    else
    {
        alignas(16) uint8_t texels[32] = {};
        const int from = x >= 1 ? x - 1 : 0, to = x + 5 <= width ? x + 5 : width;
        std::memcpy(texels + (from - (x - 1)) * 4, row + size_t(from) * 4, size_t(to - from) * 4);
        low = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
        high = _mm_load_si128(reinterpret_cast<const __m128i*>(texels + 16));
    }
    const __m128i zero = _mm_setzero_si128();
    // Six empty texels (the gutters between charts) add nothing.
    const int emptyLow = _mm_movemask_epi8(_mm_cmpeq_epi8(low, zero)) & 0x8888;
    const int emptyHigh = _mm_movemask_epi8(_mm_cmpeq_epi8(high, zero)) & 0x0088;
    if (emptyLow == 0x8888 && emptyHigh == 0x0088)
        return;
    PremultiplyTwo(_mm_unpacklo_epi8(low, zero), sums.columns[0], sums.columns[1]);
    PremultiplyTwo(_mm_unpackhi_epi8(low, zero), sums.columns[2], sums.columns[3]);
    PremultiplyTwo(_mm_unpacklo_epi8(high, zero), sums.columns[4], sums.columns[5]);
}

// The four texels from the 3 x 3 sums around each: a covered centre is
// kept, an empty one takes the averages, or existing when no neighbour is
// covered.
// The same from the four texels' 3 x 3 sums.
inline __m128i FinishTexels(__m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128i centre, __m128i existing)
{
    const __m128i t0 = _mm_unpacklo_epi32(s0, s1), t1 = _mm_unpacklo_epi32(s2, s3);
    const __m128i t2 = _mm_unpackhi_epi32(s0, s1), t3 = _mm_unpackhi_epi32(s2, s3);
    const __m128i red = _mm_unpacklo_epi64(t0, t1), green = _mm_unpackhi_epi64(t0, t1);
    const __m128i blue = _mm_unpacklo_epi64(t2, t3), weightCount = _mm_unpackhi_epi64(t2, t3);
    const __m128i weight = _mm_and_si128(weightCount, _mm_set1_epi32(int(kCountUnit - 1)));
    const __m128i count = _mm_srli_epi32(weightCount, 12);
    // Lanes hold values below 2^15 in their low halves: the 16-bit maximum
    // is the 32-bit one.
    const __m128i one = _mm_set1_epi32(1);
    const __m128 raisedOne = _mm_set1_ps(1.0f + 1.0f / 1048576.0f);
    const __m128 perWeight = _mm_div_ps(raisedOne, _mm_cvtepi32_ps(_mm_max_epi16(weight, one)));
    const __m128 perCount = _mm_div_ps(raisedOne, _mm_cvtepi32_ps(_mm_max_epi16(count, one)));
    auto quotient = [](__m128i numerator, __m128 reciprocal)
    { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(numerator), reciprocal)); };
    const __m128i averaged = _mm_or_si128(
        _mm_or_si128(quotient(red, perWeight), _mm_slli_epi32(quotient(green, perWeight), 8)),
        _mm_or_si128(_mm_slli_epi32(quotient(blue, perWeight), 16), _mm_slli_epi32(quotient(weight, perCount), 24)));
    const __m128i empty = _mm_cmpeq_epi32(_mm_srli_epi32(centre, 24), _mm_setzero_si128());
    const __m128i filled = _mm_cmpgt_epi32(count, _mm_setzero_si128());
    const __m128i dilated = _mm_or_si128(_mm_and_si128(filled, averaged), _mm_andnot_si128(filled, existing));
    return _mm_or_si128(_mm_andnot_si128(empty, centre), _mm_and_si128(empty, dilated));
}

inline __m128i FinishBlock(const BlockSums& sums, __m128i centre, __m128i existing)
{
    const __m128i* v = sums.columns;
    const __m128i inner12 = _mm_add_epi32(v[1], v[2]), inner34 = _mm_add_epi32(v[3], v[4]);
    return FinishTexels(_mm_add_epi32(v[0], inner12), _mm_add_epi32(inner12, v[3]), _mm_add_epi32(v[2], inner34),
                        _mm_add_epi32(inner34, v[5]), centre, existing);
}

// Which of the four texels are empty, a bit each.
inline int EmptyLanes(__m128i texels)
{
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(texels, 24), _mm_setzero_si128())));
}

// Two rows whose empty texels all lie in lanes kLane and kLane + 1 (the
// narrow gutters between charts): those four texels in one finish.
template <int kLane>
inline void FinishTwoByTwo(const BlockSums& top, const BlockSums& bottom, __m128i& centreTop, __m128i& centreBottom,
                           __m128i existingTop, __m128i existingBottom)
{
    auto texelSum = [](const BlockSums& sums, int lane)
    { return _mm_add_epi32(_mm_add_epi32(sums.columns[lane], sums.columns[lane + 1]), sums.columns[lane + 2]); };
    auto pair = [](__m128i topLanes, __m128i bottomLanes)
    { return _mm_unpacklo_epi64(_mm_srli_si128(topLanes, 4 * kLane), _mm_srli_si128(bottomLanes, 4 * kLane)); };
    const __m128i result =
        FinishTexels(texelSum(top, kLane), texelSum(top, kLane + 1), texelSum(bottom, kLane),
                     texelSum(bottom, kLane + 1), pair(centreTop, centreBottom), pair(existingTop, existingBottom));
    const __m128i lanes = _mm_slli_si128(_mm_set_epi32(0, 0, -1, -1), 4 * kLane);
    auto place = [&lanes](__m128i row, __m128i twoTexels)
    { return _mm_or_si128(_mm_andnot_si128(lanes, row), _mm_and_si128(lanes, _mm_slli_si128(twoTexels, 4 * kLane))); };
    centreTop = place(centreTop, result);
    centreBottom = place(centreBottom, _mm_srli_si128(result, 8));
}

inline bool AllCovered(__m128i texels)
{
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(texels, _mm_setzero_si128())) & 0x8888) == 0;
}

inline __m128i LoadExisting(const uint8_t* texels)
{
    return texels != nullptr ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels)) : _mm_setzero_si128();
}

// Texels x to x + 3 of the row mid, between up and down.
inline __m128i DilateBlock(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int x, int width, __m128i centre,
                           __m128i existing)
{
    BlockSums sums;
    ClearSums(sums);
    AddRowSegment(up, x, width, sums);
    AddRowSegment(mid, x, width, sums);
    AddRowSegment(down, x, width, sums);
    return FinishBlock(sums, centre, existing);
}

// Texels x to x + 3 of two rows, first and second, between up and down:
// the two rows' shared neighbours are summed once.
inline void DilateBlockPair(const uint8_t* up, const uint8_t* first, const uint8_t* second, const uint8_t* down, int x,
                            int width, __m128i& centreFirst, __m128i& centreSecond, __m128i existingFirst,
                            __m128i existingSecond)
{
    BlockSums shared;
    ClearSums(shared);
    AddRowSegment(first, x, width, shared);
    AddRowSegment(second, x, width, shared);
    BlockSums top = shared, bottom = shared;
    AddRowSegment(up, x, width, top);
    AddRowSegment(down, x, width, bottom);
    switch (EmptyLanes(centreFirst) | EmptyLanes(centreSecond))
    {
        case 1:
        case 2:
        case 3:
            FinishTwoByTwo<0>(top, bottom, centreFirst, centreSecond, existingFirst, existingSecond);
            return;
        case 4:
        case 6:
            FinishTwoByTwo<1>(top, bottom, centreFirst, centreSecond, existingFirst, existingSecond);
            return;
        case 8:
        case 12:
            FinishTwoByTwo<2>(top, bottom, centreFirst, centreSecond, existingFirst, existingSecond);
            return;
        default:
            centreFirst = FinishBlock(top, centreFirst, existingFirst);
            centreSecond = FinishBlock(bottom, centreSecond, existingSecond);
    }
}

// The 2 x 2 box halving of texels x to x + 7 of two rows into four texels.
inline __m128i HalveEight(__m128i firstLow, __m128i firstHigh, __m128i secondLow, __m128i secondHigh)
{
    const __m128i zero = _mm_setzero_si128();
    auto halveFour = [zero](__m128i top, __m128i bottom)
    {
        const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
        const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right)), 2);
    };
    return _mm_packus_epi16(halveFour(firstLow, secondLow), halveFour(firstHigh, secondHigh));
}
#endif

// Row y of one pass into outRow.
template <bool kCharts>
void DilateRow(const uint8_t* source, uint8_t* outRow, int width, int height, int y, const ChartLookup& charts,
               bool zeroUnfilled)
{
    const size_t rowBytes = size_t(width) * 4;
    const uint8_t* in = source + size_t(y) * rowBytes;
    const bool interiorRow = !kCharts && y > 0 && y + 1 < height;
    int x = 0;
    while (x < width)
    {
        // Covered texels are copied, four at a time where they can be.
        if (x + 4 <= width && FourCovered(in + size_t(x) * 4))
        {
            std::memcpy(outRow + size_t(x) * 4, in + size_t(x) * 4, 16);
            x += 4;
            continue;
        }
        const uint8_t* texel = in + size_t(x) * 4;
        uint8_t* target = outRow + size_t(x) * 4;
        if (texel[3] != 0)
        {
            std::memcpy(target, texel, 4);
        }
        else
        {
            const bool filled = interiorRow && x > 0 && x + 1 < width
                                    ? DilateInteriorTexel(texel, rowBytes, target)
                                    : DilateTexel<kCharts>(source, target, width, height, x, y, charts);
            if (!filled && zeroUnfilled)
                std::memset(target, 0, 4);
        }
        ++x;
    }
}

#if defined(__SSE2__)
// Row y of one pass without charts into outRow, four texels at a time.
void DilateRowBlocks(const uint8_t* source, uint8_t* outRow, int width, int height, int y, bool zeroUnfilled)
{
    const size_t rowBytes = size_t(width) * 4;
    const uint8_t* mid = source + size_t(y) * rowBytes;
    const uint8_t* up = y > 0 ? mid - rowBytes : nullptr;
    const uint8_t* down = y + 1 < height ? mid + rowBytes : nullptr;
    int x = 0;
    for (; x + 4 <= width; x += 4)
    {
        const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + size_t(x) * 4));
        __m128i result = centre;
        if (!AllCovered(centre))
            result = DilateBlock(up, mid, down, x, width, centre,
                                 zeroUnfilled ? _mm_setzero_si128() : LoadExisting(outRow + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + size_t(x) * 4), result);
    }
    const ChartLookup none(nullptr, width, height);
    for (; x < width; ++x)
    {
        const uint8_t* texel = mid + size_t(x) * 4;
        uint8_t* target = outRow + size_t(x) * 4;
        if (texel[3] != 0)
            std::memcpy(target, texel, 4);
        else if (!DilateTexel<false>(source, target, width, height, x, y, none) && zeroUnfilled)
            std::memset(target, 0, 4);
    }
}
#endif

void DilateOneRow(const uint8_t* source, uint8_t* outRow, int width, int height, int y, const ChartLookup& charts,
                  bool zeroUnfilled)
{
    if (charts.values != nullptr)
        DilateRow<true>(source, outRow, width, height, y, charts, zeroUnfilled);
#if defined(__SSE2__)
    else if (UseSSE2())
        DilateRowBlocks(source, outRow, width, height, y, zeroUnfilled);
#endif
    else
        DilateRow<false>(source, outRow, width, height, y, charts, zeroUnfilled);
}

template <bool kCharts>
void DilateRows(const uint8_t* source, uint8_t* destination, int width, int height, const ChartLookup& charts,
                bool zeroUnfilled)
{
    for (int y = 0; y < height; ++y)
        DilateOneRow(source, destination + size_t(y) * size_t(width) * 4, width, height, y, charts, zeroUnfilled);
}

// One pass; with zeroUnfilled the texels it cannot fill are cleared rather
// than left as the destination holds them.
void DilatePass(const uint8_t* source, uint8_t* destination, int width, int height, const ChartMap* chartMap,
                bool zeroUnfilled)
{
    if (width <= 0 || height <= 0)
        return;
    const ChartLookup charts(chartMap, width, height);
    if (charts.values != nullptr)
        DilateRows<true>(source, destination, width, height, charts, zeroUnfilled);
    else
        DilateRows<false>(source, destination, width, height, charts, zeroUnfilled);
}

// One halving of in (width x height) into out, which may be in itself.
void Halve(const uint8_t* in, uint8_t* out, int width, int height)
{
    const int halfWidth = width / 2, halfHeight = height / 2;
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < halfHeight; ++y)
    {
        const uint8_t* top = in + size_t(2 * y) * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* row = out + size_t(y) * size_t(halfWidth) * 4;
        int x = 0;
#if defined(__SSE2__)
        // In place, each store lands on texels this row pair has already read.
        for (; UseSSE2() && 2 * x + 8 <= width; x += 4)
        {
            const __m128i* t = reinterpret_cast<const __m128i*>(top + size_t(x) * 8);
            const __m128i* b = reinterpret_cast<const __m128i*>(bottom + size_t(x) * 8);
            const __m128i halved =
                HalveEight(_mm_loadu_si128(t), _mm_loadu_si128(t + 1), _mm_loadu_si128(b), _mm_loadu_si128(b + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + size_t(x) * 4), halved);
        }
#endif
        for (; x < halfWidth; ++x)
        {
            const uint8_t* a = top + size_t(x) * 8;
            const uint8_t* b = bottom + size_t(x) * 8;
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + size_t(c)] = uint8_t((unsigned(a[c]) + a[c + 4] + b[c] + b[c + 4]) >> 2);
        }
    }
}
}  // namespace

GIInputImageCode BestGIInputImageCode()
{
    return BestCode();
}

bool UseGIInputImageCode(GIInputImageCode code)
{
    if (int(code) > int(BestCode()))
        return false;
    g_Code.store(code, std::memory_order_relaxed);
    return true;
}

void DilateGIInputImage(const uint8_t* source, uint8_t* destination, int width, int height, const ChartMap* chartMap)
{
    DilatePass(source, destination, width, height, chartMap, false);
}

void DownsampleGIInputImage(uint8_t* texels, int width, int height)
{
    Halve(texels, texels, width, height);
}

void SwizzleARGBToRGBA(uint8_t* texels, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t texel;
        std::memcpy(&texel, texels + i * 4, 4);
        texel = (texel >> 8) | (texel << 24);
        std::memcpy(texels + i * 4, &texel, 4);
    }
}

namespace
{
// The last dilation pass fused with the first halving: rows are dilated two
// at a time into a small buffer and halved from there into out, so the
// dilated image is never stored whole. previous holds what the pass's
// destination would hold (null: zero, for the first pass).
#if defined(__SSE2__)
// The rows a row pair (y, y + 1) of the fused pass reads and writes.
struct RowPair
{
    const uint8_t* up;  // null above the image
    const uint8_t* first;
    const uint8_t* second;
    const uint8_t* down;           // null below it
    const uint8_t* previousFirst;  // null on the first pass
    const uint8_t* previousSecond;
    uint8_t* outRow;
};

inline RowPair RowPairAt(const uint8_t* source, const uint8_t* previous, uint8_t* out, int width, int height, int y)
{
    const size_t rowBytes = size_t(width) * 4;
    const uint8_t* first = source + size_t(y) * rowBytes;
    const uint8_t* previousFirst = previous != nullptr ? previous + size_t(y) * rowBytes : nullptr;
    return {y > 0 ? first - rowBytes : nullptr,
            first,
            first + rowBytes,
            y + 2 < height ? first + 2 * rowBytes : nullptr,
            previousFirst,
            previous != nullptr ? previousFirst + rowBytes : nullptr,
            out + size_t(y / 2) * size_t(width / 2) * 4};
}

// The last texels of row pair y (fewer than eight, from column x on) one
// by one, halved into outRow.
void DilateAndHalveTail(const uint8_t* source, const uint8_t* previous, uint8_t* outRow, int width, int height, int y,
                        int x)
{
    const size_t rowBytes = size_t(width) * 4;
    const int halfWidth = width / 2;
    const ChartLookup none(nullptr, width, height);
    uint8_t tail[2][8 * 4];
    for (int row = 0; row < 2; ++row)
    {
        const uint8_t* in = source + size_t(y + row) * rowBytes;
        const uint8_t* kept = previous != nullptr ? previous + size_t(y + row) * rowBytes : nullptr;
        for (int tx = x; tx < width; ++tx)
        {
            const uint8_t* texel = in + size_t(tx) * 4;
            uint8_t* target = tail[row] + (tx - x) * 4;
            if (texel[3] != 0)
                std::memcpy(target, texel, 4);
            else if (!DilateTexel<false>(source, target, width, height, tx, y + row, none))
            {
                if (kept != nullptr)
                    std::memcpy(target, kept + size_t(tx) * 4, 4);
                else
                    std::memset(target, 0, 4);
            }
        }
    }
    for (int ox = x / 2; ox < halfWidth; ++ox)
    {
        const int at = (2 * ox - x) * 4;
        for (int c = 0; c < 4; ++c)
            outRow[size_t(ox) * 4 + size_t(c)] =
                uint8_t((unsigned(tail[0][at + c]) + tail[0][at + 4 + c] + tail[1][at + c] + tail[1][at + 4 + c]) >> 2);
    }
}

// The same without charts, eight texels of a row pair at a time: covered
// texels are halved straight from the source.
void DilateAndHalveBlocks(const uint8_t* source, const uint8_t* previous, uint8_t* out, int width, int height)
{
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y + 1 < height; y += 2)
    {
        const auto [up, first, second, down, previousFirst, previousSecond, outRow] =
            RowPairAt(source, previous, out, width, height, y);
        int x = 0;
        for (; x + 8 <= width; x += 8)
        {
            const __m128i* a = reinterpret_cast<const __m128i*>(first + size_t(x) * 4);
            const __m128i* b = reinterpret_cast<const __m128i*>(second + size_t(x) * 4);
            __m128i texels[4] = {_mm_loadu_si128(a), _mm_loadu_si128(a + 1), _mm_loadu_si128(b),
                                 _mm_loadu_si128(b + 1)};
            if (!AllCovered(_mm_min_epu8(_mm_min_epu8(texels[0], texels[1]), _mm_min_epu8(texels[2], texels[3]))))
            {
                for (int half = 0; half < 2; ++half)
                {
                    __m128i& top = texels[half];
                    __m128i& bottom = texels[2 + half];
                    const int at = x + 4 * half;
                    const bool topCovered = AllCovered(top), bottomCovered = AllCovered(bottom);
                    const __m128i existingTop =
                        previous != nullptr ? LoadExisting(previousFirst + size_t(at) * 4) : zero;
                    const __m128i existingBottom =
                        previous != nullptr ? LoadExisting(previousSecond + size_t(at) * 4) : zero;
                    if (!topCovered && !bottomCovered)
                        DilateBlockPair(up, first, second, down, at, width, top, bottom, existingTop, existingBottom);
                    else if (!topCovered)
                        top = DilateBlock(up, first, second, at, width, top, existingTop);
                    else if (!bottomCovered)
                        bottom = DilateBlock(first, second, down, at, width, bottom, existingBottom);
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + size_t(x) * 2),
                             HalveEight(texels[0], texels[1], texels[2], texels[3]));
        }
        if (x < width)
            DilateAndHalveTail(source, previous, outRow, width, height, y, x);
    }
}
#endif

#if defined(VANTU_HAS_AVX2_CODE)
// The fused last pass and first halving with AVX2, for CPUs that have it
// (checked at run time; the rest of the build stays at its own level). The
// results are the same bytes as the SSE2 and scalar code: the same sums and
// the same exact quotients. Eight texels of a row pair are halved at once;
// each 2 x 2 block holding an empty texel is dilated from its 4 x 4
// neighbourhood on its own, and its halved texel replaces the one halved
// from the undilated texels. Blocks are finished two at a time, one per
// 128-bit lane. Where a block's neighbourhood is covered only 0 or 255 (the
// rasterised charts' own coverage) the weighted means are plain means,
// taken in 16-bit lanes, and gutter rows eight columns at a time.

// Texels x - 1 to x + 2 of a row (texels beyond the sides are empty).
VANTU_AVX2_FUNCTION inline __m128i LoadFourAround(const uint8_t* row, int x, int width)
{
    if (x >= 1 && x + 3 <= width)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x - 1) * 4));
    alignas(16) uint8_t texels[16] = {};
    const int from = x >= 1 ? x - 1 : 0, to = x + 3 <= width ? x + 3 : width;
    std::memcpy(texels + (from - (x - 1)) * 4, row + size_t(from) * 4, size_t(to - from) * 4);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
}

// Four texels x - 1 to x + 2 premultiplied into 32-bit lanes (r a, g a, b a,
// a plus kCountUnit when covered): even holds x - 1 and x + 1 (low and high
// lane), odd x and x + 2. Returns false when all four are empty.
VANTU_AVX2_FUNCTION inline bool PremultiplyFour(const uint8_t* row, int x, int width, __m256i& even, __m256i& odd)
{
    if (row == nullptr)
        return false;
    const __m128i texels = LoadFourAround(row, x, width);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(texels, _mm_setzero_si128())) & 0x8888) == 0x8888)
        return false;
    const __m256i wide = _mm256_cvtepu8_epi16(texels);
    const __m256i colourMask = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i alphaOne = _mm256_set_epi16(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, 0xFF), 0xFF);
    __m256i products = _mm256_mullo_epi16(_mm256_or_si256(_mm256_and_si256(wide, colourMask), alphaOne), alpha);
    products = _mm256_add_epi16(products, _mm256_slli_epi16(_mm256_min_epi16(alpha, alphaOne), 12));
    // Within each 128-bit lane the first texel goes to even, the second to odd.
    even = _mm256_unpacklo_epi16(products, _mm256_setzero_si256());
    odd = _mm256_unpackhi_epi16(products, _mm256_setzero_si256());
    return true;
}

// The 3 x 3 sums of texels x and x + 1 of a row from its column sums
// (even: columns x - 1 and x + 1, odd: x and x + 2), in the low lanes.
VANTU_AVX2_FUNCTION inline void RowPairSums(__m256i even, __m256i odd, __m128i& left, __m128i& right)
{
    const __m256i pairs = _mm256_add_epi32(even, odd);  // (x - 1) + x | (x + 1) + (x + 2)
    left = _mm256_castsi256_si128(_mm256_add_epi32(pairs, _mm256_permute2x128_si256(even, even, 1)));
    right = _mm256_castsi256_si128(_mm256_add_epi32(odd, _mm256_permute2x128_si256(pairs, pairs, 1)));
}

// A 2 x 2 block whose dilation waits to be finished with another.
struct PendingBlock
{
    __m128i sums[4];  // the four texels' 3 x 3 sums, row by row
    __m128i centre;
    __m128i existing;
    uint8_t* out;  // its halved texel
};

// FinishTexels on eight lanes: each 128-bit lane one block's four texels.
VANTU_AVX2_FUNCTION inline __m256i FinishTexelsWide(__m256i s0, __m256i s1, __m256i s2, __m256i s3, __m256i centre,
                                                    __m256i existing)
{
    const __m256i t0 = _mm256_unpacklo_epi32(s0, s1), t1 = _mm256_unpacklo_epi32(s2, s3);
    const __m256i t2 = _mm256_unpackhi_epi32(s0, s1), t3 = _mm256_unpackhi_epi32(s2, s3);
    const __m256i red = _mm256_unpacklo_epi64(t0, t1), green = _mm256_unpackhi_epi64(t0, t1);
    const __m256i blue = _mm256_unpacklo_epi64(t2, t3), weightCount = _mm256_unpackhi_epi64(t2, t3);
    const __m256i weight = _mm256_and_si256(weightCount, _mm256_set1_epi32(int(kCountUnit - 1)));
    const __m256i count = _mm256_srli_epi32(weightCount, 12);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 raisedOne = _mm256_set1_ps(1.0f + 1.0f / 1048576.0f);
    const __m256 perWeight = _mm256_div_ps(raisedOne, _mm256_cvtepi32_ps(_mm256_max_epi16(weight, one)));
    const __m256 perCount = _mm256_div_ps(raisedOne, _mm256_cvtepi32_ps(_mm256_max_epi16(count, one)));
    const __m256i r = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(red), perWeight));
    const __m256i g = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(green), perWeight));
    const __m256i b = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(blue), perWeight));
    const __m256i a = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(weight), perCount));
    const __m256i averaged = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                             _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
    const __m256i empty = _mm256_cmpeq_epi32(_mm256_srli_epi32(centre, 24), _mm256_setzero_si256());
    const __m256i filled = _mm256_cmpgt_epi32(count, _mm256_setzero_si256());
    const __m256i dilated = _mm256_blendv_epi8(existing, averaged, filled);
    return _mm256_blendv_epi8(centre, dilated, empty);
}

// The halved texels of two finished blocks (one per 128-bit lane), in the
// low 32 bits of each lane.
VANTU_AVX2_FUNCTION inline __m256i HalveFinished(__m256i texels)
{
    // Per lane: the two rows' texels added, then the two columns.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rows = _mm256_add_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_unpackhi_epi8(texels, zero));
    const __m256i block = _mm256_srli_epi16(_mm256_add_epi16(rows, _mm256_srli_si256(rows, 8)), 2);
    return _mm256_packus_epi16(block, block);
}

VANTU_AVX2_FUNCTION inline __m256i JoinLanes(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Finishes two blocks (the same one twice when only one waits) and writes
// their halved texels.
VANTU_AVX2_FUNCTION inline void FinishPending(const PendingBlock& a, const PendingBlock& b)
{
    const __m256i texels = FinishTexelsWide(JoinLanes(a.sums[0], b.sums[0]), JoinLanes(a.sums[1], b.sums[1]),
                                            JoinLanes(a.sums[2], b.sums[2]), JoinLanes(a.sums[3], b.sums[3]),
                                            JoinLanes(a.centre, b.centre), JoinLanes(a.existing, b.existing));
    const __m256i halved = HalveFinished(texels);
    const uint32_t first = uint32_t(_mm256_extract_epi32(halved, 0)),
                   second = uint32_t(_mm256_extract_epi32(halved, 4));
    std::memcpy(a.out, &first, 4);
    std::memcpy(b.out, &second, 4);
}

// The premultiplied rows a block left for the block below it: its second
// row is that one's up and its down row that one's first.
struct BlockRows
{
    int pair;  // the first row of the pair that left them (-1: none yet)
    __m256i evenSecond, oddSecond, evenDown, oddDown;
};

// Zero for rows outside the image or all empty: they add nothing.
VANTU_AVX2_FUNCTION inline void PremultiplyOrZero(const uint8_t* row, int x, int width, __m256i& even, __m256i& odd)
{
    if (!PremultiplyFour(row, x, width, even, odd))
        even = odd = _mm256_setzero_si256();
}

// The 2 x 2 block at columns x and x + 1 of rows y (first) and y + 1
// (second), reusing what the block above left in kept.
VANTU_AVX2_FUNCTION inline void SumBlock(const uint8_t* up, const uint8_t* first, const uint8_t* second,
                                         const uint8_t* down, int x, int y, int width, BlockRows& kept,
                                         PendingBlock& block)
{
    __m256i evenUp, oddUp, evenFirst, oddFirst;
    if (kept.pair == y - 2)
    {
        evenUp = kept.evenSecond;
        oddUp = kept.oddSecond;
        evenFirst = kept.evenDown;
        oddFirst = kept.oddDown;
    }
    else
    {
        PremultiplyOrZero(up, x, width, evenUp, oddUp);
        PremultiplyOrZero(first, x, width, evenFirst, oddFirst);
    }
    PremultiplyOrZero(second, x, width, kept.evenSecond, kept.oddSecond);
    PremultiplyOrZero(down, x, width, kept.evenDown, kept.oddDown);
    kept.pair = y;
    const __m256i evenShared = _mm256_add_epi32(evenFirst, kept.evenSecond);
    const __m256i oddShared = _mm256_add_epi32(oddFirst, kept.oddSecond);
    RowPairSums(_mm256_add_epi32(evenShared, evenUp), _mm256_add_epi32(oddShared, oddUp), block.sums[0], block.sums[1]);
    RowPairSums(_mm256_add_epi32(evenShared, kept.evenDown), _mm256_add_epi32(oddShared, kept.oddDown), block.sums[2],
                block.sums[3]);
    block.centre = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + size_t(x) * 4)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + size_t(x) * 4)));
}

// The column sums of block p (0 to 3) of a group of eight columns from the
// row's three premultiplied runs of four: blocks 0 and 2 have theirs whole,
// 1 and 3 take the upper half of one run and the lower of the next.
VANTU_AVX2_FUNCTION inline void BlockColumns(const __m256i (&even)[3], const __m256i (&odd)[3], int p,
                                             __m256i& blockEven, __m256i& blockOdd)
{
    const int run = p / 2;
    if (p % 2 == 0)
    {
        blockEven = even[run];
        blockOdd = odd[run];
    }
    else
    {
        blockEven = _mm256_permute2x128_si256(even[run], even[run + 1], 0x21);
        blockOdd = _mm256_permute2x128_si256(odd[run], odd[run + 1], 0x21);
    }
}

// All four blocks of a group of eight columns of rows first and second,
// when each holds an empty texel: every row is premultiplied once for the
// four, and they are finished two by two into outRow's four texels.
VANTU_AVX2_FUNCTION inline void DilateGroupOfFour(const uint8_t* up, const uint8_t* first, const uint8_t* second,
                                                  const uint8_t* down, const uint8_t* previousFirst,
                                                  const uint8_t* previousSecond, int x, int width, uint8_t* outRow)
{
    const uint8_t* rows[4] = {up, first, second, down};
    __m256i even[4][3], odd[4][3];
    for (int r = 0; r < 4; ++r)
        for (int run = 0; run < 3; ++run)
            PremultiplyOrZero(rows[r], x + 4 * run, width, even[r][run], odd[r][run]);
    __m128i sums[4][4];
    __m128i centre[4], existing[4];
    for (int p = 0; p < 4; ++p)
    {
        __m256i e[4], o[4];
        for (int r = 0; r < 4; ++r)
            BlockColumns(even[r], odd[r], p, e[r], o[r]);
        const __m256i evenShared = _mm256_add_epi32(e[1], e[2]), oddShared = _mm256_add_epi32(o[1], o[2]);
        RowPairSums(_mm256_add_epi32(evenShared, e[0]), _mm256_add_epi32(oddShared, o[0]), sums[p][0], sums[p][1]);
        RowPairSums(_mm256_add_epi32(evenShared, e[3]), _mm256_add_epi32(oddShared, o[3]), sums[p][2], sums[p][3]);
        const size_t at = size_t(x + 2 * p) * 4;
        centre[p] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + at)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + at)));
        existing[p] = previousFirst != nullptr
                          ? _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(previousFirst + at)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(previousSecond + at)))
                          : _mm_setzero_si128();
    }
    __m256i halved[2];
    for (int h = 0; h < 2; ++h)
    {
        const int a = 2 * h, b = 2 * h + 1;
        halved[h] = HalveFinished(FinishTexelsWide(
            JoinLanes(sums[a][0], sums[b][0]), JoinLanes(sums[a][1], sums[b][1]), JoinLanes(sums[a][2], sums[b][2]),
            JoinLanes(sums[a][3], sums[b][3]), JoinLanes(centre[a], centre[b]), JoinLanes(existing[a], existing[b])));
    }
    // Texel 0 of each lane: blocks 0, 1, then 2, 3.
    const __m256i pick = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(halved[0], pick));
    const __m128i high = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(halved[1], pick));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + size_t(x) * 2), _mm_unpacklo_epi64(low, high));
}

// Which texels of four widened to 16 bits are empty, all four lanes of each.
VANTU_AVX2_FUNCTION inline __m256i EmptyWideTexels(__m256i texels)
{
    const __m256i coverage = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(texels, 0xFF), 0xFF);
    return _mm256_cmpeq_epi16(coverage, _mm256_setzero_si256());
}

// Four texels widened to 16 bits from their sums over the covered texels
// of their 3 x 3 neighbourhoods when every coverage there is 0 or 255 (see
// DilateEvenlyCoveredBlock): covered centres kept, empty ones the means of
// their neighbours, or existing where none is covered.
VANTU_AVX2_FUNCTION inline __m256i EvenlyDilatedTexels(__m256i sums, __m256i centre, __m256i existing)
{
    // The count n is the coverage sum (255 n) over 255.
    const __m256i count = _mm256_mulhi_epu16(_mm256_add_epi16(sums, _mm256_set1_epi16(1)), _mm256_set1_epi16(257));
    // ceil(2^15 / n) for n = 1 to 8: low bytes at n - 1, high bytes at n + 7.
    const __m256i reciprocals =
        _mm256_setr_epi8(0x00, 0x00, char(0xAB), 0x00, char(0x9A), 0x56, 0x4A, 0x00, char(0x80), 0x40, 0x2A, 0x20, 0x19,
                         0x15, 0x12, 0x10, 0x00, 0x00, char(0xAB), 0x00, char(0x9A), 0x56, 0x4A, 0x00, char(0x80), 0x40,
                         0x2A, 0x20, 0x19, 0x15, 0x12, 0x10);
    const __m256i spreadCount = _mm256_setr_epi8(6, 6, 6, 6, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 6, 6, 6, 6, 6,
                                                 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14);
    const __m256i byteOffsets = _mm256_set1_epi16(0x07FF);  // -1 and +7
    const __m256i reciprocal =
        _mm256_shuffle_epi8(reciprocals, _mm256_add_epi8(_mm256_shuffle_epi8(count, spreadCount), byteOffsets));
    // The means; their coverage lane is 255, or 0 where no neighbour is covered.
    const __m256i means = _mm256_mulhi_epu16(_mm256_slli_epi16(sums, 1), reciprocal);
    const __m256i dilated = _mm256_blendv_epi8(means, existing, EmptyWideTexels(means));
    return _mm256_blendv_epi8(centre, dilated, EmptyWideTexels(centre));
}

// Texels with their empty ones cleared (coverage 0 or 255: covered ones are
// their own premultiplied values over 255).
VANTU_AVX2_FUNCTION inline __m256i ClearEmpty(__m256i texels)
{
    const __m256i spreadCoverage = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3,
                                                    7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_and_si256(texels, _mm256_shuffle_epi8(texels, spreadCoverage));
}

// A 2 x 2 block whose 4 x 4 neighbourhood has only coverage 0 and 255, as
// rasterised charts leave it: each covered neighbour weighs the same, so a
// texel's colour is the plain mean of its covered neighbours (r 255 / 255 n
// is r / n) and its coverage 255. The sums then fit 16-bit lanes with no
// products, and the means are exact multiplies: 2 s ceil(2^15 / n) >> 16 is
// s / n for every sum s up to 9 x 255 and n up to 8, the most an empty
// texel can have. Writes the block's halved texel; false, with nothing
// written, when a texel of the neighbourhood is partly covered.
VANTU_AVX2_FUNCTION inline bool DilateEvenlyCoveredBlock(const uint8_t* up, const uint8_t* first, const uint8_t* second,
                                                         const uint8_t* down, int x, int width, __m128i existing,
                                                         uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rows[4] = {up != nullptr ? LoadFourAround(up, x, width) : zero, LoadFourAround(first, x, width),
                             LoadFourAround(second, x, width), down != nullptr ? LoadFourAround(down, x, width) : zero};
    // Coverage plus one is 0 or 1 exactly when coverage is 255 or 0.
    const __m128i one = _mm_set1_epi8(1);
    const __m128i raised = _mm_max_epu8(_mm_max_epu8(_mm_add_epi8(rows[0], one), _mm_add_epi8(rows[1], one)),
                                        _mm_max_epu8(_mm_add_epi8(rows[2], one), _mm_add_epi8(rows[3], one)));
    if (!_mm_testz_si128(raised, _mm_set1_epi32(int(0xFE000000u))))
        return false;
    // Empty texels cleared, covered ones kept, each widened to 16 bits:
    // columns x - 1 and x in the low 128-bit lane, x + 1 and x + 2 in the high.
    const __m128i spreadCoverage = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    __m256i wide[4];
    for (int r = 0; r < 4; ++r)
        wide[r] = _mm256_cvtepu8_epi16(_mm_and_si128(rows[r], _mm_shuffle_epi8(rows[r], spreadCoverage)));
    const __m256i shared = _mm256_add_epi16(wide[1], wide[2]);
    const __m256i top = _mm256_add_epi16(shared, wide[0]), bottom = _mm256_add_epi16(shared, wide[3]);
    // Columns x - 1, x (left), x, x + 1 (middle) and x + 1, x + 2 (right) of
    // the top row in the low lanes and of the bottom row in the high.
    const __m256i left = _mm256_permute2x128_si256(top, bottom, 0x20);
    const __m256i right = _mm256_permute2x128_si256(top, bottom, 0x31);
    const __m256i middle = _mm256_alignr_epi8(right, left, 8);
    const __m256i sums = _mm256_add_epi16(_mm256_add_epi16(left, middle), right);
    const __m128i centre =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + size_t(x) * 4)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + size_t(x) * 4)));
    const __m256i texels = EvenlyDilatedTexels(sums, _mm256_cvtepu8_epi16(centre), _mm256_cvtepu8_epi16(existing));
    // The 2 x 2 halving: the two rows added, then the two columns.
    const __m128i rowsAdded = _mm_add_epi16(_mm256_castsi256_si128(texels), _mm256_extracti128_si256(texels, 1));
    const __m128i halved = _mm_srli_epi16(_mm_add_epi16(rowsAdded, _mm_srli_si128(rowsAdded, 8)), 2);
    const uint32_t texel = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(halved, halved)));
    std::memcpy(out, &texel, 4);
    return true;
}

// The same for the four blocks of columns x to x + 7 at once, away from the
// image's sides (x >= 1, x + 9 <= width): each row is read three times, one
// texel apart, so that its 3-texel sums are two additions per column.
// Writes the four halved texels, or nothing and false as the block does.
VANTU_AVX2_FUNCTION inline bool DilateEvenlyCoveredGroup(const RowPair& rows, int x, uint8_t* out)
{
    const uint8_t* const read[4] = {rows.up, rows.first, rows.second, rows.down};
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    // Columns x - 1 to x + 6, x to x + 7 and x + 1 to x + 8 of each row.
    __m256i loaded[4][3];
    __m256i raised = zero;
    for (int r = 0; r < 4; ++r)
    {
        for (int k = 0; k < 3; ++k)
            loaded[r][k] = read[r] != nullptr
                               ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(read[r] + size_t(x - 1 + k) * 4))
                               : zero;
        raised = _mm256_max_epu8(
            raised, _mm256_max_epu8(_mm256_add_epi8(loaded[r][0], one), _mm256_add_epi8(loaded[r][2], one)));
    }
    if (!_mm256_testz_si256(raised, _mm256_set1_epi32(int(0xFE000000u))))
        return false;
    // Per row its 3-texel sums in 16 bits: low holds columns x, x + 1 and
    // x + 4, x + 5, high x + 2, x + 3 and x + 6, x + 7 (the unpacking order).
    __m256i low[4], high[4], centreLow[2], centreHigh[2];
    for (int r = 0; r < 4; ++r)
    {
        low[r] = high[r] = zero;
        for (int k = 0; k < 3; ++k)
        {
            const __m256i cleared = ClearEmpty(loaded[r][k]);
            const __m256i l = _mm256_unpacklo_epi8(cleared, zero), h = _mm256_unpackhi_epi8(cleared, zero);
            low[r] = _mm256_add_epi16(low[r], l);
            high[r] = _mm256_add_epi16(high[r], h);
            if (k == 1 && (r == 1 || r == 2))
            {
                centreLow[r - 1] = l;
                centreHigh[r - 1] = h;
            }
        }
    }
    const __m256i existingFirst =
        rows.previousFirst != nullptr
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.previousFirst + size_t(x) * 4))
            : zero;
    const __m256i existingSecond =
        rows.previousSecond != nullptr
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.previousSecond + size_t(x) * 4))
            : zero;
    const __m256i sharedLow = _mm256_add_epi16(low[1], low[2]), sharedHigh = _mm256_add_epi16(high[1], high[2]);
    const __m256i texelsLow = _mm256_add_epi16(EvenlyDilatedTexels(_mm256_add_epi16(sharedLow, low[0]), centreLow[0],
                                                                   _mm256_unpacklo_epi8(existingFirst, zero)),
                                               EvenlyDilatedTexels(_mm256_add_epi16(sharedLow, low[3]), centreLow[1],
                                                                   _mm256_unpacklo_epi8(existingSecond, zero)));
    const __m256i texelsHigh =
        _mm256_add_epi16(EvenlyDilatedTexels(_mm256_add_epi16(sharedHigh, high[0]), centreHigh[0],
                                             _mm256_unpackhi_epi8(existingFirst, zero)),
                         EvenlyDilatedTexels(_mm256_add_epi16(sharedHigh, high[3]), centreHigh[1],
                                             _mm256_unpackhi_epi8(existingSecond, zero)));
    // The two rows are added; now each column pair, the two halves of a lane.
    const __m256i pairsLow = _mm256_add_epi16(texelsLow, _mm256_shuffle_epi32(texelsLow, 0x4E));
    const __m256i pairsHigh = _mm256_add_epi16(texelsHigh, _mm256_shuffle_epi32(texelsHigh, 0x4E));
    const __m256i halved = _mm256_srli_epi16(_mm256_unpacklo_epi64(pairsLow, pairsHigh), 2);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(halved, halved), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    return true;
}

// HalveEight for one row pair's eight texels in two registers.
VANTU_AVX2_FUNCTION inline __m128i HalveEightWide(__m256i top, __m256i bottom)
{
    // Each texel pair's channels side by side, then added by one multiply-add.
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7,
                                           8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i sums = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(top, order), ones),
                                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom, order), ones));
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(sums, 2), _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

VANTU_AVX2_FUNCTION void DilateAndHalveBlocksAvx2(const uint8_t* source, const uint8_t* previous, uint8_t* out,
                                                  int width, int height)
{
    PendingBlock pending[2];
    int waiting = 0;
    // One entry per 2 x 2 column of blocks.
    const size_t columns = size_t(width / 2) + 1;
    BlockRows* kept = static_cast<BlockRows*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, columns * sizeof(BlockRows), 32));
    for (size_t c = 0; c < columns; ++c)
        kept[c].pair = -1;
    for (int y = 0; y + 1 < height; y += 2)
    {
        const RowPair rows = RowPairAt(source, previous, out, width, height, y);
        const auto& [up, first, second, down, previousFirst, previousSecond, outRow] = rows;
        int x = 0;
        for (; x + 8 <= width; x += 8)
        {
            const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + size_t(x) * 4));
            const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + size_t(x) * 4));
            // The row below is read only where a block needs it, too sparsely
            // for the hardware to fetch it ahead: each load would wait on memory.
            if (down != nullptr)
                _mm_prefetch(reinterpret_cast<const char*>(down + size_t(x + 104 <= width ? x + 96 : x) * 4),
                             _MM_HINT_T0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + size_t(x) * 2), HalveEightWide(top, bottom));
            // Bit 4 k + 3: column k holds an empty texel in either row.
            uint32_t empty = uint32_t(_mm256_movemask_epi8(
                                 _mm256_cmpeq_epi8(_mm256_min_epu8(top, bottom), _mm256_setzero_si256()))) &
                             0x88888888u;
            if (__builtin_expect(empty == 0, 1))
                continue;
            // Gutter rows fill whole groups; narrow gutters fill one block.
            const uint32_t blocks = (empty | (empty >> 4)) & 0x08080808u;
            if ((blocks & (blocks - 1)) != 0 && x >= 1 && x + 9 <= width &&
                DilateEvenlyCoveredGroup(rows, x, outRow + size_t(x) * 2))
                continue;
            while (empty != 0)
            {
                const int pair = __builtin_ctz(empty) / 8;
                const int at = x + 2 * pair;
                const __m128i existing =
                    previous != nullptr
                        ? _mm_unpacklo_epi64(
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(previousFirst + size_t(at) * 4)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(previousSecond + size_t(at) * 4)))
                        : _mm_setzero_si128();
                if (DilateEvenlyCoveredBlock(up, first, second, down, at, width, existing, outRow + size_t(at) * 2))
                {
                    empty &= ~(0xFFu << (8 * pair));
                    continue;
                }
                if (empty == 0x88888888u)
                {
                    DilateGroupOfFour(up, first, second, down, previousFirst, previousSecond, x, width, outRow);
                    break;
                }
                empty &= ~(0xFFu << (8 * pair));
                PendingBlock& block = pending[waiting];
                SumBlock(up, first, second, down, at, y, width, kept[at / 2], block);
                block.existing = existing;
                block.out = outRow + size_t(at) * 2;
                if (++waiting == 2)
                {
                    FinishPending(pending[0], pending[1]);
                    waiting = 0;
                }
            }
        }
        if (x < width)
            DilateAndHalveTail(source, previous, outRow, width, height, y, x);
    }
    if (waiting == 1)
        FinishPending(pending[0], pending[0]);
    VANTU_FREE(kMemTempAlloc, kept);
}
#undef VANTU_AVX2_FUNCTION
#endif

void DilateAndHalve(const uint8_t* source, const uint8_t* previous, uint8_t* out, int width, int height,
                    const ChartMap* chartMap)
{
    const ChartLookup charts(chartMap, width, height);
#if defined(__SSE2__)
    if (charts.values == nullptr && UseSSE2())
    {
#if defined(VANTU_HAS_AVX2_CODE)
        if (g_Code.load(std::memory_order_relaxed) == GIInputImageCode::kAVX2)
            DilateAndHalveBlocksAvx2(source, previous, out, width, height);
        else
#endif
            DilateAndHalveBlocks(source, previous, out, width, height);
        return;
    }
#endif
    const size_t rowBytes = size_t(width) * 4;
    uint8_t* rows = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, rowBytes * 2, 16));
    const int halfWidth = width / 2;
    for (int y = 0; y + 1 < height; y += 2)
    {
        if (previous != nullptr)
            std::memcpy(rows, previous + size_t(y) * rowBytes, rowBytes * 2);
        DilateOneRow(source, rows, width, height, y, charts, previous == nullptr);
        DilateOneRow(source, rows + rowBytes, width, height, y + 1, charts, previous == nullptr);
        Halve(rows, out + size_t(y / 2) * size_t(halfWidth) * 4, width, 2);
    }
    VANTU_FREE(kMemTempAlloc, rows);
}
}  // namespace

void PostProcessGIInputImage(const uint8_t* image, int width, int height, int downsampleSteps, int dilationPasses,
                             uint8_t* destination, const ChartMap* chartMap)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // The passes alternate between two scratch images, the first starting as
    // the image and the second as zero. The first pass reads the image
    // itself and clears what it cannot fill (which is what it would leave of
    // a cleared image); a copy of the image is made only when a later pass
    // writes over it. The last pass feeds the first halving row by row.
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    auto take = [bytes](uint8_t*& scratch)
    {
        if (scratch == nullptr)
            scratch = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        return scratch;
    };
    take(first);
    const uint8_t* current = image;
    // Which scratch image each pass writes: pass 0 the second, then they alternate.
    const int fullPasses = downsampleSteps > 0 ? dilationPasses - 1 : dilationPasses;
    for (int pass = 0; pass < fullPasses; ++pass)
    {
        uint8_t* target = pass % 2 == 0 ? take(second) : first;
        if (pass == 1)
            std::memcpy(first, image, bytes);
        DilatePass(current, target, width, height, chartMap, pass == 0);
        current = target;
    }
    int w = width, h = height;
    int step = 0;
    if (downsampleSteps > 0 && dilationPasses > 0)
    {
        const int pass = dilationPasses - 1;
        const uint8_t* previous = nullptr;
        if (pass == 1)
            previous = image;
        else if (pass > 1)
            previous = pass % 2 == 0 ? second : first;
        uint8_t* out = downsampleSteps == 1 ? destination : (current == first ? take(second) : first);
        DilateAndHalve(current, previous, out, w, h, chartMap);
        current = out;
        w /= 2;
        h /= 2;
        step = 1;
    }
    for (; step < downsampleSteps; ++step)
    {
        // The last halving writes straight into the destination.
        uint8_t* out =
            step + 1 == downsampleSteps ? destination : (current == image ? first : const_cast<uint8_t*>(current));
        Halve(current, out, w, h);
        current = out;
        w /= 2;
        h /= 2;
    }
    if (current != destination)
        std::memcpy(destination, current, size_t(w) * size_t(h) * 4);
    // The temporary stack frees last-in-first-out.
    VANTU_FREE(kMemTempAlloc, second);
    VANTU_FREE(kMemTempAlloc, first);
}
