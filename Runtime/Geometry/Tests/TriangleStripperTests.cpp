#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Geometry/ChunkedIntList.h"
#include "Runtime/Geometry/RadixSorter.h"
#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/Geometry/TriangleStripper.h"

namespace
{
typedef std::array<uint32_t, 3> Triangle;

// A triangle with its winding, whichever corner comes first.
Triangle Rotated(uint32_t a, uint32_t b, uint32_t c)
{
    Triangle t = {a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// The triangles of a list that are not degenerate, sorted.
std::vector<Triangle> ListTriangles(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
    {
        uint32_t a = list[i], b = list[i + 1], c = list[i + 2];
        if (a != b && a != c && b != c)
            triangles.push_back(Rotated(a, b, c));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// The triangles a strip draws, odd positions turned back to their winding.
std::vector<Triangle> StripTriangles(const uint32_t* strip, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; ++i)
    {
        uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        triangles.push_back((i & 1) ? Rotated(b, a, c) : Rotated(a, b, c));
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<uint32_t> Strip(const std::vector<uint32_t>& list)
{
    TriangleStripper stripper;
    EXPECT_TRUE(stripper.Init((uint32_t)(list.size() / 3), nullptr, list.data()));
    TriangleStripper::Result result = {};
    EXPECT_TRUE(stripper.Compute(result));
    EXPECT_EQ(result.stripCount, 1u);
    return std::vector<uint32_t>(result.indices, result.indices + result.stripLengths[0]);
}

// Quads of a width x height grid of vertices, split along one diagonal or
// along alternating ones, so that both kinds of shared edge occur.
std::vector<uint32_t> Grid(uint32_t width, uint32_t height, bool alternate = true)
{
    std::vector<uint32_t> list;
    for (uint32_t y = 0; y + 1 < height; ++y)
    {
        for (uint32_t x = 0; x + 1 < width; ++x)
        {
            uint32_t a = y * width + x, b = a + 1, c = a + width, d = c + 1;
            if (alternate && ((x + y) & 1))
                list.insert(list.end(), {a, b, c, b, d, c});
            else
                list.insert(list.end(), {a, b, d, a, d, c});
        }
    }
    return list;
}

// A grid with holes and every triangle's corners rotated at random, so that
// strips start on every kind of edge.
std::vector<uint32_t> ShuffledGrid(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> grid = Grid(9, 7);
    std::vector<uint32_t> list;
    for (size_t i = 0; i < grid.size(); i += 3)
    {
        if (random() % 5 == 0)
            continue;
        uint32_t turn = random() % 3;
        for (uint32_t k = 0; k < 3; ++k)
            list.push_back(grid[i + (k + turn) % 3]);
    }
    return list;
}
}  // namespace

TEST(GeometryTriangleStripper, SmallListsGiveTheseStrips)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
        std::vector<uint32_t> strip;
    };
    const Case cases[] = {
        {"one triangle, rotated to keep its winding", {0, 1, 2}, {2, 0, 1}},
        {"a shared edge; the first start wins the tie", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {"two strips joined on an even position", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"the lone triangle starts before the pair", {0, 1, 2, 2, 1, 3, 4, 5, 6}, {6, 4, 5, 5, 3, 3, 3, 2, 1, 0}},
        {"a chain of three from its end", {2, 1, 3, 0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Strip(c.list), c.strip);
    }
}

TEST(GeometryTriangleStripper, MeshesKeepEveryTriangleAndItsWinding)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
    };
    std::vector<Case> cases = {
        {"grid", Grid(6, 5, false)},
        {"grid of alternating diagonals", Grid(6, 5)},
        {"fan", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 1}},
        // Strips that start on their face's second edge come out reversed and
        // shifted; after a lone triangle such a strip gives up its repeat.
        {"chain of four starting on a second edge", {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}},
        {"chain of five starting on a second edge", {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5, 5, 4, 6}},
        {"lone triangle, then a chain", {7, 8, 9, 0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5}},
        {"a shared edge both triangles run the same way", {0, 1, 2, 1, 2, 3, 3, 2, 4}},
        {"degenerate triangles in between", {0, 1, 2, 2, 2, 5, 2, 1, 3, 7, 7, 8, 3, 1, 9}},
        {"large 32-bit indices", {4000000000u, 4000000001u, 7, 7, 4000000001u, 4294967295u}},
    };
    for (uint32_t seed = 1; seed <= 20; ++seed)
        cases.push_back({"grid with holes, corners rotated", ShuffledGrid(seed)});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> strip = Strip(c.list);
        EXPECT_EQ(StripTriangles(strip.data(), strip.size()), ListTriangles(c.list));
    }
}

TEST(GeometryTriangleStripper, GridsMakeLongStripsAndSixteenBitListsWin)
{
    // A 40 x 40 grid of quads: rows become strips, so the joined strip is far
    // shorter than three indices per triangle.
    std::vector<uint32_t> grid = Grid(41, 41, false);
    std::vector<uint32_t> strip = Strip(grid);
    EXPECT_EQ(StripTriangles(strip.data(), strip.size()), ListTriangles(grid));
    EXPECT_LT(strip.size(), grid.size() / 3 * 5 / 4);

    // Given both lists, the stripper reads the 16-bit one.
    std::vector<uint16_t> grid16(grid.begin(), grid.end());
    std::vector<uint32_t> other(grid.size(), 0);
    TriangleStripper stripper;
    ASSERT_TRUE(stripper.Init((uint32_t)(grid.size() / 3), grid16.data(), other.data()));
    TriangleStripper::Result result = {};
    ASSERT_TRUE(stripper.Compute(result));
    EXPECT_EQ(std::vector<uint32_t>(result.indices, result.indices + result.stripLengths[0]), strip);
}

TEST(GeometryTriangleStripper, AnEdgeOfThreeTrianglesIsRefused)
{
    const std::vector<uint32_t> lists[] = {
        {0, 1, 2, 1, 0, 3, 0, 1, 4},
        {0, 1, 2, 1, 0, 3, 5, 6, 7, 4, 1, 0},
        {3, 3, 3},
    };
    for (const std::vector<uint32_t>& list : lists)
    {
        TriangleStripper stripper;
        EXPECT_FALSE(stripper.Init((uint32_t)(list.size() / 3), nullptr, list.data()));
        TriangleStripper::Result result = {};
        EXPECT_FALSE(stripper.Compute(result));

        dynamic_array<uint32_t> output(kMemTempAlloc);
        output.push_back(9);
        EXPECT_FALSE(Stripify(list.data(), list.size(), output));
        EXPECT_TRUE(output.empty());
    }

    // A stripper that never had a list, or was given none, makes nothing.
    TriangleStripper stripper;
    TriangleStripper::Result result = {};
    EXPECT_FALSE(stripper.Compute(result));
    EXPECT_FALSE(stripper.Init(1, nullptr, nullptr));
    EXPECT_FALSE(stripper.Compute(result));
    dynamic_array<uint32_t> output(kMemTempAlloc);
    const uint32_t pair[] = {0, 1};
    EXPECT_FALSE(Stripify(pair, 2, output));
}

TEST(GeometryTriangleStripper, AdjacencyLinksFacesAcrossTheirEdges)
{
    // Face 0 (0, 1, 2) meets face 1 (2, 1, 3) across 1-2: its edge 2, the
    // other's edge 0.
    const uint32_t list[] = {0, 1, 2, 2, 1, 3};
    TriangleAdjacency adjacency;
    ASSERT_TRUE(adjacency.Init(nullptr, list, 2));
    ASSERT_EQ(adjacency.GetFaceCount(), 2u);
    EXPECT_EQ(adjacency.GetLinks(0)[2], 1u);
    EXPECT_EQ(adjacency.GetLinks(1)[0], 0u | 2u << 30);
    EXPECT_EQ(adjacency.GetLinks(0)[0], TriangleAdjacency::kNoLink);
    EXPECT_EQ(adjacency.GetLinks(1)[1], TriangleAdjacency::kNoLink);

    EXPECT_EQ(adjacency.FindEdge(0, 1, 0), 0);
    EXPECT_EQ(adjacency.FindEdge(0, 2, 0), 1);
    EXPECT_EQ(adjacency.FindEdge(0, 2, 1), 2);
    EXPECT_EQ(adjacency.FindEdge(0, 1, 3), TriangleAdjacency::kNoEdge);
    EXPECT_EQ(adjacency.FindDirectedEdge(0, 0, 1, false), 0);
    EXPECT_EQ(adjacency.FindDirectedEdge(0, 2, 0, false), 1);
    EXPECT_EQ(adjacency.FindDirectedEdge(0, 1, 2, false), 2);
    EXPECT_EQ(adjacency.FindDirectedEdge(0, 1, 0, false), TriangleAdjacency::kNoEdge);
    EXPECT_EQ(adjacency.FindDirectedEdge(0, 1, 0, true), 0);
    EXPECT_EQ(adjacency.OppositeVertex(1, 1, 2), 3u);
    EXPECT_EQ(adjacency.OppositeVertex(1, 3, 2), 1u);
    EXPECT_EQ(adjacency.OppositeVertex(1, 0, 2), TriangleAdjacency::kNoVertex);
}

namespace
{
// Links found by looking every edge up in a map: the adjacency must give the
// same whatever way it groups the edges.
bool ReferenceLinks(const std::vector<uint32_t>& list, std::vector<uint32_t>& links)
{
    static const uint8_t kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
    for (uint32_t record = 0; record < list.size(); ++record)
    {
        uint32_t a = list[record / 3 * 3 + kEnds[record % 3][0]];
        uint32_t b = list[record / 3 * 3 + kEnds[record % 3][1]];
        edges[{std::min(a, b), std::max(a, b)}].push_back(record);
    }
    links.assign(list.size(), TriangleAdjacency::kNoLink);
    for (const auto& edge : edges)
    {
        const std::vector<uint32_t>& records = edge.second;
        if (records.size() > 2)
            return false;
        if (records.size() == 2)
        {
            // A face naming one edge twice links to itself through the edge
            // the lookup finds first.
            uint32_t faceA = records[0] / 3, faceB = records[1] / 3;
            auto findEdge = [&](uint32_t face)
            {
                for (uint32_t e = 0; e < 3; ++e)
                {
                    uint32_t a = list[face * 3 + kEnds[e][0]], b = list[face * 3 + kEnds[e][1]];
                    if (std::min(a, b) == edge.first.first && std::max(a, b) == edge.first.second)
                        return e;
                }
                return 3u;
            };
            uint32_t edgeA = findEdge(faceA), edgeB = findEdge(faceB);
            links[faceA * 3 + edgeA] = faceB | edgeB << 30;
            links[faceB * 3 + edgeB] = faceA | edgeA << 30;
        }
    }
    return true;
}

// A mesh of count triangles over few vertices, so that many edges are shared
// and some by three faces; spread turns vertex v into v * spread.
std::vector<uint32_t> RandomSoup(uint32_t seed, uint32_t count, uint32_t vertices, uint32_t spread)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < count * 3; ++i)
        list.push_back(uint32_t(random() % vertices) * spread);
    return list;
}

