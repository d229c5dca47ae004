/*
 * Checks path searches over small grid tiles. A search is begun, stepped until it is no longer in
 * progress, ended to learn its length and then copied out, in that order. The Search helper runs
 * the whole sequence and keeps each status, while tests about interruption or buffer sizes make
 * the calls themselves. Many layouts are strips of corridor tiles with four polygons of 2 units
 * each, so path lengths can be counted by hand.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
// Holds one status per stage, because the stages report different things: a search can end as a
// success and still carry kNavMeshPartialResult.
struct SearchResult
{
    NavMeshStatus begin = 0;
    NavMeshStatus step = 0;
    NavMeshStatus end = 0;
    NavMeshStatus copy = 0;
    std::vector<NavRef> path;
};

class NavigationPathSearch : public NavigationQueryFixture
{
protected:
    // Finds both polygons from x and z, so the points must lie on the grid. The query is an
    // argument so that a test can pass one with fewer nodes.
    SearchResult Search(NavMeshQuery& query, const float* start, const float* end, const NavQueryFilter& filter)
    {
        SearchResult result;
        const NavRef startRef = PolyAt(start[0], start[2]), endRef = PolyAt(end[0], end[2]);
        result.begin = query.BeginPathSearch(startRef, endRef, start, end, &filter);
        // If the begin call finishes or fails at once, the loop is skipped and the later calls
        // still run on that outcome.
        result.step = result.begin;
        // At most three steps per call, so longer searches are spread over several calls and must
        // carry their state across them.
        while (result.step & kNavMeshInProgress)
            result.step = query.StepPathSearch(3, nullptr);
        int count = 0;
        result.end = query.EndPathSearch(&count);
        result.path.assign(size_t(count > 0 ? count : 0), 0);
        int copied = 0;
        // The limit is well above the longest path here, which has 12 entries. A limit equal to
        // the length would set kNavMeshBufferTooSmall, as the Case of 4 out of 4 further down
        // shows.
        result.copy = query.CopyPathResult(result.path.data(), &copied, 256);
        result.path.resize(size_t(copied));
        return result;
    }
    SearchResult Search(const float* start, const float* end) { return Search(*m_Query, start, end, m_Filter); }
};
}  // namespace

TEST_F(NavigationPathSearch, SameStartAndEndIsOnePolygon)
{
    AddGrid(Tile(0));
    const float a[3] = {1, 0, 1}, b[3] = {1.5f, 0, 1.5f};
    const SearchResult result = Search(a, b);
    // The begin call alone finishes this search, so no step is taken.
    EXPECT_EQ(result.begin, kNavMeshSuccess);
    ASSERT_EQ(result.path.size(), 1u);
    EXPECT_EQ(result.path[0], PolyAt(1, 1));
}

TEST_F(NavigationPathSearch, BadStartsFail)
{
    AddGrid(Tile(0));
    const float a[3] = {1, 0, 1}, b[3] = {7, 0, 7};
    const NavRef start = PolyAt(1, 1), end = PolyAt(7, 7);
    NavQueryFilter excluding;
    // The grid's polygons lack this flag, so the filter refuses them with a plain failure; the bad
    // references below add kNavMeshInvalidParam.
    excluding.includeFlags = 2;
    EXPECT_EQ(m_Query->BeginPathSearch(start, end, a, b, &excluding), kNavMeshFailure);
    EXPECT_EQ(m_Query->BeginPathSearch(0, end, a, b, &m_Filter), kNavMeshFailure | kNavMeshInvalidParam);
    // Flipping the lowest salt bit leaves the polygon index right and the salt wrong.
    EXPECT_EQ(m_Query->BeginPathSearch(start, end ^ (NavRef(1) << 48), a, b, &m_Filter),
              kNavMeshFailure | kNavMeshInvalidParam);
    // Starts at -1 to show that a failed end still writes 0.
    int count = -1;
    EXPECT_EQ(m_Query->EndPathSearch(&count), kNavMeshFailure);
    EXPECT_EQ(count, 0);

    // With 0 nodes the query can be created, but it cannot begin a path search.
    NavMeshQuery* surfaceOnly = NavMeshQuery::Create(m_Store, 0);
    ASSERT_NE(surfaceOnly, nullptr);
    EXPECT_EQ(surfaceOnly->BeginPathSearch(start, end, a, b, &m_Filter), kNavMeshFailure | kNavMeshInvalidParam);
    NavMeshQuery::Destroy(surfaceOnly);
    for (int maxNodes : {-1, 3, 65536})
        EXPECT_EQ(NavMeshQuery::Create(m_Store, maxNodes), nullptr) << maxNodes;
}

TEST_F(NavigationPathSearch, CorridorsAndPartialPaths)
{
    // Tiles 0 to 2 form one strip of twelve polygons from x 0 to 24; the tile beyond the gap
    // starts at 32.
    for (int x = 0; x < 3; ++x)
        AddGrid(Corridor(x));
    AddGrid(Corridor(4));  // beyond a gap: unreachable
    const float start[3] = {1, 0, 1};
    const float far[3] = {23, 0, 1}, beyondGap[3] = {35, 0, 1};

    // No allocation during a search: the hooks refuse every one.
    NavTestHooks::AllocationsLeft() = 0;
    SearchResult full = Search(start, far);
    // Lifts the limit again before another query is created below.
    NavTestHooks::AllocationsLeft() = -1;
    EXPECT_EQ(full.end, kNavMeshSuccess);
    ASSERT_EQ(full.path.size(), 12u);
    EXPECT_EQ(full.path.front(), PolyAt(1, 1));
    EXPECT_EQ(full.path.back(), PolyAt(23, 1));
    EXPECT_EQ(full.copy, kNavMeshSuccess);

    const SearchResult unreachable = Search(start, beyondGap);
    // Running out of reachable polygons is a success with a partial path. It ends at the polygon
    // nearest the goal, the last one before the gap.
    EXPECT_EQ(unreachable.end, kNavMeshSuccess | kNavMeshPartialResult);
    ASSERT_EQ(unreachable.path.size(), 12u);
    EXPECT_EQ(unreachable.path.back(), PolyAt(23, 1));

    // Four nodes cover only the polygons at x 1, 3, 5 and 7, so the path is cut at 7.
    NavMeshQuery* tiny = NavMeshQuery::Create(m_Store, 4);
    ASSERT_NE(tiny, nullptr);
    const SearchResult cut = Search(*tiny, start, far, m_Filter);
    EXPECT_TRUE(NavMeshStatusDetail(cut.end, kNavMeshOutOfNodes)) << std::hex << cut.end;
    EXPECT_TRUE(NavMeshStatusDetail(cut.end, kNavMeshPartialResult)) << std::hex << cut.end;
    ASSERT_FALSE(cut.path.empty());
    EXPECT_LE(cut.path.size(), 4u);
    EXPECT_EQ(cut.path.front(), PolyAt(1, 1));
    EXPECT_EQ(cut.path.back(), PolyAt(7, 1));
    NavMeshQuery::Destroy(tiny);
}

TEST_F(NavigationPathSearch, CopyHonoursTheBufferExactly)
{
    AddGrid(Corridor(0));
    const float start[3] = {1, 0, 1}, end[3] = {7, 0, 1};
    struct Case
    {
        int maxPath;
        int count;
        bool tooSmall;
    };
    // The flag is set once the limit is reached: 4 out of 4 copies the whole path and still
    // reports a small buffer. Only spare room, as with 8, gives a plain success.
    for (const Case& c : {Case{8, 4, false}, Case{4, 4, true}, Case{2, 2, true}, Case{0, 0, true}})
    {
        ASSERT_EQ(m_Query->BeginPathSearch(PolyAt(1, 1), PolyAt(7, 1), start, end, &m_Filter), kNavMeshInProgress);
        ASSERT_EQ(m_Query->StepPathSearch(100, nullptr), kNavMeshSuccess);
        int count = 0;
        ASSERT_EQ(m_Query->EndPathSearch(&count), kNavMeshSuccess);
        EXPECT_EQ(count, 4);
        // Filled with 77 so that a write beyond the copied count shows. Nine entries leave one
        // spare behind the largest limit of 8.
        std::vector<NavRef> path(9, 77);
        int copied = -1;
        const NavMeshStatus status = m_Query->CopyPathResult(path.data(), &copied, c.maxPath);
        EXPECT_EQ(copied, c.count) << c.maxPath;
        EXPECT_EQ(NavMeshStatusDetail(status, kNavMeshBufferTooSmall), c.tooSmall) << c.maxPath;
        EXPECT_EQ(path[size_t(c.count)], 77u) << "written past what was copied";
        // Copying cleared the search.
        EXPECT_EQ(m_Query->CopyPathResult(path.data(), &copied, 8), kNavMeshFailure);
    }
}

TEST_F(NavigationPathSearch, OneWayOffMeshLinkIsTakenOnlyFromItsStart)
{
    AddGrid(Corridor(0));
    // Tile 1 stays empty, so the link from x 7 to x 17 is the only way across.
    AddGrid(Corridor(2));
    const float linkStart[3] = {7, 0, 1}, linkEnd[3] = {17, 0, 1};
    const NavRef link = m_Store->AddOffMeshLink(OffMeshLink(linkStart, linkEnd, false));
    ASSERT_NE(link, 0u);
    const float west[3] = {1, 0, 1}, east[3] = {23, 0, 1};

    const SearchResult forward = Search(west, east);
    EXPECT_EQ(forward.end, kNavMeshSuccess);
    // Four polygons, the link and four more polygons: the link takes a place of its own in the
    // path, at index 4.
    ASSERT_EQ(forward.path.size(), 9u);
    EXPECT_EQ(forward.path[4], link);
    EXPECT_EQ(forward.path.back(), PolyAt(23, 1));

    const SearchResult backward = Search(east, west);
    EXPECT_EQ(backward.end, kNavMeshSuccess | kNavMeshPartialResult);
    for (NavRef ref : backward.path)
        EXPECT_NE(ref, link);
}

TEST_F(NavigationPathSearch, AreaCostsChangeTheRoute)
{
    NavTileModel model = MakeNavTileGrid(Tile(0));
    const NavTileGrid grid = Tile(0);
    // Areas must be set before the model is written to a tile. These two cells cover x 2 to 6, on
    // the straight line from start to end.
    for (int column = 1; column <= 2; ++column)
        model.polys[size_t(NavGridCell(grid, column, 0))].area = 1;
    Add(WriteNavTile(model));
    const float start[3] = {1, 0, 1}, end[3] = {7, 0, 1};

    SearchResult cheap = Search(start, end);
    EXPECT_EQ(cheap.path.size(), 4u);

    m_Filter.areaCosts[1] = 10.0f;
    SearchResult dear = Search(start, end);
    EXPECT_EQ(dear.end, kNavMeshSuccess);
    // The detour goes from column 0 up to row 1, along its four cells and down again at column 3:
    // 1 + 4 + 1 polygons.
    EXPECT_EQ(dear.path.size(), 6u);
    for (NavRef ref : dear.path)
        EXPECT_EQ(m_Store->PolyArea(ref), 0) << ref;
}

TEST_F(NavigationPathSearch, ATileRemovedMidSearchFailsTheNextStep)
{
    NavRef tiles[3];
    for (int x = 0; x < 3; ++x)
        tiles[x] = AddGrid(Corridor(x));
    const float start[3] = {1, 0, 1}, end[3] = {23, 0, 1};
    // Tile 1 lies in the middle of the strip and tile 2 holds the goal; losing either must fail
    // the search.
    for (int removed : {1, 2})
    {
        ASSERT_EQ(m_Query->BeginPathSearch(PolyAt(1, 1), PolyAt(23, 1), start, end, &m_Filter), kNavMeshInProgress);
        int done = 0;
        // Six steps are too few to cross twelve polygons, so the removal hits a search that is
        // still running.
        ASSERT_EQ(m_Query->StepPathSearch(6, &done), kNavMeshInProgress);
        EXPECT_EQ(done, 6);
        ASSERT_EQ(m_Store->RemoveTile(tiles[removed], nullptr, nullptr), kNavMeshSuccess);
        EXPECT_EQ(m_Query->StepPathSearch(100, &done), kNavMeshFailure) << removed;
        int count = -1;
        EXPECT_EQ(m_Query->EndPathSearch(&count), kNavMeshFailure);
        EXPECT_EQ(count, 0);
        // Blobs are kept in the order the tiles were added, so the index matches. Putting the tile
        // back gives the next round a whole strip.
        std::vector<unsigned char>& blob = m_Blobs[size_t(removed)];
        ASSERT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, &tiles[removed]), kNavMeshSuccess);
    }
}

TEST_F(NavigationPathSearch, PartialEndFollowsTheExistingPath)
{
    for (int x = 0; x < 2; ++x)
        AddGrid(Corridor(x));
    const float start[3] = {1, 0, 1}, end[3] = {15, 0, 1};
    const NavRef existing[3] = {PolyAt(1, 1), PolyAt(3, 1), PolyAt(15, 1)};
    ASSERT_EQ(m_Query->BeginPathSearch(PolyAt(1, 1), PolyAt(15, 1), start, end, &m_Filter), kNavMeshInProgress);
    ASSERT_EQ(m_Query->StepPathSearch(2, nullptr), kNavMeshInProgress);
    int count = 0;
    EXPECT_EQ(m_Query->EndPathSearchPartial(existing, 0, &count), kNavMeshFailure);
    // The result ends at the last polygon of the given path that the search reached, here the one
    // at x 3. The refused call with an empty path left the search usable.
    ASSERT_EQ(m_Query->EndPathSearchPartial(existing, 3, &count), kNavMeshSuccess);
    NavRef path[8];
    int copied = 0;
    ASSERT_EQ(m_Query->CopyPathResult(path, &copied, 8), kNavMeshSuccess);
    ASSERT_EQ(copied, 2);
    EXPECT_EQ(path[1], PolyAt(3, 1));
}

TEST_F(NavigationPathSearch, PointsOnPolygons)
{
    NavTileGrid sloped = Tile(0);
    // The surface rises 0.5 per unit of x: 0 at x 0, 0.5 at x 1 and 1.0 at x 2.
    sloped.slope = 0.5f;
    AddGrid(sloped);
    const NavRef ref = PolyAt(1, 1, 0.5f);
    ASSERT_NE(ref, 0u);
    struct Case
    {
        const char* name;
        float x, z;
        float height;
    };
    // The polygon covers x 0..2: outside its detail triangles the height is the nearest edge's.
    const Case cases[] = {
        {"inside", 1.0f, 1.0f, 0.5f}, {"west of it", -3.0f, 1.0f, 0.0f}, {"east of it", 5.0f, 1.5f, 1.0f}};
    for (const Case& c : cases)
    {
        // y 9 is far off the surface, to show that the height found does not depend on it.
        const float position[3] = {c.x, 9.0f, c.z};
        float height = 0.0f;
        EXPECT_EQ(m_Query->PolyHeight(ref, position, &height), kNavMeshSuccess) << c.name;
        EXPECT_NEAR(height, c.height, 1e-5f) << c.name;
    }
    const float outside[3] = {5.0f, 9.0f, 1.0f};
    float closest[3];
    ASSERT_EQ(m_Query->ClosestPointOnPoly(ref, outside, closest), kNavMeshSuccess);
    // x 5 is pulled back to the polygon's edge at x 2, where the slope has reached 1.0.
    EXPECT_NEAR(closest[0], 2.0f, 1e-5f);
    EXPECT_NEAR(closest[1], 1.0f, 1e-5f);
    // The boundary query keeps an inside position as it is, height included.
    const float inside[3] = {1.0f, 9.0f, 1.0f};
    ASSERT_EQ(m_Query->ClosestPointOnPolyBoundary(ref, inside, closest), kNavMeshSuccess);
    EXPECT_NEAR(closest[1], 9.0f, 1e-5f);
    ASSERT_EQ(m_Query->ClosestPointOnPoly(ref, inside, closest), kNavMeshSuccess);
    EXPECT_NEAR(closest[1], 0.5f, 1e-5f);
    float height;
    EXPECT_EQ(m_Query->PolyHeight(ref ^ (NavRef(1) << 48), outside, &height), kNavMeshFailure | kNavMeshInvalidParam);

    const float centre[3] = {1, 0.5f, 1}, extents[3] = {1, 1, 1};
    // Starts nonzero so that the reset to 0 can be seen. Finding nothing is still a success, so a
    // caller must check the reference as well as the status.
    NavRef nearest = 1;
    float point[3];
    NavQueryFilter none;
    none.includeFlags = 0;
    EXPECT_EQ(m_Query->FindNearestPoly(centre, extents, none, &nearest, point), kNavMeshSuccess);
    EXPECT_EQ(nearest, 0u);
    EXPECT_EQ(m_Query->FindNearestPoly(centre, extents, m_Filter, &nearest, point), kNavMeshSuccess);
    EXPECT_EQ(nearest, ref);
}

TEST_F(NavigationPathSearch, AreaCostsOfPolygonsAndOffMeshLinks)
{
    NavTileGrid tile = Corridor(0);
    tile.area = 2;
    AddGrid(tile);
    const float a[3] = {1, 0, 1}, b[3] = {7, 0, 1};
    NavOffMeshLinkParams plain = OffMeshLink(a, b, true);
    plain.area = 0x0103;  // the low byte is the area
    NavOffMeshLinkParams overridden = plain;
    // Differs from the plain link in the override alone, so 7.0 against 4.0 below shows that the
    // override wins over the area's cost.
    overridden.costOverride = 7.0f;
    const NavRef plainRef = m_Store->AddOffMeshLink(plain), overriddenRef = m_Store->AddOffMeshLink(overridden);
    ASSERT_NE(plainRef, 0u);
    ASSERT_NE(overriddenRef, 0u);
    m_Filter.areaCosts[2] = 2.5f;
    m_Filter.areaCosts[3] = 4.0f;
    EXPECT_EQ(m_Query->AreaCostOf(m_Filter, PolyAt(1, 1)), 2.5f);
    EXPECT_EQ(m_Query->AreaCostOf(m_Filter, plainRef), 4.0f);
    EXPECT_EQ(m_Query->AreaCostOf(m_Filter, overriddenRef), 7.0f);
}
