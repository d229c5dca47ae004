#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"

namespace
{
struct Point
{
    double x, z;
};

Point At(uint32_t index)
{
    return {double(index / 17), double(index % 17)};
}

// Twice the signed area in the (x, z) plane; the interior quads' triangles
// (a, a + 1, a + 18) are negative.
double Cross(uint32_t a, uint32_t b, uint32_t c)
{
    const Point p = At(a), q = At(b), r = At(c);
    return (q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x);
}

bool Inside(const Point& s, uint32_t a, uint32_t b, uint32_t c)
{
    const Point p[3] = {At(a), At(b), At(c)};
    for (int i = 0; i < 3; ++i)
    {
        const Point& u = p[i];
        const Point& v = p[(i + 1) % 3];
        if ((v.x - u.x) * (s.z - u.z) - (v.z - u.z) * (s.x - u.x) > 0)
            return false;
    }
    return true;
}

std::vector<uint32_t> List(int mask)
{
    std::vector<uint32_t> list(TerrainIndexGenerator::kMaxTriangleListIndices);
    list.resize(TerrainIndexGenerator::BuildPatchTriangles(mask, list.data()));
    return list;
}

// A triangle with its winding, rotated to start at its smallest index.
std::array<uint32_t, 3> Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

int FullEdges(int mask)
{
    return __builtin_popcount(unsigned(mask & 15));
}

// The generator keeps its entries for the run; tests that swap the strip
// builder start from an empty table and leave one behind.
struct FreshTable
{
    explicit FreshTable(TerrainIndexGenerator::StripBuilder builder)
    {
        TerrainIndexGenerator::Cleanup();
        TerrainIndexGenerator::Initialize();
        previous = TerrainIndexGenerator::SetStripBuilder(builder);
    }
    ~FreshTable()
    {
        TerrainIndexGenerator::SetStripBuilder(previous);
        TerrainIndexGenerator::Cleanup();
        TerrainIndexGenerator::Initialize();
    }
    TerrainIndexGenerator::StripBuilder previous;
};

bool FailingStripBuilder(const uint32_t*, size_t, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    return false;
}
}  // namespace

// Each mask tiles the patch: a point inside each of the 512 half-quads lies
// in exactly one triangle, all triangles turn the same way, and their areas
// add up to the patch's 256 quads. Every edge runs along the grid or a
// diagonal, so the points (0.2, 0.7) and (0.7, 0.2) into a quad never lie
// on one.
TEST(TerrainIndexGenerator, EveryMaskCoversThePatchOnceWithOneWinding)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        const std::vector<uint32_t> list = List(mask);
        ASSERT_EQ(list.size(), size_t(1440 + 24 * FullEdges(mask)));
        double area = 0;
        for (size_t t = 0; t < list.size(); t += 3)
        {
            const double cross = Cross(list[t], list[t + 1], list[t + 2]);
            ASSERT_LT(cross, 0) << "triangle " << t / 3;
            area -= cross * 0.5;
        }
        EXPECT_DOUBLE_EQ(area, 256.0);
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (const Point& centre : {Point{x + 0.2, z + 0.7}, Point{x + 0.7, z + 0.2}})
                {
                    int covering = 0;
                    for (size_t t = 0; t < list.size(); t += 3)
                        covering += Inside(centre, list[t], list[t + 1], list[t + 2]);
                    ASSERT_EQ(covering, 1) << "half-quad at " << x << ", " << z;
                }
    }
}

// Mask 0: six steps of three triangles on each of four edges, then four
// corners of four triangles around their centres, then the inner 14 x 14
// quads row by row from (1, 1).
TEST(TerrainIndexGenerator, MaskZeroListsEdgesThenCornersThenQuads)
{
    const std::vector<uint32_t> list = List(0);
    ASSERT_EQ(list.size(), 216u + 48u + 1176u);
    const uint32_t centres[4] = {1 * 17 + 15, 15 * 17 + 15, 1 * 17 + 1, 15 * 17 + 1};
    for (size_t t = 0; t < 216; t += 3)
    {
        const bool onEdge = std::any_of(&list[t], &list[t + 3],
                                        [](uint32_t v)
                                        {
                                            const Point p = At(v);
                                            return p.x == 0 || p.x == 16 || p.z == 0 || p.z == 16;
                                        });
        EXPECT_TRUE(onEdge) << t;
    }
    for (int corner = 0; corner < 4; ++corner)
        for (size_t t = 216 + size_t(corner) * 12; t < 216 + size_t(corner + 1) * 12; t += 3)
            EXPECT_TRUE(std::count(&list[t], &list[t + 3], centres[corner]) == 1) << corner;
    size_t at = 264;
    for (uint32_t z = 1; z <= 14; ++z)
        for (uint32_t x = 1; x <= 14; ++x)
        {
            const uint32_t a = 17 * x + z;
            const uint32_t expected[6] = {a, a + 1, a + 18, a, a + 18, a + 17};
            ASSERT_TRUE(std::equal(expected, expected + 6, &list[at])) << x << ", " << z;
            at += 6;
        }
}

TEST(TerrainIndexGenerator, StitchedEdgeSkipsItsOddVertices)
{
    const std::vector<uint32_t> list = List(14);
    for (uint32_t z = 1; z < 16; z += 2)
        EXPECT_EQ(std::count(list.begin(), list.end(), z), 0) << "(0, " << z << ")";
    EXPECT_GT(std::count(list.begin(), list.end(), 2u), 0);
}

// The strip a mask keeps draws exactly the triangles of its list, each with
// its winding; masks share their entry by the low four bits and a second
// request hands back the same array.
TEST(TerrainIndexGenerator, EntriesAreSingleStripsOfTheListAndBuiltOnce)
{
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        uint32_t count = 0;
        bool isStrip = false;
        const uint16_t* indices = TerrainIndexGenerator::GetPatchIndices(mask, count, isStrip);
        ASSERT_NE(indices, nullptr);
        EXPECT_TRUE(isStrip);
        std::vector<uint16_t> triangles(3 * CountTrianglesInStrip(indices, count));
        StripToTriangles(indices, count, triangles.data());
        std::multiset<std::array<uint32_t, 3>> fromStrip, fromList;
        for (size_t t = 0; t < triangles.size(); t += 3)
            fromStrip.insert(Canonical(triangles[t], triangles[t + 1], triangles[t + 2]));
        const std::vector<uint32_t> list = List(mask);
        for (size_t t = 0; t < list.size(); t += 3)
            fromList.insert(Canonical(list[t], list[t + 1], list[t + 2]));
        EXPECT_EQ(fromStrip, fromList);

        uint32_t again = 0, high = 0;
        EXPECT_EQ(TerrainIndexGenerator::GetPatchIndices(mask, again, isStrip), indices);
        EXPECT_EQ(again, count);
        EXPECT_EQ(TerrainIndexGenerator::GetPatchIndices(mask | 0x10, high, isStrip), indices);
        EXPECT_EQ(high, count);
    }
}

// A mask the strip builder cannot turn into one strip keeps its triangle
// list instead of nothing.
TEST(TerrainIndexGenerator, FailedStripKeepsTheTriangleList)
{
    FreshTable table(&FailingStripBuilder);
    uint32_t count = 0;
    bool isStrip = true;
    const uint16_t* indices = TerrainIndexGenerator::GetPatchIndices(0x1F, count, isStrip);
    EXPECT_FALSE(isStrip);
    ASSERT_EQ(count, 1536u);
    const std::vector<uint32_t> list = List(15);
    EXPECT_TRUE(std::equal(list.begin(), list.end(), indices));
}