// A fan around vertex 0 with the rim closed: one vertex on every edge.
std::vector<uint32_t> Fan(uint32_t count, uint32_t centre)
{
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < count; ++i)
        list.insert(list.end(), {centre, i + 1, (i + 1) % count + 1});
    return list;
}

// Degenerate faces between the grid's: ones naming an edge twice, and pairs
// of them meeting along an edge of one repeated vertex.
std::vector<uint32_t> DegenerateMesh()
{
    std::vector<uint32_t> grid = Grid(24, 12);
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < grid.size() / 3; ++i)
    {
        list.insert(list.end(), grid.begin() + i * 3, grid.begin() + i * 3 + 3);
        uint32_t k = 1000 + i * 8;
        if (i % 7 == 0)
            list.insert(list.end(), {k, k, k + 1, k + 2, k, k});
        if (i % 11 == 3)
            list.insert(list.end(), {k + 3, k + 4, k + 3});
        if (i % 13 == 5)
            list.insert(list.end(), {k + 5, grid[i * 3], grid[i * 3]});
    }
    return list;
}

uint64_t Fnv(const uint32_t* values, size_t count)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i)
    {
        hash ^= values[i];
        hash *= 1099511628211ull;
    }
    return hash;
}
}  // namespace

TEST(GeometryTriangleStripper, AdjacencyMatchesAnEdgeLookup)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
    };
    std::vector<Case> cases = {
        {"grid", Grid(30, 20)},
        {"fan of 300 around a low vertex", Fan(300, 0)},
        {"fan of 300 around a high vertex", Fan(300, 100000)},
        {"fan around a 32-bit vertex", Fan(100, 4000000000u)},
        {"degenerate faces", {0, 1, 0, 1, 2, 2, 3, 3, 3, 0, 1, 4, 5, 5, 6}},
        {"spread vertices", RandomSoup(7, 60, 40, 65536)},
    };
    for (uint32_t seed = 1; seed <= 40; ++seed)
        cases.push_back({"random soup", RandomSoup(seed, 2 + seed, 6 + seed, seed % 4 == 0 ? 0x1000001 : 1)});
    for (uint32_t seed = 1; seed <= 5; ++seed)
        cases.push_back({"grid with holes, corners rotated", ShuffledGrid(seed)});

    // One adjacency built again case after case must forget everything of
    // the case before: larger or smaller, refused or not.
    TriangleAdjacency reused;
    int built = 0, refused = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> expected;
        bool valid = ReferenceLinks(c.list, expected);
        TriangleAdjacency fresh;
        for (TriangleAdjacency* adjacency : {&fresh, &reused})
        {
            ASSERT_EQ(adjacency->Init(nullptr, c.list.data(), (uint32_t)(c.list.size() / 3)), valid);
            if (!valid)
            {
                EXPECT_EQ(adjacency->GetFaceCount(), 0u);
                continue;
            }
            std::vector<uint32_t> links;
            for (uint32_t face = 0; face < adjacency->GetFaceCount(); ++face)
                links.insert(links.end(), adjacency->GetLinks(face), adjacency->GetLinks(face) + 3);
            EXPECT_EQ(links, expected);
        }
        (valid ? built : refused)++;
    }
    // The table holds both kinds.
    EXPECT_GT(built, 10);
    EXPECT_GT(refused, 5);
}

