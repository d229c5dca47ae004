/*
 * Checks WeldVertices, which merges vertices at equal positions in place, rewrites the 16-bit
 * indices to match and reports each old vertex's new number through a remap array. Small tables
 * give the expected arrays row by row, and a large grid looks for wrong or missed merges among
 * many vertices. The last test covers input that is refused with a console message and must leave
 * all three arrays as they were. The helpers convert between std::vector, in which the
 * expectations are written, and the dynamic_array the call works on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
dynamic_array<Vector3f> Vertices(const std::vector<Vector3f>& values)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    vertices.assign(values.data(), values.data() + values.size());
    return vertices;
}

dynamic_array<uint16_t> Indices(const std::vector<uint16_t>& values)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.assign(values.data(), values.data() + values.size());
    return indices;
}

// Copies back to a std::vector so that EXPECT_EQ can compare a whole array with its expected
// value.
template <class T>
std::vector<T> Values(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}
}  // namespace

TEST(GeometryVertexWelding, MergesEqualPositionsInFirstOccurrenceOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f a(1, 2, 3), b(4, 5, 6), c(-1, 0, 7), n(nan, 0, 0);
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<uint16_t> indices;
        // The expected return value: false when nothing merged, which includes the empty mesh. The
        // remap is still filled in then, as the identity.
        bool merged;
        std::vector<Vector3f> weldedVertices;
        std::vector<uint16_t> weldedIndices;
        // One entry per input vertex, holding its index after the weld. In "later duplicates
        // compact", vertex 5 is c, the third distinct position, so remap[5] is 2 and the leading
        // index 5 becomes 2.
        std::vector<uint16_t> remap;
    };
    const Case cases[] = {
        {"empty", {}, {}, false, {}, {}, {}},
        {"distinct", {a, b, c}, {2, 1, 0}, false, {a, b, c}, {2, 1, 0}, {0, 1, 2}},
        {"first and last equal", {a, b, a}, {0, 1, 2}, true, {a, b}, {0, 1, 0}, {0, 1, 0}},
        {"three copies", {c, c, c}, {0, 1, 2, 2, 1, 0}, true, {c}, {0, 0, 0, 0, 0, 0}, {0, 0, 0}},
        {"later duplicates compact",
         {a, b, b, c, a, c},
         {5, 4, 3, 2, 1, 0},
         true,
         {a, b, c},
         {2, 0, 2, 1, 1, 0},
         {0, 1, 1, 2, 0, 2}},
        // Zero and negative zero compare equal, so they merge.
        {"signed zeros",
         {Vector3f(0, 0, 0), Vector3f(-0.0f, 0, -0.0f)},
         {1, 0},
         true,
         {Vector3f(0, 0, 0)},
         {0, 0},
         {0, 0}},
        {"NaN never merges", {n, n, a}, {0, 1, 2}, false, {n, n, a}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        dynamic_array<Vector3f> vertices = Vertices(test.vertices);
        dynamic_array<uint16_t> indices = Indices(test.indices);
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        // A stale entry: no expected remap contains 77, so the call has to replace the old
        // contents even when it returns false.
        remap.push_back(77);
        EXPECT_EQ(WeldVertices(vertices, indices, remap), test.merged);
        // Must stop the case on a mismatch, because the loop below indexes the expected vertices
        // by the actual size.
        ASSERT_EQ(vertices.size(), test.weldedVertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            // NaN positions compare by their bits.
            EXPECT_EQ(std::memcmp(&vertices[i], &test.weldedVertices[i], sizeof(Vector3f)), 0) << i;
        }
        EXPECT_EQ(Values(indices), test.weldedIndices);
        EXPECT_EQ(Values(remap), test.remap);
    }
}

TEST(GeometryVertexWelding, ManyVerticesShareBucketsWithoutFalseMerges)
{
    // A grid with every vertex twice: the second copy merges into the first.
    const int side = 100;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    // The second copy starts at 10000, so vertex 10000 + k repeats vertex k: vertex 10205 lies at
    // (5, 2) like vertex 205, and both must end up as 205.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < side * side; ++i)
            vertices.push_back(Vector3f((float)(i % side), (float)(i / side), 0.5f));
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (int i = 0; i < 2 * side * side; ++i)
        indices.push_back((uint16_t)i);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    ASSERT_TRUE(WeldVertices(vertices, indices, remap));
    // A false merge would leave fewer than 10000 vertices, a missed one more.
    ASSERT_EQ(vertices.size(), (size_t)(side * side));
    for (int i = 0; i < 2 * side * side; ++i)
    {
        ASSERT_EQ(indices[i], i % (side * side));
        ASSERT_EQ(remap[i], i % (side * side));
    }
}

TEST(GeometryVertexWelding, UnrepresentableWeldsAreRefusedUntouched)
{
    struct Case
    {
        const char* name;
        size_t vertexCount;
        std::vector<uint16_t> indices;
        // Text that must occur somewhere in the captured console output; positions in it count
        // from zero.
        const char* message;
    };
    const Case cases[] = {
        {"index equal to the count", 3, {0, 1, 3}, "index 3 at position 2 is not below the vertex count 3"},
        {"index on an empty array", 0, {0}, "index 0 at position 0 is not below the vertex count 0"},
        {"too many vertices", 65537, {}, "Cannot weld 65537 vertices: at most 65536 fit 16-bit indices"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // All positions equal, so a weld that went ahead would change everything.
        dynamic_array<Vector3f> vertices(test.vertexCount, Vector3f(1, 1, 1), kMemTempAlloc);
        dynamic_array<uint16_t> indices = Indices(test.indices);
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        // Unlike after a successful call, this entry must still be there after a refusal.
        remap.push_back(9);
        ConsoleCapture console;
        EXPECT_FALSE(WeldVertices(vertices, indices, remap));
        EXPECT_NE(console.Text().find(test.message), std::string::npos) << console.Text();
        EXPECT_EQ(vertices.size(), test.vertexCount);
        EXPECT_EQ(Values(indices), test.indices);
        EXPECT_EQ(Values(remap), std::vector<uint16_t>{9});
    }

    // The largest count a 16-bit remap holds still welds.
    dynamic_array<Vector3f> vertices(65536, Vector3f(2, 2, 2), kMemTempAlloc);
    // The last of 65536 vertices has the highest number a 16-bit index can hold; with all
    // positions equal it must become 0.
    dynamic_array<uint16_t> indices = Indices({65535});
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    EXPECT_TRUE(WeldVertices(vertices, indices, remap));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices[0], 0);
}
