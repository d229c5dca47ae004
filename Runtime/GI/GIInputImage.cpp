#include "Runtime/GI/GIInputImage.h"

#include <cstring>

#include "Runtime/GI/ChartMap.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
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

void DilateOneRow(const uint8_t* source, uint8_t* outRow, int width, int height, int y, const ChartLookup& charts,
                  bool zeroUnfilled)
{
    if (charts.values != nullptr)
        DilateRow<true>(source, outRow, width, height, y, charts, zeroUnfilled);
    else
        DilateRow<false>(source, outRow, width, height, y, charts, zeroUnfilled);
}

template <bool kCharts>
void DilateRows(const uint8_t* source, uint8_t* destination, int width, int height, const ChartLookup& charts,
                bool zeroUnfilled)
{
    for (int y = 0; y < height; ++y)
        DilateRow<kCharts>(source, destination + size_t(y) * size_t(width) * 4, width, height, y, charts, zeroUnfilled);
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
        for (int x = 0; x < halfWidth; ++x)
        {
            const uint8_t* a = top + size_t(x) * 8;
            const uint8_t* b = bottom + size_t(x) * 8;
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + size_t(c)] = uint8_t((unsigned(a[c]) + a[c + 4] + b[c] + b[c + 4]) >> 2);
        }
    }
}
}  // namespace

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
void DilateAndHalve(const uint8_t* source, const uint8_t* previous, uint8_t* out, int width, int height,
                    const ChartMap* chartMap)
{
    const ChartLookup charts(chartMap, width, height);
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