TEST(GeometryTriangleStripper, LargeMeshesGiveTheStripsTheyAlwaysGave)
{
    // Strips of meshes too large to list, pinned by a hash of their indices:
    // any change to the adjacency or to the start order shows here.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
        size_t length;
        uint64_t hash;
    };
    std::vector<uint32_t> holes;
    for (uint32_t seed = 1; seed <= 30; ++seed)
    {
        std::vector<uint32_t> part = ShuffledGrid(seed);
        for (uint32_t& index : part)
            index += seed * 100;
        holes.insert(holes.end(), part.begin(), part.end());
    }
    // Tens of thousands of short strips: the marks a stripper leaves on the
    // faces each start walks run out and are handed out again.
    std::vector<uint32_t> small = Grid(4, 3), manySmall;
    for (uint32_t copy = 0; copy < 10000; ++copy)
        for (uint32_t index : small)
            manySmall.push_back(index + copy * 12);
    std::vector<uint32_t> spread = Grid(60, 50);
    for (uint32_t& index : spread)
        index = index * 70001u + 3;
    const Case cases[] = {
        {"grid of alternating diagonals", Grid(120, 90), 32511, 1689269055928296275ull},
        {"grids with holes, corners rotated", holes, 5529, 2752061514340487219ull},
        {"grid with spread vertices", spread, 9071, 13617102938877593672ull},
        {"fan", Fan(500, 0), 1332, 13773157494801836716ull},
        {"grid with degenerate faces", DegenerateMesh(), 1717, 8926137349563482179ull},
        {"ten thousand small grids", manySmall, 300000, 11868776856505067505ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> strip = Strip(c.list);
        EXPECT_EQ(StripTriangles(strip.data(), strip.size()), ListTriangles(c.list));
        EXPECT_EQ(strip.size(), c.length);
        EXPECT_EQ(Fnv(strip.data(), strip.size()), c.hash);
    }

    // Strippers hand their memory on to the next one, also across threads:
    // each thread strips every mesh, a refused list in between, and gets the
    // same strips.
    auto stripAll = [&cases](std::vector<uint64_t>& hashes)
    {
        const uint32_t refusedList[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
        for (int round = 0; round < 2; ++round)
        {
            for (const Case& c : cases)
            {
                TriangleStripper refusing;
                if (refusing.Init(3, nullptr, refusedList))
                    hashes.push_back(0);
                std::vector<uint32_t> strip = Strip(c.list);
                hashes.push_back(Fnv(strip.data(), strip.size()));
            }
        }
    };
    std::vector<uint64_t> hashes[3];
    std::vector<std::thread> threads;
    for (std::vector<uint64_t>& each : hashes)
        threads.emplace_back(stripAll, std::ref(each));
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<uint64_t>& each : hashes)
    {
        ASSERT_EQ(each.size(), 2 * std::size(cases));
        for (size_t i = 0; i < each.size(); ++i)
            EXPECT_EQ(each[i], cases[i % std::size(cases)].hash);
    }
}

