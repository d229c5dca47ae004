/*
 * Checks the geometry of carving without a scene or manager, from single steps up to whole tiles.
 * Small helpers build box shapes, cutting planes and synthetic tiles, and the Carve helper runs
 * the complete rebuild and returns its status and bytes. Results are judged by what a correct cut
 * must preserve: the area removed, the codes on border edges, neighbour links in both directions
 * and corner limits. Vertex welding, polygon cutting and merging, hull building, detail heights
 * and shape order are tested on their own, so a failure in a whole tile can be traced to a step.
 * The carved tiles are also offered to the real store, which has to accept them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavCarvedTile.h"
#include "Runtime/Navigation/NavDetailMesh.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"
#include "Runtime/Navigation/NavWeldGrid.h"
#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
constexpr float kTileSize = 8.0f;
// Agent height and radius are used alike by the rebuild and by the expected hulls. A hull reaches
// one height below its shape and one radius beyond its sides, so a box with extents of 1 grows
// from 2 to 3 units across.
constexpr float kHeight = 2.0f;
constexpr float kRadius = 0.5f;

// Kind 1 is a box, and kind 0 is used for the capsule below. The bounds are right for unrotated
// axes only; a test that turns the axes afterwards keeps these bounds.
CarveShape BoxShape(const Vector3f& centre, const Vector3f& extents)
{
    CarveShape shape{};
    shape.kind = 1;
    shape.center = centre;
    shape.extents = extents;
    shape.xAxis = Vector3f(1, 0, 0);
    shape.yAxis = Vector3f(0, 1, 0);
    shape.zAxis = Vector3f(0, 0, 1);
    shape.bounds.m_Min = centre - extents;
    shape.bounds.m_Max = centre + extents;
    return shape;
}

// A point is inside when its distance to each plane is zero or less. For x0 = -0.5 the first plane
// gives -x - 0.5: the point x = 0 yields -0.5 and is inside, x = -1 yields 0.5 and is outside.
// There are no planes above or below, so height never matters.
dynamic_array<Plane> BoxPlanes(float x0, float z0, float x1, float z1)
{
    // Outside is positive: -x, +z, +x, -z faces of a vertical prism.
    dynamic_array<Plane> planes(kMemAI);
    planes.push_back(Plane{Vector3f(-1, 0, 0), x0});
    planes.push_back(Plane{Vector3f(0, 0, 1), -z1});
    planes.push_back(Plane{Vector3f(1, 0, 0), -x1});
    planes.push_back(Plane{Vector3f(0, 0, -1), z0});
    return planes;
}

// The corners run in the direction for which CarveCross2D is positive; the area and convexity
// checks rely on that sign.
DynamicMesh::Polygon Square(float x0, float z0, float x1, float z1)
{
    DynamicMesh::Polygon p(kMemAI);
    p.push_back(Vector3f(x0, 0, z0));
    p.push_back(Vector3f(x0, 0, z1));
    p.push_back(Vector3f(x1, 0, z1));
    p.push_back(Vector3f(x1, 0, z0));
    return p;
}

// Sums a fan of triangles from the first corner, seen from above, so slopes do not change the
// result. A 4 by 4 square gives two cross products of 16, halved to 16. Fewer than three corners
// give 0.
float PolygonArea(const Vector3f* v, int n)
{
    float area = 0.0f;
    for (int k = 1; k + 1 < n; ++k)
        area += CarveCross2D(v[0], v[k], v[k + 1]);
    return 0.5f * area;
}

// The walkable area of a tile: the sum of its polygons' areas.
float TileArea(const std::vector<unsigned char>& bytes)
{
    NavTileSections tile;
    EXPECT_EQ(ReadNavTileSections(bytes.data(), int(bytes.size()), tile), kNavTileReadOk);
    // EXPECT_EQ records a failure but carries on, so an unreadable tile has to be caught here
    // before its header is used.
    if (tile.header == nullptr)
        return 0.0f;
    float area = 0.0f;
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        // Tile polygons have at most six corners, which bounds this array.
        Vector3f v[6];
        for (int k = 0; k < tile.polys[p].vertCount; ++k)
        {
            const float* f = tile.verts + 3 * tile.polys[p].verts[k];
            v[k] = Vector3f(f[0], f[1], f[2]);
        }
        area += PolygonArea(v, tile.polys[p].vertCount);
    }
    return area;
}

// Border edges per side (0, 2, 4, 6), summed over the tile's polygons.
std::vector<int> BorderCounts(const std::vector<unsigned char>& bytes)
{
    // The side is the low three bits of the edge code, hence eight counters: an edge coded
    // kNavBorderEdge | 4 adds to entry 4. A tile that cannot be read gives zeros throughout.
    std::vector<int> counts(8, 0);
    NavTileSections tile;
    if (ReadNavTileSections(bytes.data(), int(bytes.size()), tile) != kNavTileReadOk)
        return counts;
    for (int p = 0; p < tile.header->polyCount; ++p)
        for (int k = 0; k < tile.polys[p].vertCount; ++k)
            if (tile.polys[p].neis[k] & kNavBorderEdge)
                ++counts[tile.polys[p].neis[k] & 7];
    return counts;
}

struct Carved
{
    // Starts at -1 so that a result nobody filled in is not mistaken for a real status.
    int status = -1;
    std::vector<unsigned char> bytes;
};

// The rebuild hands over a block that the caller must release with NavMeshTileFree, so it is
// copied into a vector and freed at once. The bytes stay empty when no block comes back.
Carved Carve(const std::vector<unsigned char>& baked, const std::vector<CarveShape>& shapes)
{
    Carved out;
    unsigned char* data = nullptr;
    int size = 0;
    out.status = BuildCarvedTile(data, size, baked.data(), int(baked.size()), int(shapes.size()), shapes.data(),
                                 kHeight, kRadius, kTileSize);
    if (data != nullptr)
    {
        out.bytes.assign(data, data + size);
        NavMeshTileFree(data);
    }
    return out;
}

using NavigationDynamicMesh = ::testing::Test;

TEST(NavigationDynamicMesh, PositionsWeldBelowTheToleranceAlsoAcrossACellBorder)
{
    const float tolerance = 0.01f;
    // Puts the cell border at 0.1, ten tolerances from zero. The points of the border case, 0.0975
    // and 0.1025, are only 0.005 apart but lie in different cells, so a search of one cell would
    // miss the match.
    const float cell = 10.0f * tolerance;
    struct Case
    {
        const char* name;
        Vector3f first, second;
        bool welds;
    } cases[] = {
        {"closer than the tolerance", Vector3f(1, 0, 1), Vector3f(1.0f + 0.5f * tolerance, 0, 1), true},
        {"exactly at the tolerance", Vector3f(0, 0, 0), Vector3f(tolerance, 0, 0), false},
        {"across a cell border", Vector3f(cell - 0.25f * tolerance, 0, 0), Vector3f(cell + 0.25f * tolerance, 0, 0),
         true},
        {"across a border below zero", Vector3f(-0.25f * tolerance, 0, 0.3f), Vector3f(0.25f * tolerance, 0, 0.3f),
         true},
        {"apart", Vector3f(0, 0, 0), Vector3f(0, 0, 2.0f * tolerance), false},
    };
    for (const Case& c : cases)
    {
        // A new mesh for each case leaves the first point as the only one the second can weld to.
        DynamicMesh mesh(tolerance);
        const int a = mesh.FindOrAddVertex(c.first);
        const int b = mesh.FindOrAddVertex(c.second);
        EXPECT_EQ(a == b, c.welds) << c.name;
    }
}

TEST(NavigationDynamicMesh, PointsFarOutsideTheGridsRangeStillWeld)
{
    // Stored tiles may hold any float: far values share the outermost cells.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    NavWeldGrid<64> grid(0.01f, vertices);
    const Vector3f points[] = {{-2.7e25f, 0, 0}, {3e38f, -3e38f, 1}, {nan, 0, 0}, {1, 2, 3}};
    for (const Vector3f& p : points)
        grid.Add(p);
    // Find returns the index in order of adding. A stored point is found through a difference of
    // exactly zero, even where the differences to other points overflow to infinity.
    EXPECT_EQ(grid.Find(Vector3f(-2.7e25f, 0, 0)), 0);
    EXPECT_EQ(grid.Find(Vector3f(3e38f, -3e38f, 1)), 1);
    EXPECT_EQ(grid.Find(Vector3f(1, 2, 3)), 3);
    // A NaN is stored and takes index 2, but comparisons with it are false, so no search matches
    // it, not even one for a NaN.
    EXPECT_EQ(grid.Find(Vector3f(nan, 0, 0)), -1);
}

TEST(NavigationDynamicMesh, CuttingRemovesInsidePolygonsKeepsOutsideOnesAndRingsAHole)
{
    DynamicMesh mesh(0.001f);
    // Each square carries its index as data, which pieces inherit, so the checks below can tell
    // where a polygon came from.
    const DynamicMesh::Polygon squares[] = {Square(-2, -2, 2, 2), Square(2, -2, 4, 2), Square(-0.2f, 5, 0.2f, 5.4f)};
    for (int i = 0; i < 3; ++i)
        mesh.AddPolygon(squares[i].data(), 4, i, 0);
    DynamicMesh::HullContainer hulls(2);
    // The first hull lies inside square 0 and is also given square 1, which starts at x = 2 and is
    // only a candidate. Being listed must not alter a polygon that the hull misses.
    hulls[0].planes = BoxPlanes(-0.5f, -0.5f, 0.5f, 0.5f);
    hulls[0].polysIds.push_back(0);
    hulls[0].polysIds.push_back(1);
    // A hull over the small square removes it whole.
    hulls[1].planes = BoxPlanes(-1, 4, 1, 6);
    hulls[1].polysIds.push_back(2);
    ASSERT_TRUE(mesh.ClipPolys(hulls));

    float area = 0.0f;
    int untouched = 0;
    for (size_t p = 0; p < mesh.m_Polygons.size(); ++p)
    {
        const DynamicMesh::Poly& poly = mesh.m_Polygons[p];
        EXPECT_NE(mesh.m_Data[p], 2);
        Vector3f v[6];
        for (int k = 0; k < poly.m_VertexCount; ++k)
            v[k] = mesh.m_Vertices[poly.m_VertexIDs[k]];
        if (mesh.m_Data[p] == 1)
        {
            ++untouched;
            EXPECT_EQ(poly.m_Status, 0);
            continue;
        }
        // Status 1 marks a piece left by a cut; the untouched square above keeps 0.
        EXPECT_EQ(poly.m_Status, 1);
        EXPECT_LE(poly.m_VertexCount, 6);
        // Each corner must turn clearly the same way. A cross product near zero would mean a
        // straight or doubled corner, a negative one a dent.
        for (int k = 0; k < poly.m_VertexCount; ++k)
            EXPECT_GT(CarveCross2D(v[(k + poly.m_VertexCount - 1) % poly.m_VertexCount], v[k],
                                   v[(k + 1) % poly.m_VertexCount]),
                      0.01f);
        area += PolygonArea(v, poly.m_VertexCount);
    }
    EXPECT_EQ(untouched, 1);
    // Square 0 has an area of 16 and the hull takes 1 by 1 out of its middle. Overlapping pieces
    // or gaps between them would change the sum.
    EXPECT_NEAR(area, 16.0f - 1.0f, 1e-4f);

    mesh.Finalize();
    // Every shared edge links both ways.
    for (size_t p = 0; p < mesh.m_Polygons.size(); ++p)
    {
        const DynamicMesh::Poly& poly = mesh.m_Polygons[p];
        EXPECT_GE(poly.m_VertexCount, 3);
        for (int e = 0; e < poly.m_VertexCount; ++e)
        {
            // Edge e runs from corner e to the next one. Since polygons share one winding, the
            // neighbour runs along the same edge from b to a.
            const uint16_t a = poly.m_VertexIDs[e], b = poly.m_VertexIDs[(e + 1) % poly.m_VertexCount];
            bool shared = false;
            for (size_t q = 0; q < mesh.m_Polygons.size(); ++q)
            {
                const DynamicMesh::Poly& other = mesh.m_Polygons[q];
                for (int f = 0; f < other.m_VertexCount; ++f)
                {
                    if (other.m_VertexIDs[f] == b && other.m_VertexIDs[(f + 1) % other.m_VertexCount] == a)
                    {
                        shared = true;
                        // Neighbours are stored as polygon index plus one, which leaves 0 free to
                        // mean an open edge.
                        EXPECT_EQ(poly.m_Neighbours[e], q + 1);
                        EXPECT_EQ(other.m_Neighbours[f], p + 1);
                    }
                }
            }
            if (!shared)
            {
                EXPECT_EQ(poly.m_Neighbours[e], 0);
            }
        }
    }
}

TEST(NavigationDynamicMesh, PiecesMergeOnlyOverExactlyEqualEdges)
{
    auto triangle = [](Vector3f a, Vector3f b, Vector3f c)
    {
        DynamicMesh::Polygon p(kMemAI);
        p.push_back(a);
        p.push_back(b);
        p.push_back(c);
        return p;
    };
    const DynamicMesh::Polygon upper = triangle(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1));
    DynamicMesh::Polygon lower = triangle(Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0));
    DynamicMesh::Polygon merged(kMemAI);
    // The triangles share the diagonal from (0, 0) to (1, 1); dropping it leaves a square with
    // four corners.
    ASSERT_TRUE(DynamicMesh::MergePolygonPair(merged, upper, lower));
    EXPECT_EQ(merged.size(), 4u);
    // Two squares side by side would leave straight corners: refused.
    EXPECT_FALSE(DynamicMesh::MergePolygonPair(merged, Square(0, 0, 1, 1), Square(1, 0, 2, 1)));
    // Moves one end of the shared diagonal by a single float step. Merging compares positions
    // exactly, unlike the welding of vertices, so even this is refused.
    lower[1].x = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(DynamicMesh::MergePolygonPair(merged, upper, lower));

    // A whole cut keeps pieces of at most six corners.
    DynamicMesh::PolygonContainer pieces;
    // Twelve slices of 30 degrees around the origin. The end angle of one slice and the start
    // angle of the next come from the same product, so their rim points are equal to the bit and
    // the slices can merge.
    for (int i = 0; i < 12; ++i)
    {
        const float a0 = float(i) * 0.5235988f, a1 = float(i + 1) * 0.5235988f;
        pieces.push_back(triangle(Vector3f(0, 0, 0), Vector3f(std::sin(a0), 0, std::cos(a0)),
                                  Vector3f(std::sin(a1), 0, std::cos(a1))));
    }
    DynamicMesh::MergePolygons(pieces);
    EXPECT_LT(pieces.size(), 12u);
    // Six corners are the centre and five rim points, so a merged fan holds at most four slices.
    for (const DynamicMesh::Polygon& piece : pieces)
        EXPECT_LE(piece.size(), 6u);
}

// The footprint the hull cuts: the box's outline grown by the agent radius.
float InflatedFootprintArea(const CarveShape& box)
{
    dynamic_array<Vector2f> points(kMemAI), outline(kMemAI), grown(kMemAI);
    // The two low bits of i choose the signs of x and z, which gives the four corners of the box
    // seen from above.
    for (int i = 0; i < 4; ++i)
        points.push_back(Vector2f(box.center.x + ((i & 1) ? box.extents.x : -box.extents.x),
                                  box.center.z + ((i & 2) ? box.extents.z : -box.extents.z)));
    ConvexHull2D(outline, points);
    // The outline is simplified with a tolerance of 0.05 before it is grown, since inflating works
    // on the cleaned hull and not on the raw points.
    SimplifyPolygon2D(outline, 0.1f * kRadius);
    InflatePolygon2D(grown, outline, kRadius);
    float area = 0.0f;
    for (size_t k = 1; k + 1 < grown.size(); ++k)
        area += Cross2D(grown[0], grown[k], grown[k + 1]);
    return 0.5f * area;
}

// Every open edge on the tile outline carries its side's code, and no other edge does.
void ExpectBorderCodes(const std::vector<unsigned char>& bytes, const char* name)
{
    NavTileSections tile;
    ASSERT_EQ(ReadNavTileSections(bytes.data(), int(bytes.size()), tile), kNavTileReadOk) << name;
    const NavTileHeader& h = *tile.header;
    for (int p = 0; p < h.polyCount; ++p)
    {
        const NavPoly& poly = tile.polys[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const float* a = tile.verts + 3 * poly.verts[e];
            const float* b = tile.verts + 3 * poly.verts[(e + 1) % poly.vertCount];
            uint16_t expected = 0;
            // An edge counts as lying on a side when both ends are within 0.01 of it and it runs
            // the way the winding demands there. On the +x side z falls, on +z x rises, on -x z
            // rises and on -z x falls. The direction test keeps very short edges near a corner
            // from matching the wrong side.
            if (b[2] < a[2] && std::fabs(a[0] - h.bmax[0]) < 0.01f && std::fabs(b[0] - h.bmax[0]) < 0.01f)
                expected = 0x8000;
            else if (b[0] > a[0] && std::fabs(a[2] - h.bmax[2]) < 0.01f && std::fabs(b[2] - h.bmax[2]) < 0.01f)
                expected = 0x8002;
            else if (b[2] > a[2] && std::fabs(a[0] - h.bmin[0]) < 0.01f && std::fabs(b[0] - h.bmin[0]) < 0.01f)
                expected = 0x8004;
            else if (b[0] < a[0] && std::fabs(a[2] - h.bmin[2]) < 0.01f && std::fabs(b[2] - h.bmin[2]) < 0.01f)
                expected = 0x8006;
            // Edges linked to a neighbour are skipped. An open edge on the outline without a code
            // fails, and so does a border code on an edge inside the tile, for example around the
            // hole.
            if (poly.neis[e] == 0 || (poly.neis[e] & kNavBorderEdge) != 0)
            {
                EXPECT_EQ(poly.neis[e], expected) << name << " polygon " << p << " edge " << e;
            }
        }
    }
}

using NavigationCarvedTile = NavigationStoreFixture;

TEST_F(NavigationCarvedTile, ABoxCutsItsGrownFootprintOutOfFlatSlopedAndSteppedTiles)
{
    struct Case
    {
        const char* name;
        NavTileGrid grid;
        Vector3f centre;
        Vector3f extents;
    };
    NavTileGrid flat, sloped, stepped, triangles, detailed, border;
    // A slope of 0.1 puts the surface at 0.4 in the middle of the tile, which is the height given
    // to the sloped case's box.
    sloped.slope = 0.1f;
    stepped.height = 3.0f;
    // The second tile along x spans 8 to 16, so this case also shows that the cut works away from
    // the origin.
    stepped.tileX = 1;
    triangles.triangles = true;
    triangles.cells = 8;
    triangles.bvTree = true;
    detailed.edgeDetailVertex = true;
    detailed.edgeDetailLift = 0.05f;
    detailed.cells = 2;
    const Case cases[] = {
        {"flat", flat, Vector3f(4, 0, 4), Vector3f(1, 1, 1)},
        {"sloped", sloped, Vector3f(4, 0.4f, 4), Vector3f(1, 1, 1)},
        {"stepped", stepped, Vector3f(12, 3, 4), Vector3f(1, 1, 1)},
        {"triangles", triangles, Vector3f(3.3f, 0, 4.6f), Vector3f(1, 1, 0.7f)},
        {"detail vertices", detailed, Vector3f(4, 0, 4), Vector3f(1, 1, 1)},
        {"over the +x border", border, Vector3f(8, 0, 4), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        const std::vector<unsigned char> baked = WriteNavTile(MakeNavTileGrid(c.grid));
        const CarveShape box = BoxShape(c.centre, c.extents);
        const Carved carved = Carve(baked, {box});
        ASSERT_EQ(carved.status, kCarveStatusBuilt) << c.name;
        ASSERT_FALSE(carved.bytes.empty()) << c.name;

        // The store's load checks accept it as it stands.
        std::vector<unsigned char>& kept = Keep(carved.bytes);
        NavRef ref = 0;
        EXPECT_EQ(m_Store->AddTile(kept.data(), int(kept.size()), 0, 7, &ref), kNavMeshSuccess) << c.name;
        // The tile is taken out again to free its place for the next case.
        if (ref != 0)
            m_Store->RemoveTile(ref, nullptr, nullptr);

        const NavTileHeader* before = reinterpret_cast<const NavTileHeader*>(baked.data());
        const NavTileHeader* after = reinterpret_cast<const NavTileHeader*>(carved.bytes.data());
        EXPECT_EQ(after->x, before->x) << c.name;
        EXPECT_EQ(after->y, before->y) << c.name;
        // The carved tile carries no bounding volume tree, even where the baked one had one, as in
        // the triangles case.
        EXPECT_EQ(after->bvNodeCount, 0) << c.name;
        EXPECT_EQ(after->bvQuantFactor, before->bvQuantFactor) << c.name;
        // Twice the size of bmin covers bmax as well, which directly follows it in the header.
        EXPECT_EQ(0, memcmp(after->bmin, before->bmin, sizeof(before->bmin) * 2)) << c.name;
        ExpectBorderCodes(carved.bytes, c.name);
        // Where the cut stays clear of the outline, each side must keep its number of border
        // edges. The box at x = 8 cuts into the +x side itself, so its counts may differ.
        if (c.centre.x != 8.0f)
        {
            EXPECT_EQ(BorderCounts(carved.bytes), BorderCounts(baked)) << c.name;
        }

        float footprint = InflatedFootprintArea(box);
        if (c.centre.x == 8.0f)
            footprint *= 0.5f;  // only half of it lies on this tile
        const float removed = TileArea(baked) - TileArea(carved.bytes);
        // The allowance of two percent covers small differences in how the outline is simplified
        // and cut.
        EXPECT_NEAR(removed, footprint, 0.02f * footprint) << c.name;
    }
}

// The carve regions a box makes over a tile, as the rebuild forms them.
DynamicMesh::HullContainer RegionsFor(const std::vector<unsigned char>& baked, const CarveShape& box)
{
    DynamicMesh::HullContainer regions;
    NavTileSections tile;
    EXPECT_EQ(ReadNavTileSections(baked.data(), int(baked.size()), tile), kNavTileReadOk);
    if (tile.header == nullptr)
        return regions;
    DetailMesh detail;
    // Detail mesh, planes and bounds must be relative to the same centre; with different origins
    // the hull would miss the surface.
    const Vector3f centre(4, 0, 4);
    BuildDetailMesh(detail, tile, centre);
    dynamic_array<Plane> planes(kMemAI);
    EXPECT_TRUE(BuildBoxCarveHull(planes, box, centre, kHeight, kRadius));
    MinMaxAABB bounds;
    // Sideways the bounds grow by 1.415 radii, a little more than the square root of 2, so a
    // corner pushed out by one radius along both axes stays inside. Downwards they grow by the
    // agent height in the same way, while the top is not raised.
    bounds.m_Min = box.bounds.m_Min - centre - Vector3f(1.415f * kRadius, 1.415f * kHeight, 1.415f * kRadius);
    bounds.m_Max = box.bounds.m_Max - centre + Vector3f(1.415f * kRadius, 0, 1.415f * kRadius);
    BuildDetailHulls(regions, planes, bounds, detail, tile);
    return regions;
}

TEST_F(NavigationCarvedTile, AHullAboveTheSurfaceCutsNothing)
{
    const std::vector<unsigned char> baked = WriteNavTile(MakeNavTileGrid(NavTileGrid()));
    // Its bounds reach the ground (lowered by 1.415 heights), its hull does not (lowered by one).
    const CarveShape floating = BoxShape(Vector3f(4, 3.5f, 4), Vector3f(1, 1, 1));
    const DynamicMesh::HullContainer regions = RegionsFor(baked, floating);
    // The region is still listed, found through its bounds, but must hold neither planes nor
    // polygons.
    ASSERT_FALSE(regions.empty());
    for (const DynamicMesh::DetailHull& region : regions)
    {
        EXPECT_TRUE(region.planes.empty());
        EXPECT_TRUE(region.polysIds.empty());
    }
    const Carved carved = Carve(baked, {floating});
    // This status tells the caller to go on using the baked tile, so no bytes are produced.
    EXPECT_EQ(carved.status, kCarveStatusUseBaked);
    EXPECT_TRUE(carved.bytes.empty());
    // Shapes of no known kind cut nothing either.
    CarveShape unknown = BoxShape(Vector3f(4, 0, 4), Vector3f(1, 1, 1));
    unknown.kind = 7;
    EXPECT_EQ(Carve(baked, {unknown}).status, kCarveStatusUseBaked);
}

TEST_F(NavigationCarvedTile, RegionsGrowOnlyThroughInternalLinks)
{
    // Columns 1 and 2 of the 4 x 4 grid meet over border-coded edges.
    NavTileModel model = MakeNavTileGrid(NavTileGrid());
    NavTileGrid grid;
    for (int row = 0; row < 4; ++row)
    {
        // Edge 2 of a cell faces +x and edge 0 faces -x. Both sides of the line at x = 4 are
        // turned into border edges, so no internal link is left between the two columns.
        model.polys[size_t(NavGridCell(grid, 1, row))].neis[2] = kNavBorderEdge;
        model.polys[size_t(NavGridCell(grid, 2, row))].neis[0] = kNavBorderEdge | 4;
    }
    const std::vector<unsigned char> baked = WriteNavTile(model);
    const DynamicMesh::HullContainer regions = RegionsFor(baked, BoxShape(Vector3f(4, 0, 4), Vector3f(1, 1, 1)));
    // The grown box reaches from 2.5 to 5.5 and covers parts of both columns. With the links cut,
    // one region cannot spread across, which leaves one for each column.
    ASSERT_EQ(regions.size(), 2u);
    for (size_t r = 0; r < 2; ++r)
    {
        EXPECT_GE(regions[r].planes.size(), 3u);
        ASSERT_FALSE(regions[r].polysIds.empty());
        const int column = int(r) + 1;
        for (int p : regions[r].polysIds)
            EXPECT_EQ(p % 4, column) << "region " << r;
        // Each outline stays on its own side of the split, grown only a little.
        const Vector3f ownSide(column == 1 ? -0.1f : 0.1f, 0, 0), otherSide(column == 1 ? 0.1f : -0.1f, 0, 0);
        float own = -INFINITY, other = -INFINITY;
        for (const Plane& plane : regions[r].planes)
        {
            // The largest distance over the planes decides: zero or less means inside the whole
            // outline, above zero means outside at least one plane.
            own = std::max(own, plane.GetDistanceToPoint(ownSide));
            other = std::max(other, plane.GetDistanceToPoint(otherSide));
        }
        EXPECT_LE(own, 0.0f) << "region " << r;
        EXPECT_GT(other, 0.0f) << "region " << r;
    }
}

TEST_F(NavigationCarvedTile, NewVerticesTakeTheDetailSurfaceHeight)
{
    NavTileGrid grid;
    grid.slope = 0.25f;
    NavTileModel model = MakeNavTileGrid(grid);
    // Takes the detail triangles away from polygon 1 only, so that a height lookup there has no
    // surface to use.
    model.details[1].triCount = 0;
    const std::vector<unsigned char> baked = WriteNavTile(model);
    NavTileSections tile;
    ASSERT_EQ(ReadNavTileSections(baked.data(), int(baked.size()), tile), kNavTileReadOk);
    DetailMesh detail;
    BuildDetailMesh(detail, tile, Vector3f(0, 0, 0));
    // Polygon 0 spans x 0..2: inside, the plane's height; outside its east
    // edge, the edge's height; without triangles, the position's own.
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 0, Vector3f(1.0f, 9.0f, 1.0f)), 0.25f);
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 0, Vector3f(2.05f, 9.0f, 1.0f)), 0.5f);
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 0, Vector3f(3.0f, 9.0f, 1.0f)), 0.5f);
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 1, Vector3f(3.0f, 9.0f, 1.0f)), 9.0f);
}

TEST_F(NavigationCarvedTile, DamagedOrOverfullTilesAreRefused)
{
    const CarveShape box = BoxShape(Vector3f(4, 0, 4), Vector3f(1, 1, 1));
    std::vector<unsigned char> wrongMagic = WriteNavTile(MakeNavTileGrid(NavTileGrid()));
    wrongMagic[0] ^= 0xFF;
    EXPECT_EQ(Carve(wrongMagic, {box}).status, kCarveStatusNoTile);
    std::vector<unsigned char> truncated = WriteNavTile(MakeNavTileGrid(NavTileGrid()));
    truncated.resize(truncated.size() - 8);
    EXPECT_EQ(Carve(truncated, {box}).status, kCarveStatusNoTile);
    NavTileModel badIndex = MakeNavTileGrid(NavTileGrid());
    // Each damaged index lies outside its table: vertex 999, detail corner 40 and, below,
    // neighbour 300 in a grid of 16 polygons. They must be noticed before they are used to read
    // memory.
    badIndex.polys[3].verts[1] = 999;
    EXPECT_EQ(Carve(WriteNavTile(badIndex), {box}).status, kCarveStatusNoTile);
    NavTileModel badDetail = MakeNavTileGrid(NavTileGrid());
    badDetail.detailTris[5].index[2] = 40;
    EXPECT_EQ(Carve(WriteNavTile(badDetail), {box}).status, kCarveStatusNoTile);
    NavTileModel badLink = MakeNavTileGrid(NavTileGrid());
    badLink.polys[0].neis[1] = 300;
    EXPECT_EQ(Carve(WriteNavTile(badLink), {box}).status, kCarveStatusNoTile);
    // A header claiming 65500 polygons over a few hundred bytes.
    std::vector<unsigned char> claims = WriteNavTile(MakeNavTileGrid(NavTileGrid()));
    NavTileHeader header;
    memcpy(&header, claims.data(), sizeof(header));
    // Both counts are raised together so that they agree with each other, and only the size of the
    // data can give the claim away.
    header.polyCount = header.detailMeshCount = 65500;
    memcpy(claims.data(), &header, sizeof(header));
    EXPECT_EQ(Carve(claims, {box}).status, kCarveStatusNoTile);
    // An intact tile without shapes is no error; the baked tile is simply kept.
    EXPECT_EQ(Carve(WriteNavTile(MakeNavTileGrid(NavTileGrid())), {}).status, kCarveStatusUseBaked);

    // A cut whose vertices would reach 0xFFFF fails instead of wrapping an index.
    NavTileModel full = MakeNavTileGrid(NavTileGrid());
    // 0xFFF8 is 65528 vertices, seven below 0xFFFF, so a cut that adds seven more reaches the
    // limit of the 16-bit index.
    full.verts.resize(3 * 0xFFF8, 0.0f);
    const Carved overfull = Carve(WriteNavTile(full), {box});
    EXPECT_EQ(overfull.status, kCarveStatusRefusedCut);
    EXPECT_TRUE(overfull.bytes.empty());
}

// For planes facing outwards, zero or less means that the point is inside the first count planes.
// Without any planes the result is minus infinity, so each point counts as inside.
float LargestDistance(const dynamic_array<Plane>& planes, const Vector3f& p, size_t count)
{
    float largest = -INFINITY;
    for (size_t i = 0; i < count && i < planes.size(); ++i)
        largest = std::max(largest, planes[i].GetDistanceToPoint(p));
    return largest;
}

// The jobs cut shapes in one order whatever order the obstacles came in:
// by centre, x then z then y, and at one centre the largest first.
TEST(NavigationCarveOrder, ShapesSortByCentreThenLargestFirst)
{
    auto shape = [](float x, float y, float z, float size)
    {
        CarveShape made{};
        made.center = Vector3f(x, y, z);
        made.extents = Vector3f(size, size, size);
        return made;
    };
    struct Case
    {
        const char* what;
        CarveShape a, b;
        bool less;
    } cases[] = {
        {"smaller x", shape(1, 9, 9, 1), shape(2, 0, 0, 1), true},
        {"smaller z", shape(1, 9, 1, 1), shape(1, 0, 2, 1), true},
        {"smaller y", shape(1, 1, 1, 1), shape(1, 2, 1, 1), true},
        {"same centre, larger", shape(1, 1, 1, 2), shape(1, 1, 1, 1), true},
        {"same centre, smaller", shape(1, 1, 1, 1), shape(1, 1, 1, 2), false},
        {"same shape", shape(1, 1, 1, 1), shape(1, 1, 1, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarveShapeLess(c.a, c.b), c.less) << c.what;
}

TEST(NavigationCarveHull, TiltedShapesGetHorizontalCapsAndALyingCapsuleItsFullLength)
{
    const Vector3f centre(0, 0, 0);
    dynamic_array<Plane> planes(kMemAI);
    const CarveShape upright = BoxShape(Vector3f(1, 0, 1), Vector3f(1, 1, 1));
    ASSERT_TRUE(BuildBoxCarveHull(planes, upright, centre, kHeight, kRadius));
    // Counts planes whose normal has any vertical part. It refers to the shared plane array, so it
    // reports on the hull built last.
    auto caps = [&planes]
    { return std::count_if(planes.begin(), planes.end(), [](const Plane& p) { return p.normal.y != 0.0f; }); };
    EXPECT_EQ(caps(), 2);
    // Inside down to one agent height below the box, not further.
    EXPECT_LE(LargestDistance(planes, Vector3f(1, -2.9f, 1), planes.size()), 0.0f);
    EXPECT_GT(LargestDistance(planes, Vector3f(1, -3.1f, 1), planes.size()), 0.0f);

    // A flat slab turned 17 degrees about z: its up direction leans by about 13.
    CarveShape tilted = BoxShape(Vector3f(1, 0, 1), Vector3f(2, 0.5f, 0.5f));
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    tilted.xAxis = Vector3f(c, -s, 0);
    tilted.yAxis = Vector3f(s, c, 0);
    ASSERT_TRUE(BuildBoxCarveHull(planes, tilted, centre, kHeight, kRadius));
    ASSERT_GE(planes.size(), 4u);
    // The two horizontal caps are expected at the end of the array, the lower one first.
    const Plane& below = planes[planes.size() - 2];
    const Plane& above = planes[planes.size() - 1];
    EXPECT_EQ(below.normal, Vector3f(0, -1, 0));
    // The bounds still hold y from -0.5 to 0.5. The lower cap therefore gets d = -2.5 and keeps
    // points with y of at least -2.5; the upper one gets -0.5 and keeps those up to 0.5.
    EXPECT_FLOAT_EQ(below.d, tilted.bounds.m_Min.y - kHeight);
    EXPECT_EQ(above.normal, Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(above.d, -tilted.bounds.m_Max.y);
    // Two leaning caps from the box itself and two horizontal ones. The array still held the
    // upright hull before this build, so planes left over from it would raise the count.
    EXPECT_EQ(caps(), 4);

    // A capsule of radius 0.5 and half height 2 lying along x.
    CarveShape lying{};
    lying.kind = 0;
    lying.center = Vector3f(0, 0.5f, 0);
    lying.extents = Vector3f(0.5f, 2.0f, 0.5f);
    lying.xAxis = Vector3f(0, -1, 0);
    // The capsule's long axis is its y axis, turned here to point along x, and extents.y is the
    // half length measured to the tip.
    lying.yAxis = Vector3f(1, 0, 0);
    lying.zAxis = Vector3f(0, 0, 1);
    lying.bounds.m_Min = Vector3f(-2, 0, -0.5f);
    lying.bounds.m_Max = Vector3f(2, 1, 0.5f);
    ASSERT_TRUE(BuildCapsuleCarveHull(planes, lying, centre, kHeight, kRadius));
    // The last four planes are the caps. Leaving them out tests the outline seen from above alone,
    // at any height.
    const size_t sides = planes.size() - 4;
    // The tips lie at 2 and grow by the radius of 0.5 to 2.5, so 2.3 is inside and 2.7 outside.
    // Across, 0.5 grows to 1, so 1.2 is outside.
    EXPECT_LE(LargestDistance(planes, Vector3f(2.3f, 0.5f, 0), sides), 0.0f);
    EXPECT_LE(LargestDistance(planes, Vector3f(-2.3f, 0.5f, 0), sides), 0.0f);
    EXPECT_GT(LargestDistance(planes, Vector3f(2.7f, 0.5f, 0), sides), 0.0f);
    EXPECT_GT(LargestDistance(planes, Vector3f(0, 0.5f, 1.2f), sides), 0.0f);
}

struct TriangleRecorder final : QueryDetailBVTreeCallback
{
    void Process(const DetailMesh&, const DetailSubMesh&, const int* triangles, int count) override
    {
        // Copies the indices out of the caller's array, and counts the calls so that a test can
        // see how the triangles were grouped.
        reported.insert(reported.end(), triangles, triangles + count);
        ++batches;
    }
    std::vector<int> reported;
    int batches = 0;
};

TEST(NavigationDetailMesh, LargeSubMeshesAreSearchedThroughATreeThatCountsTouching)
{
    // One 8 x 8 quad whose detail splits it into four squares of two triangles.
    NavTileGrid grid;
    grid.cells = 1;
    NavTileModel model = MakeNavTileGrid(grid);
    model.detailVerts = {4, 0, 0, 0, 0, 4, 4, 0.5f, 4, 8, 0, 4, 4, 0, 8};
    // Indices 0 to 3 are the quad's own corners, 4 to 8 the five detail vertices above. Index 6 is
    // therefore the raised middle at (4, 0.5, 4).
    model.detailTris = {{{0, 5, 6}, 0}, {{0, 6, 4}, 0}, {{4, 6, 7}, 0}, {{4, 7, 3}, 0},
                        {{5, 1, 8}, 0}, {{5, 8, 6}, 0}, {{6, 8, 2}, 0}, {{6, 2, 7}, 0}};
    model.details[0].vertBase = 0;
    model.details[0].vertCount = 5;
    model.details[0].triBase = 0;
    model.details[0].triCount = 8;
    const std::vector<unsigned char> baked = WriteNavTile(model);
    NavTileSections tile;
    ASSERT_EQ(ReadNavTileSections(baked.data(), int(baked.size()), tile), kNavTileReadOk);
    DetailMesh detail;
    BuildDetailMesh(detail, tile, Vector3f(0, 0, 0));
    // Eight triangles are enough for a tree to be built, so the queries below do go through it.
    ASSERT_GT(detail.subMeshes[0].treeCount, 0);

    // A box starting on the x = 4 line reaches the lower-left square's
    // triangles only along their border.
    TriangleRecorder recorder;
    QueryDetailBVTree(detail, 0, Vector3f(4, 0, 0.5f), Vector3f(4.5f, 0, 1), recorder);
    // Sorted first, because the order of reporting depends on the tree and is not part of what is
    // tested.
    std::sort(recorder.reported.begin(), recorder.reported.end());
    // Triangle 0 has its corners at (0, 0), (0, 4) and (4, 4) in x and z. Its bounds end at x = 4,
    // exactly where the box begins, so it is reported only if touching counts as overlap.
    EXPECT_EQ(recorder.reported, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(recorder.batches, 1);
    TriangleRecorder none;
    QueryDetailBVTree(detail, 0, Vector3f(9, 0, 9), Vector3f(10, 0, 10), none);
    EXPECT_TRUE(none.reported.empty());

    // Heights follow the detail surface through the tree: its middle vertex is raised.
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 0, Vector3f(4, 3, 4)), 0.5f);
    // The point (2, 2) is halfway between the corner at height 0 and the middle at 0.5, which
    // gives 0.25.
    EXPECT_FLOAT_EQ(PickDetailPolyHeight(detail, 0, Vector3f(2, 3, 2)), 0.25f);
}
}  // namespace
