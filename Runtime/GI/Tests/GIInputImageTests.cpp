/*
 * Checks the processing of GI input images: dilation, which fills empty texels from covered
 * neighbours, halving, and the ARGB swizzle. The first tests use images small enough to work out
 * by hand. The last one runs PostProcessGIInputImage over generated images and compares it with
 * ReferencePostProcess, a plain version of the same rules, for each instruction set that can be
 * selected. That selection stays in force between calls, so the test sets the best one again after
 * each round. Alpha is the coverage throughout, and 0 means empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GI/ChartMap.h"
#include "Runtime/GI/GIInputImage.h"

namespace
{
struct Texel
{
    uint8_t r, g, b, a;
};

struct Image
{
    int width, height;
    std::vector<uint8_t> bytes;
    Image(int w, int h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, 0) {}
    void Set(int x, int y, Texel t) { std::memcpy(&bytes[(size_t(y) * width + x) * 4], &t, 4); }
    Texel Get(int x, int y) const
    {
        Texel t;
        std::memcpy(&t, &bytes[(size_t(y) * width + x) * 4], 4);
        return t;
    }
};

void ExpectTexel(const Texel& got, const Texel& want, const char* label)
{
    EXPECT_EQ(int(got.r), int(want.r)) << label;
    EXPECT_EQ(int(got.g), int(want.g)) << label;
    EXPECT_EQ(int(got.b), int(want.b)) << label;
    EXPECT_EQ(int(got.a), int(want.a)) << label;
}

Image Dilated(const Image& source, const ChartMap* charts, int passes = 1)
{
    Image out(source.width, source.height);
    // The two ints after the size are halvings, then dilation passes. With 0 halvings the
    // destination needs the size of the source.
    PostProcessGIInputImage(source.bytes.data(), source.width, source.height, 0, passes, out.bytes.data(), charts);
    return out;
}

struct ScopedChartMap
{
    ChartMap* map;
    ScopedChartMap(int w, int h, std::initializer_list<int32_t> ids) : map(ChartMap::Create(w, h))
    {
        std::copy(ids.begin(), ids.end(), map->values);
    }
    ~ScopedChartMap() { ChartMap::Destroy(map); }
};
}  // namespace

TEST(GIInputImage, AnEmptyTexelTakesTheWeightedColourOfItsCoveredNeighbours)
{
    Image one(3, 3);
    one.Set(0, 0, {200, 100, 50, 255});
    const Image a = Dilated(one, nullptr);
    ExpectTexel(a.Get(1, 1), {200, 100, 50, 255}, "one neighbour");
    ExpectTexel(a.Get(0, 0), {200, 100, 50, 255}, "covered texels are copied");
    ExpectTexel(a.Get(2, 2), {0, 0, 0, 0}, "out of reach stays empty");

    Image two(3, 1);
    two.Set(0, 0, {255, 0, 0, 255});
    two.Set(2, 0, {0, 0, 0, 51});
    const Image b = Dilated(two, nullptr);
    // Red is (255 * 255 + 0 * 51) / (255 + 51) = 212.5, cut to 212; alpha is the mean coverage of
    // the two neighbours, 306 / 2 = 153.
    ExpectTexel(b.Get(1, 0), {212, 0, 0, 153}, "weights 1.0 and 0.2");

    // A second pass reaches one texel further.
    const Image c = Dilated(one, nullptr, 2);
    EXPECT_EQ(int(c.Get(2, 2).a), 255);
}

TEST(GIInputImage, AChartMapKeepsDilationInsideTheTexelsChart)
{
    // Charts: column 0 is chart 1, columns 1-2 chart 2.
    Image image(3, 2);
    image.Set(0, 0, {90, 90, 90, 255});
    image.Set(2, 0, {10, 20, 30, 255});
    const ScopedChartMap full(3, 2, {1, 2, 2, 1, 2, 2});
    const Image a = Dilated(image, full.map);
    // Both side texels touch (1, 0), and without charts it would become their mean, (50, 55, 60);
    // with them only the chart 2 texel on the right counts.
    ExpectTexel(a.Get(1, 0), {10, 20, 30, 255}, "own chart only");
    ExpectTexel(a.Get(0, 1), {90, 90, 90, 255}, "chart 1 below its texel");

    const ScopedChartMap lonely(3, 2, {1, 3, 2, 1, 3, 2});
    const Image b = Dilated(image, lonely.map);
    ExpectTexel(b.Get(1, 0), {0, 0, 0, 0}, "no covered neighbour of its own chart");

    // The system's map at half the image's size: texel (x, y) has the id at
    // (x / 2, y / 2). A map of neither size restricts nothing.
    Image big(4, 2);
    big.Set(0, 0, {200, 0, 0, 255});
    big.Set(2, 0, {0, 0, 200, 255});
    // Texels (0, 0) and (1, 0) both read id 1 and (2, 0) reads id 2, so blue stays out; the
    // ignored map below lets both in, 200 * 255 / 510 = 100.
    const ScopedChartMap half(2, 1, {1, 2});
    ExpectTexel(Dilated(big, half.map).Get(1, 0), {200, 0, 0, 255}, "half-size map, chart 1");
    const ScopedChartMap quarter(1, 1, {7});
    ExpectTexel(Dilated(big, quarter.map).Get(1, 0), {100, 0, 100, 255}, "quarter-size map");
    ExpectTexel(Dilated(big, nullptr).Get(1, 0), {100, 0, 100, 255}, "no map");
}

TEST(GIInputImage, ZeroPassesAndStepsCopyTheImage)
{
    Image image(3, 3);
    for (size_t i = 0; i < image.bytes.size(); ++i)
        image.bytes[i] = uint8_t(i * 7);
    // Clearing one alpha byte makes the first texel empty while it keeps its colour bytes 0, 7 and
    // 14, which have to come through unchanged.
    image.bytes[3] = 0;
    Image out(3, 3);
    PostProcessGIInputImage(image.bytes.data(), 3, 3, 0, 0, out.bytes.data(), nullptr);
    EXPECT_EQ(out.bytes, image.bytes);
}

TEST(GIInputImage, HalvingAveragesTwoByTwoBlocksAndDropsAnOddEdge)
{
    Image image(4, 2);
    image.Set(0, 0, {0, 0, 0, 0});
    image.Set(1, 0, {4, 8, 12, 255});
    image.Set(0, 1, {1, 1, 1, 1});
    image.Set(1, 1, {3, 3, 3, 3});
    image.Set(2, 0, {8, 8, 8, 8});
    image.Set(3, 0, {8, 8, 8, 8});
    image.Set(2, 1, {8, 8, 8, 8});
    image.Set(3, 1, {4, 4, 4, 4});
    Image out(2, 1);
    PostProcessGIInputImage(image.bytes.data(), 4, 2, 1, 0, out.bytes.data(), nullptr);
    // Halving is a plain mean per channel, without coverage weights: red is (0 + 4 + 1 + 3) / 4 =
    // 2, and alpha is 259 / 4, cut to 64.
    ExpectTexel(out.Get(0, 0), {2, 3, 4, 64}, "first block");
    ExpectTexel(out.Get(1, 0), {7, 7, 7, 7}, "second block");

    // 3 x 3: one output texel from the top-left block; the last row and
    // column are dropped.
    std::vector<uint8_t> odd(3 * 3 * 4, 100);
    for (int i = 0; i < 4; ++i)
        odd[(2 * 3 + 2) * 4 + size_t(i)] = 0;
    DownsampleGIInputImage(odd.data(), 3, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(odd[size_t(i)]), 100);

    // Dilation then halving, into a destination of the halved size.
    Image chart(2, 2);
    // The order matters. Dilation first fills all four texels, so the mean keeps 40, 80, 120, 255;
    // halving first would mix in the empty ones and give 10, 20, 30, 63.
    chart.Set(0, 0, {40, 80, 120, 255});
    Image quarter(1, 1);
    PostProcessGIInputImage(chart.bytes.data(), 2, 2, 1, 1, quarter.bytes.data(), nullptr);
    ExpectTexel(quarter.Get(0, 0), {40, 80, 120, 255}, "dilated, then halved");
}

TEST(GIInputImage, SwizzleMovesAlphaFromFirstToLast)
{
    uint8_t texels[8] = {1, 2, 3, 4, 10, 20, 30, 40};
    SwizzleARGBToRGBA(texels, 2, 1);
    const uint8_t expected[8] = {2, 3, 4, 1, 20, 30, 40, 10};
    EXPECT_EQ(0, std::memcmp(texels, expected, 8));
}

namespace
{
// The rules written out plainly: two cleared scratch images, the first a
// copy of the image; each pass reads one and writes the other, leaving
// texels it cannot fill as they were; then the halvings in place.
std::vector<uint8_t> ReferencePostProcess(const std::vector<uint8_t>& image, int width, int height, int steps,
                                          int passes, const ChartMap* charts)
{
    std::vector<uint8_t> a = image, b(image.size(), 0);
    std::vector<uint8_t>* current = &a;
    std::vector<uint8_t>* other = &b;
    // Without a map every texel gets id 0 and nothing is restricted. Any size other than the
    // image's is read as half-size, so the caller passes only full maps and half maps of even
    // images.
    auto chartAt = [&](int x, int y)
    {
        if (charts == nullptr)
            return 0;
        if (charts->width == width && charts->height == height)
            return charts->values[y * width + x];
        return charts->values[(y / 2) * charts->width + x / 2];
    };
    for (int pass = 0; pass < passes; ++pass)
    {
        const std::vector<uint8_t>& in = *current;
        std::vector<uint8_t>& out = *other;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t at = (size_t(y) * width + x) * 4;
                if (in[at + 3] != 0)
                {
                    std::memcpy(&out[at], &in[at], 4);
                    continue;
                }
                // Eight neighbours at 255 * 255 each add up to 520200, which fits in 32 bits. The
                // centre texel is part of the loop but drops out, being empty.
                uint32_t sum[3] = {0, 0, 0}, weight = 0, count = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                    {
                        const size_t n = (size_t(ny) * width + nx) * 4;
                        if (in[n + 3] == 0 || chartAt(nx, ny) != chartAt(x, y))
                            continue;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += uint32_t(in[n + c]) * in[n + 3];
                        weight += in[n + 3];
                        ++count;
                    }
                // The texel keeps what the target buffer held. After one pass that is the zero of
                // the cleared buffer; a second pass writes into the copy of the image, where the
                // texel's own stray colour bytes still stand.
                if (count == 0)
                    continue;
                // Counted neighbours have a coverage of at least 1, so weight is never 0 here, and
                // the new alpha is at least 1 too: a filled texel serves as a source in the next
                // pass.
                for (int c = 0; c < 3; ++c)
                    out[at + c] = uint8_t(sum[c] / weight);
                out[at + 3] = uint8_t(weight / count);
            }
        // Swapping after the last pass as well leaves current at the newest image, or at the
        // untouched copy when passes is 0.
        std::swap(current, other);
    }
    int w = width, h = height;
    for (int step = 0; step < steps; ++step)
    {
        std::vector<uint8_t>& t = *current;
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Halving in place works because a block is written at or before the position
                    // it is read from, and later blocks lie further on. The sum is an int of up to
                    // 1020, so it does not wrap at 8 bits before the shift.
                    const size_t r0 = (size_t(2 * y) * w + 2 * x) * 4 + c, r1 = r0 + size_t(w) * 4;
                    t[(size_t(y) * (w / 2) + x) * 4 + c] = uint8_t((t[r0] + t[r0 + 4] + t[r1] + t[r1 + 4]) >> 2);
                }
        w /= 2;
        h /= 2;
    }
    current->resize(size_t(w) * size_t(h) * 4);
    return *current;
}
}  // namespace

const GIInputImageCode kCodes[] = {GIInputImageCode::kScalar, GIInputImageCode::kSSE2, GIInputImageCode::kAVX2};

// Every count of passes and halvings, with and without charts, on images
// of scattered coverage (empty texels keep stray colour bytes, which later
// passes must leave alone), against the rules written out plainly, on each instruction set the build and the CPU offer.
// The sizes reach the blocks of four and eight texels with their edges and remainders; coverage is either any value or
// only 0 and 255 in strips and islands, as rendered charts leave it, or that with a few partly covered texels, so that
// evenly and unevenly covered neighbourhoods meet in one image.
TEST(GIInputImage, PassesAndHalvingsMatchTheRulesOnAScatteredImage)
{
    struct Case
    {
        int width, height;
        bool chartLike;
        bool someParts;
    };
    for (const Case& size : {Case{12, 10, false, false}, Case{37, 23, false, false}, Case{66, 34, false, false},
                             Case{64, 40, true, false}, Case{29, 18, true, false}, Case{48, 30, true, true}})
    {
        const int width = size.width, height = size.height;
        std::vector<uint8_t> image(size_t(width) * height * 4);
        uint32_t seed = 12345;
        for (size_t i = 0; i < image.size(); ++i)
        {
            seed = seed * 1103515245u + 12345u;
            image[i] = uint8_t(seed >> 16);
            const int x = int(i / 4) % width, y = int(i / 4) / width;
            if (i % 4 != 3)
                continue;
            // Empty strips at x % 9 of 7 and 8 and y % 7 of 5 and 6 leave islands of 7 x 5 texels,
            // with a scattered hole in about one texel of 23. The partly covered values run from 1
            // to 254, so they are never empty or full.
            if (size.chartLike)
                image[i] = (x % 9 >= 7 || y % 7 >= 5 || (seed >> 8) % 23 == 0) ? 0
                           : size.someParts && (seed >> 8) % 17 == 0           ? uint8_t(1 + (seed >> 20) % 254)
                                                                               : 255;
            else if ((seed >> 8) % 3 != 0)
                image[i] = 0;
        }
        ScopedChartMap full(width, height, {});
        ScopedChartMap half(width / 2, height / 2, {});
        // Each chart block is 5 x 4 texels, and blocks on one diagonal share an id: (5, 3) and (4,
        // 4) both get 1, so colour may cross at that corner.
        for (int i = 0; i < width * height; ++i)
            full.map->values[i] = (i % width) / 5 + (i / width) / 4;
        for (int i = 0; i < (width / 2) * (height / 2); ++i)
            half.map->values[i] = (i % (width / 2)) / 2;
        for (const ChartMap* charts : {static_cast<const ChartMap*>(nullptr), static_cast<const ChartMap*>(full.map),
                                       static_cast<const ChartMap*>(half.map)})
        {
            // A half-size map of an odd image restricts nothing; the plain rules read it as half-size.
            if (charts == half.map && (width % 2 != 0 || height % 2 != 0))
                continue;
            for (int passes = 0; passes <= 3; ++passes)
                for (int steps = 0; steps <= 2; ++steps)
                {
                    const std::vector<uint8_t> expected =
                        ReferencePostProcess(image, width, height, steps, passes, charts);
                    for (GIInputImageCode code : kCodes)
                    {
                        if (!UseGIInputImageCode(code))
                            continue;
                        // The buffer starts filled with 0xCC, so a byte of the result left
                        // unwritten shows up unless 0xCC is expected there, and one whole texel
                        // written too far reaches the last byte.
                        std::vector<uint8_t> got(expected.size() + 4, 0xCC);
                        PostProcessGIInputImage(image.data(), width, height, steps, passes, got.data(), charts);
                        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + long(expected.size())), expected)
                            << width << " x " << height << " passes " << passes << " steps " << steps << " charts "
                            << (charts == nullptr ? 0 : charts->width) << " code " << int(code);
                        EXPECT_EQ(got.back(), 0xCC) << "nothing written past the result";
                    }
                    UseGIInputImageCode(BestGIInputImageCode());
                }
        }
    }
}
