#include <gtest/gtest.h>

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