TEST(GeometryRadixSorter, RanksAreStableAndFollowThePreviousOrder)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> keys;
        bool isSigned;
        std::vector<uint32_t> ranks;
    };
    const Case cases[] = {
        {"unsigned, equal keys keep their order", {5, 1, 4, 1, 0x80000000u, 3}, false, {1, 3, 5, 2, 0, 4}},
        {"signed, negatives first", {5, 0xFFFFFFFFu, 3, 0x80000000u, 0}, true, {3, 1, 4, 2, 0}},
        {"only the top byte differs", {0x03000000u, 0x01000000u, 0x02000000u}, false, {1, 2, 0}},
        {"only a middle byte differs", {0x00020000u, 0x00010000u, 0x00020000u, 0x00000000u}, false, {3, 1, 0, 2}},
        {"already in order", {1, 2, 2, 7}, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RadixSorter sorter(kMemTempAlloc);
        const uint32_t* ranks = sorter.Sort(c.keys.data(), (uint32_t)c.keys.size(), c.isSigned);
        EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + c.keys.size()), c.ranks);
    }

    // Sorting by the third key, then the second, then the first orders by the
    // first, then the second, then the third.
    const uint32_t first[] = {2, 1, 2, 1, 2, 1};
    const uint32_t second[] = {0, 1, 0, 0, 1, 1};
    const uint32_t third[] = {9, 8, 7, 6, 5, 4};
    RadixSorter sorter(kMemTempAlloc);
    sorter.Sort(third, 6, false);
    sorter.Sort(second, 6, false);
    const uint32_t* ranks = sorter.Sort(first, 6, false);
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{3, 5, 1, 2, 0, 4}));

    // Keys already in order under the previous ranks change nothing; another
    // count starts again from the identity.
    const uint32_t same[] = {0, 0, 0, 0, 0, 0};
    ranks = sorter.Sort(same, 6, false);
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 6), (std::vector<uint32_t>{3, 5, 1, 2, 0, 4}));
    ranks = sorter.Sort(same, 4, false);
    EXPECT_EQ(std::vector<uint32_t>(ranks, ranks + 4), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(GeometryChunkedIntList, KeepsValuesAcrossBlocksAndCollapsesThem)
{
    ChunkedIntList list(kMemTempAlloc);
    EXPECT_EQ(list.Collapse(), nullptr);
    // 1,024 values fill the first block; the rest run over two more.
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 3000; ++i)
    {
        list.Add(i * 7);
        expected.push_back(i * 7);
    }
    std::vector<uint32_t> range(2500);
    for (uint32_t i = 0; i < range.size(); ++i)
        range[i] = 100000 + i;
    list.Add(range.data(), range.size());
    expected.insert(expected.end(), range.begin(), range.end());

    ASSERT_EQ(list.GetCount(), expected.size());
    const uint32_t* collapsed = list.Collapse();
    EXPECT_EQ(std::vector<uint32_t>(collapsed, collapsed + expected.size()), expected);

    list.Add(1);
    expected.push_back(1);
    collapsed = list.Collapse();
    EXPECT_EQ(std::vector<uint32_t>(collapsed, collapsed + expected.size()), expected);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    list.Add(5);
    EXPECT_EQ(*list.Collapse(), 5u);
}
