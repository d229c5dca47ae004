/*
 * Checks the queries that start from a known polygon: straightening a corridor into points,
 * sliding along the surface, casting a ray, listing wall segments and collecting nearby polygons.
 * Each test loads small grid tiles through the fixture, turns positions into references with
 * PolyAt and runs the query on them. The expected numbers follow from plain geometry, mostly cells
 * two units wide in tiles eight units wide. Counts start at -1, so a query that leaves its count
 * unwritten shows up. Most queries are also run with a buffer that is too short, which must still
 * succeed, with an extra status bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
struct StraightPath
{
    NavMeshStatus status;
    std::vector<float> points;
    std::vector<uint8_t> flags;
    std::vector<NavRef> refs;
};

class NavigationSurfaceQueries : public NavigationQueryFixture
{
protected:
    // Runs the query on buffers that have one entry more than maxPoints and are filled with marker
    // values. The spare flag must still be 99 afterwards, which shows that the query kept to its
    // limit. The vectors are then cut to the returned count, so tests can compare whole vectors
    // and use back() for the last point.
    StraightPath Straight(const float* start, const float* end, const std::vector<NavRef>& path, int maxPoints)
    {
        StraightPath result;
        result.points.assign(size_t(maxPoints + 1) * 3, -99.0f);
        result.flags.assign(size_t(maxPoints + 1), 99);
        result.refs.assign(size_t(maxPoints + 1), 99);
        int count = -1;
        result.status = m_Query->BuildStraightPath(start, end, path.data(), int(path.size()), result.points.data(),
                                                   result.flags.data(), result.refs.data(), &count, maxPoints);
        EXPECT_EQ(result.flags[size_t(maxPoints)], 99) << "written past maxPoints";
        // The count must have been written by now: a leftover -1 would become an enormous size_t
        // and the resize would throw.
        result.points.resize(size_t(count) * 3);
        result.flags.resize(size_t(count));
        result.refs.resize(size_t(count));
        return result;
    }

    // Cells of the first tile's grid along row 0 to the east, then up column 3.
    std::vector<NavRef> LPath() const
    {
        std::vector<NavRef> path;
        for (int column = 0; column < 4; ++column)
            path.push_back(PolyAt(column * 2.0f + 1, 1));
        for (int row = 1; row < 4; ++row)
            path.push_back(PolyAt(7, row * 2.0f + 1));
        return path;
    }
};

// Compares one x, y, z triple; p must point at three readable floats, so callers pass the address
// of the point's first coordinate, three floats per point.
void ExpectPoint(const float* p, float x, float y, float z, const char* name)
{
    EXPECT_NEAR(p[0], x, 1e-4f) << name;
    EXPECT_NEAR(p[1], y, 1e-4f) << name;
    EXPECT_NEAR(p[2], z, 1e-4f) << name;
}
}  // namespace

TEST_F(NavigationSurfaceQueries, StraightPaths)
{
    AddGrid(Tile(0));
    const NavRef first = PolyAt(1, 1);
    const float a[3] = {1, 0, 1}, b[3] = {1.5f, 0, 1.5f}, far[3] = {7, 0, 7};

    // Start and end share one polygon, so no corner lies between them. The end point of a
    // completed path carries reference 0, since no polygon is entered from it.
    StraightPath one = Straight(a, b, {first}, 8);
    EXPECT_EQ(one.status, kNavMeshSuccess);
    ASSERT_EQ(one.flags, (std::vector<uint8_t>{kNavStraightPathStart, kNavStraightPathEnd}));
    EXPECT_EQ(one.refs, (std::vector<NavRef>{first, 0}));

    // Equal start and end collapse into a single point, which is flagged as the end and not as the
    // start.
    StraightPath still = Straight(a, a, {first}, 8);
    ASSERT_EQ(still.flags, (std::vector<uint8_t>{kNavStraightPathEnd}));

    // The corridor runs east through z 0 to 2 and then north through x 6 to 8. The portal where it
    // turns lies on z = 2 from x = 6 to 8, so the shortest line bends at its near end, (6, 2). The
    // corner's reference is the polygon entered there.
    StraightPath corner = Straight(a, far, LPath(), 8);
    EXPECT_EQ(corner.status, kNavMeshSuccess);
    ASSERT_EQ(corner.flags, (std::vector<uint8_t>{kNavStraightPathStart, 0, kNavStraightPathEnd}));
    ExpectPoint(&corner.points[3], 6, 0, 2, "the inner corner");
    EXPECT_EQ(corner.refs[1], PolyAt(7, 3));

    // Three points are needed and two fit: the call keeps the first two and reports success with
    // the too-small bit.
    StraightPath cut = Straight(a, far, LPath(), 2);
    EXPECT_EQ(cut.status, kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(cut.flags.size(), 2u);

    // The corridor breaks after its second polygon: the path ends partial on that polygon's boundary.
    const std::vector<NavRef> broken = {first, PolyAt(3, 1), PolyAt(7, 7)};
    StraightPath partial = Straight(a, far, broken, 8);
    EXPECT_EQ(partial.status, kNavMeshSuccess | kNavMeshPartialResult);
    ASSERT_GE(partial.flags.size(), 2u);
    // A partial path ends with the reference of the last polygon reached, unlike a completed one,
    // which ends with 0. That cell covers x 2 to 4 and z 0 to 2, so its point nearest to (7, 7) is
    // the corner (4, 2).
    EXPECT_EQ(partial.refs.back(), PolyAt(3, 1));
    ExpectPoint(&partial.points[partial.points.size() - 3], 4, 0, 2, "nearest boundary point");

    int count = -1;
    float points[6];
    const NavRef none = 0;
    // A corridor that starts with reference 0 is refused, and the count is still set to 0, so a
    // caller may rely on it after a failure.
    EXPECT_EQ(m_Query->BuildStraightPath(a, b, &none, 1, points, nullptr, nullptr, &count, 2),
              kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(count, 0);
}

TEST_F(NavigationSurfaceQueries, StraightPathEntersAnOffMeshLinkFirst)
{
    // Tile 1 is left out, so the two corridors are separated by a gap from x = 8 to 16 and only
    // the link joins them.
    AddGrid(Corridor(0));
    AddGrid(Corridor(2));
    const float linkStart[3] = {7, 0, 1}, linkEnd[3] = {17, 0, 1};
    const NavRef link = m_Store->AddOffMeshLink(OffMeshLink(linkStart, linkEnd, false));
    ASSERT_NE(link, 0u);
    const float end[3] = {23, 0, 1};
    StraightPath path = Straight(linkStart, end, {PolyAt(7, 1), link, PolyAt(17, 1)}, 8);
    EXPECT_EQ(path.status, kNavMeshSuccess);
    ASSERT_GE(path.flags.size(), 2u);
    // The path starts exactly on the link's entry, so its first point takes the link flag in place
    // of the start flag, together with the link's own reference.
    EXPECT_EQ(path.flags[0], kNavStraightPathOffMeshLink);
    EXPECT_EQ(path.refs[0], link);
    ExpectPoint(&path.points[0], 7, 0, 1, "the link's entry");
    EXPECT_EQ(path.flags.back(), kNavStraightPathEnd);
}

TEST_F(NavigationSurfaceQueries, WalkAlongTheSurface)
{
    AddGrid(Corridor(0));
    const NavRef first = PolyAt(1, 1);
    const float start[3] = {1, 0, 1};
    struct Case
    {
        const char* name;
        float end[3];
        float expected[3];
        std::vector<NavRef> visited;
    };
    const Case cases[] = {
        {"inside the start polygon", {1.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, {first}},
        {"into the north wall", {3, 0, 5}, {3, 0, 2}, {first, PolyAt(3, 1)}},
    };
    for (const Case& c : cases)
    {
        float result[3];
        NavRef visited[16];
        int count = -1;
        EXPECT_EQ(m_Query->WalkAlongSurface(first, start, c.end, m_Filter, result, visited, &count, 16),
                  kNavMeshSuccess)
            << c.name;
        ExpectPoint(result, c.expected[0], c.expected[1], c.expected[2], c.name);
        EXPECT_EQ(std::vector<NavRef>(visited, visited + count), c.visited) << c.name;
    }
    // Walking from x = 1 to x = 5 passes through three cells, but only one visited entry fits. The
    // list is cut to one and the status says so.
    float result[3];
    NavRef visited[1];
    int count = -1;
    const float east[3] = {5, 0, 1};
    EXPECT_EQ(m_Query->WalkAlongSurface(first, start, east, m_Filter, result, visited, &count, 1),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 1);
    // The exclusive-or flips the lowest bit of the salt, which starts at bit 48. The slot and
    // polygon still exist, but the reference no longer matches them and must be refused.
    EXPECT_EQ(m_Query->WalkAlongSurface(first ^ (NavRef(1) << 48), start, east, m_Filter, result, visited, &count, 1),
              kNavMeshFailure | kNavMeshInvalidParam);
}

TEST_F(NavigationSurfaceQueries, RayCasts)
{
    AddGrid(Corridor(0));
    AddGrid(Corridor(1));
    const NavRef first = PolyAt(1, 1);
    // A cost other than 1 makes the area factor visible in the results: 14 units across the tile
    // border must cost 28.
    m_Filter.areaCosts[0] = 2.0f;
    struct Case
    {
        const char* name;
        float start[3];
        float end[3];
        float t, normalX, normalZ, cost;
        NavRef lastRef, nextRef;
        int pathCount;
    };
    // The wall case goes from z = 1 towards z = 5 and meets the wall at z = 2, so t = (2 - 1) / 4
    // = 0.25 and the cost covers only the one unit travelled: 0.25 * 4 * 2 = 2. The normal points
    // back into the corridor, and nextRef is 0 because nothing lies behind the wall. A ray that
    // reaches its end has t = 1, a zero normal and equal last and next references.
    const Case cases[] = {
        {"end inside", {1, 0, 1}, {1.5f, 0, 0.5f}, 1.0f, 0, 0, 2.0f * std::sqrt(0.5f), first, first, 1},
        {"into the north wall", {1, 0, 1}, {1, 0, 5}, 0.25f, 0, -1, 0.25f * 2.0f * 4.0f, first, 0, 1},
        {"across the tile border", {1, 0, 1}, {15, 0, 1}, 1.0f, 0, 0, 28.0f, PolyAt(15, 1), PolyAt(15, 1), 8},
    };
    for (const Case& c : cases)
    {
        NavRaycastHit hit;
        NavRef path[16];
        int count = -1;
        EXPECT_EQ(m_Query->CastRay(first, c.start, c.end, m_Filter, &hit, path, &count, 16), kNavMeshSuccess) << c.name;
        EXPECT_NEAR(hit.t, c.t, 1e-5f) << c.name;
        EXPECT_NEAR(hit.normalX, c.normalX, 1e-5f) << c.name;
        EXPECT_NEAR(hit.normalZ, c.normalZ, 1e-5f) << c.name;
        EXPECT_NEAR(hit.cost, c.cost, 1e-4f) << c.name;
        EXPECT_EQ(hit.lastRef, c.lastRef) << c.name;
        EXPECT_EQ(hit.nextRef, c.nextRef) << c.name;
        EXPECT_EQ(count, c.pathCount) << c.name;
    }
    NavRaycastHit hit;
    NavRef path[3];
    int count = -1;
    const float start[3] = {1, 0, 1}, end[3] = {15, 0, 1};
    // The ray crosses eight cells and three fit in the path. Only the list is cut: the cast itself
    // still runs to the end, so t stays 1.
    EXPECT_EQ(m_Query->CastRay(first, start, end, m_Filter, &hit, path, &count, 3),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(hit.t, 1.0f);
}

TEST_F(NavigationSurfaceQueries, WallsOfAHalfCoveredBorderEdge)
{
    AddGrid(Corridor(0));
    NavTileGrid fine = Tile(1);
    fine.cells = 8;  // one-unit cells
    fine.rows = 1;   // z from 0 to 1: half of the neighbour's two-unit edge
    AddGrid(fine);
    const NavRef ref = PolyAt(7, 1);
    // Each segment takes six floats: two end points of x, y and z.
    float segments[16 * 6];
    NavRef refs[16];
    int count = -1;
    ASSERT_EQ(m_Query->PolyWallSegments(ref, m_Filter, segments, refs, &count, 16), kNavMeshSuccess);
    // West (a neighbour), north and south walls, and the east edge: a portal and a wall.
    ASSERT_EQ(count, 5);
    int eastPortals = 0, eastWalls = 0;
    for (int i = 0; i < count; ++i)
    {
        const float* s = &segments[i * 6];
        // Keeps the segments that lie wholly on the tile border at x = 8. The north and south
        // walls touch it with one end only, so both ends have to be tested.
        if (std::fabs(s[0] - 8.0f) > 1e-5f || std::fabs(s[3] - 8.0f) > 1e-5f)
            continue;
        const float zlo = std::fmin(s[2], s[5]), zhi = std::fmax(s[2], s[5]);
        if (refs[i] != 0)
        {
            ++eastPortals;
            EXPECT_EQ(refs[i], PolyAt(8.5f, 0.5f));
            EXPECT_NEAR(zlo, 0.0f, 1e-5f);
            // The inner end gets a wider tolerance because a link stores its portal in byte steps
            // along the edge: 127 of 255 on a two-unit edge is 0.996 and not 1.
            EXPECT_NEAR(zhi, 1.0f, 0.01f);
        }
        else
        {
            ++eastWalls;
            EXPECT_NEAR(zlo, 1.0f, 0.01f);
            EXPECT_NEAR(zhi, 2.0f, 1e-5f);
        }
    }
    EXPECT_EQ(eastPortals, 1);
    EXPECT_EQ(eastWalls, 1);

    // Without references only walls come back; a full buffer keeps what fitted.
    ASSERT_EQ(m_Query->PolyWallSegments(ref, m_Filter, segments, nullptr, &count, 16), kNavMeshSuccess);
    // The portals to the west and on the covered half of the east edge drop out, which leaves
    // north, south and the open half of the east edge.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m_Query->PolyWallSegments(ref, m_Filter, segments, nullptr, &count, 2),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 2);
}

TEST_F(NavigationSurfaceQueries, LocalNeighbourhood)
{
    AddGrid(Tile(0));
    const NavRef start = PolyAt(3, 3);
    const float centre[3] = {3, 0, 3};
    NavRef refs[32], parents[32];
    int count = -1;
    // With no room at all not even the start polygon is reported: the count is 0 and the status
    // has the too-small bit.
    EXPECT_EQ(m_Query->CollectLocalNeighbourhood(start, centre, 1.2f, m_Filter, refs, parents, &count, 0),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 0);

    // The start cell spans 2 to 4 on both axes, so its edges are 1 away from the centre and within
    // 1.2. A diagonal cell is entered through an edge that begins at a corner of the start cell,
    // at a distance of about 1.414.
    ASSERT_EQ(m_Query->CollectLocalNeighbourhood(start, centre, 1.2f, m_Filter, refs, parents, &count, 32),
              kNavMeshSuccess);
    // The four edge neighbours lie within reach; the diagonal cells' portals do not.
    ASSERT_EQ(count, 5);
    EXPECT_EQ(refs[0], start);
    // The start polygon has no parent, which is written as 0; the others were reached directly
    // from it.
    EXPECT_EQ(parents[0], 0u);
    for (int i = 1; i < count; ++i)
        EXPECT_EQ(parents[i], start);

    EXPECT_EQ(m_Query->CollectLocalNeighbourhood(start, centre, 1.2f, m_Filter, refs, parents, &count, 3),
              kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 3);
}
