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

void DilateTexel(const uint8_t* source, uint8_t* out, int width, int height, int x, int y, const ChartLookup& charts)
{
    const int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < width ? x + 1 : x;
    const int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < height ? y + 1 : y;
    const int32_t chart = charts.values != nullptr ? charts.At(x, y) : 0;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float weightSum = 0.0f;
    float count = 0.0f;
    for (int ny = y0; ny <= y1; ++ny)
    {
        const uint8_t* row = source + size_t(ny) * size_t(width) * 4;
        for (int nx = x0; nx <= x1; ++nx)
        {
            const uint8_t* texel = row + size_t(nx) * 4;
            if (texel[3] == 0)
                continue;
            if (charts.values != nullptr && charts.At(nx, ny) != chart)
                continue;
            const float w = float(texel[3]) / 255.0f;
            for (int c = 0; c < 3; ++c)
                sum[c] += float(texel[c]) / 255.0f * w;
            weightSum += w;
            count += 1.0f;
        }
    }
    if (count > 0.5f)
    {
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t(sum[c] / weightSum * 255.0f);
        out[3] = uint8_t(weightSum / count * 255.0f);
    }
}
}  // namespace

void DilateGIInputImage(const uint8_t* source, uint8_t* destination, int width, int height, const ChartMap* chartMap)
{
    if (width <= 0 || height <= 0)
        return;
    const ChartLookup charts(chartMap, width, height);
    for (int y = 0; y < height; ++y)
    {
        const size_t rowStart = size_t(y) * size_t(width) * 4;
        const uint8_t* in = source + rowStart;
        uint8_t* out = destination + rowStart;
        int x = 0;
        while (x < width)
        {
            // Runs of covered texels are copied whole.
            int run = x;
            while (run < width && in[size_t(run) * 4 + 3] != 0)
                ++run;
            if (run > x)
            {
                std::memcpy(out + size_t(x) * 4, in + size_t(x) * 4, size_t(run - x) * 4);
                x = run;
                continue;
            }
            DilateTexel(source, out + size_t(x) * 4, width, height, x, y, charts);
            ++x;
        }
    }
}

void DownsampleGIInputImage(uint8_t* texels, int width, int height)
{
    const int halfWidth = width / 2, halfHeight = height / 2;
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < halfHeight; ++y)
    {
        const uint8_t* top = texels + size_t(2 * y) * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* out = texels + size_t(y) * size_t(halfWidth) * 4;
        for (int x = 0; x < halfWidth; ++x)
        {
            const uint8_t* a = top + size_t(x) * 8;
            const uint8_t* b = bottom + size_t(x) * 8;
            for (int c = 0; c < 4; ++c)
                out[size_t(x) * 4 + size_t(c)] = uint8_t((unsigned(a[c]) + a[c + 4] + b[c] + b[c + 4]) >> 2);
        }
    }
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

void PostProcessGIInputImage(const uint8_t* image, int width, int height, int downsampleSteps, int dilationPasses,
                             uint8_t* destination, const ChartMap* chartMap)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    uint8_t* const first = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    std::memcpy(first, image, bytes);
    uint8_t* second = nullptr;
    if (dilationPasses > 0)
    {
        // The first pass leaves texels it cannot fill at zero.
        second = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        std::memset(second, 0, bytes);
    }
    uint8_t* current = first;
    uint8_t* other = second;
    for (int pass = 0; pass < dilationPasses; ++pass)
    {
        DilateGIInputImage(current, other, width, height, chartMap);
        uint8_t* swap = current;
        current = other;
        other = swap;
    }
    int w = width, h = height;
    for (int step = 0; step < downsampleSteps; ++step)
    {
        DownsampleGIInputImage(current, w, h);
        w /= 2;
        h /= 2;
    }
    std::memcpy(destination, current, size_t(w) * size_t(h) * 4);
    // The temporary stack frees last-in-first-out.
    VANTU_FREE(kMemTempAlloc, second);
    VANTU_FREE(kMemTempAlloc, first);
}
