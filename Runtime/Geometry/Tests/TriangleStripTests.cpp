/*
 * Checks strips turned into triangle lists, through 16-bit and 32-bit output and through both the
 * writing and the appending calls, then meshes turned into strips and back. The first test
 * compares indices in exact order. The second compares sets of triangles through Canonical,
 * because a strip may visit triangles in another order and begin them at another corner.
 * CountTrianglesInStrip runs before each writing call, since its result sizes the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "Runtime/Geometry/TriangleStrip.h"

namespace
{
typedef std::array<uint32_t, 3> Triangle;

// Triangles with the same winding compare equal whichever corner comes first.
std::vector<Triangle> Canonical(const uint32_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
    {
        Triangle t = {indices[i], indices[i + 1], indices[i + 2]};
        // Rotating keeps the cyclic order, which sorting the corners would lose: (2, 1, 3) becomes
        // (1, 3, 2), still distinct from (1, 2, 3).
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}
}  // namespace

TEST(GeometryTriangleStrip, StripsBecomeListsWithTheirWinding)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    };
    // Triangles at odd positions have their first two corners swapped to keep the winding: in 0,
    // 1, 2, 3 the second is (2, 1, 3). A repeated index makes degenerate triangles that are
    // dropped but still advance the position, so in the second case (2, 3, 4) sits at position 3
    // and comes out as (3, 2, 4).
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1}, {}},
        {{}, {}},
        {{5, 5, 5, 5}, {}},
    };
    for (const Case& c : cases)
    {
        size_t count = CountTrianglesInStrip(c.strip.data(), c.strip.size());
        EXPECT_EQ(count * 3, c.triangles.size());
        std::vector<uint16_t> list16(count * 3);
        StripToTriangles(c.strip.data(), c.strip.size(), list16.data());
        std::vector<uint32_t> list32(count * 3);
        StripToTriangles32(c.strip.data(), c.strip.size(), list32.data());
        EXPECT_EQ(list32, c.triangles);
        EXPECT_EQ(std::vector<uint32_t>(list16.begin(), list16.end()), c.triangles);

        dynamic_array<uint16_t> appended(kMemTempAlloc);
        // The value already in the array shows that appending writes behind existing content.
        appended.push_back(99);
        AppendStripAsTriangles(c.strip.data(), c.strip.size(), appended);
        ASSERT_EQ(appended.size(), 1 + c.triangles.size());
        EXPECT_TRUE(std::equal(c.triangles.begin(), c.triangles.end(), appended.begin() + 1));
        dynamic_array<uint32_t> appended32(kMemTempAlloc);
        AppendStripAsTriangles32(c.strip.data(), c.strip.size(), appended32);
        EXPECT_TRUE(std::equal(c.triangles.begin(), c.triangles.end(), appended32.begin()));
    }
}

TEST(GeometryTriangleStrip, StripifyRoundTripsMeshes)
{
    std::vector<std::vector<uint32_t>> meshes = {
        {0, 1, 2},
        {0, 1, 2, 2, 1, 3},
        // A quad grid with both windings.
        {0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 6, 5, 4, 5, 8, 5, 9, 8},
        // Disconnected triangles and a shared corner.
        {10, 11, 12, 20, 21, 22, 12, 11, 30},
    };
    for (const std::vector<uint32_t>& mesh : meshes)
    {
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        ASSERT_TRUE(Stripify(mesh.data(), mesh.size(), strip));
        EXPECT_EQ(strip.capacity(), strip.size());
        // Narrowing loses nothing here, as no index in these meshes exceeds 30.
        std::vector<uint16_t> strip16(strip.begin(), strip.end());
        std::vector<uint32_t> back(3 * CountTrianglesInStrip(strip16.data(), strip16.size()));
        StripToTriangles32(strip16.data(), strip16.size(), back.data());
        EXPECT_EQ(Canonical(back.data(), back.size()), Canonical(mesh.data(), mesh.size()));
    }

    dynamic_array<uint32_t> output(kMemTempAlloc);
    // The leftover value shows that a failed call empties the output.
    output.push_back(1);
    EXPECT_FALSE(Stripify(nullptr, 0, output));
    EXPECT_TRUE(output.empty());
}
