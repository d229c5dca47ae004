/*
 * Drives a navigation store through its public calls to pin down how off-mesh links attach to
 * polygons, wait for tiles, allow one-way travel and refuse bad references. The tests share a
 * fixture that builds links from coordinates and finds polygons by position. A link's state is
 * read from two sides, its own list of polygons and the polygons' entries back into it, and both
 * must agree as tiles and links come and go. Tiles measure 8 by 8 units with polygons of 2 by 2,
 * which decides where each coordinate lands.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>

#include "Runtime/Navigation/Tests/NavigationTestFixture.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
class NavigationOffMeshLinks : public NavigationStoreFixture
{
protected:
    // All values besides the two positions and the direction are fixed, because the tests compare
    // against them: flag bit 3, the low byte of area 0x1203 and user id 4711.
    static NavOffMeshLinkParams Link(float sx, float sy, float sz, float ex, float ey, float ez, bool bothWays)
    {
        NavOffMeshLinkParams params;
        // Clears every byte first, so a field not set below reads as zero and not as stack
        // contents.
        memset(&params, 0, sizeof(params));
        const float start[3] = {sx, sy, sz}, end[3] = {ex, ey, ez};
        memcpy(params.startPos, start, sizeof(start));
        memcpy(params.endPos, end, sizeof(end));
        params.radius = 0.5f;
        params.costOverride = -1.0f;
        params.directionFlags = bothWays ? 1 : 0;
        params.polyFlags = 1u << 3;
        params.area = 0x1203;
        params.linkType = 2;
        params.userId = 4711;
        return params;
    }

    // The links of a polygon that lead to the off-mesh link, with the end they enter.
    std::vector<int> EntriesInto(NavRef poly, NavRef link) const
    {
        // A polygon can carry both ends of one link, hence a list: {0} means it can be entered at
        // the start only, and an empty list means no way in from here.
        std::vector<int> ends;
        for (const NavPolyLink& l : LinksOf(poly))
            if (l.ref == link)
                ends.push_back(l.edge);
        return ends;
    }

    // Searches only 0.01 to each side, so the point must lie on the wanted polygon, but 1 up and
    // down from height 0.
    NavRef PolyAt(float x, float z) const
    {
        const float centre[3] = {x, 0, z}, extents[3] = {0.01f, 1, 0.01f};
        return m_Store->FindNearestPoly(centre, extents, nullptr);
    }
};

NavTileGrid Tile(int x, int y = 0, float height = 0)
{
    NavTileGrid grid;
    grid.tileX = x;
    grid.tileY = y;
    grid.height = height;
    return grid;
}
}  // namespace

TEST_F(NavigationOffMeshLinks, AStoreWithoutTilesTakesNoLink)
{
    EXPECT_EQ(m_Store->AddOffMeshLink(Link(1, 0, 1, 5, 0, 5, true)), 0u);
    // A refused link returns 0 and must not move the stamp, which is still 1.
    EXPECT_EQ(m_Store->ChangeStamp(), 1);
}

TEST_F(NavigationOffMeshLinks, EndsAttachBothWaysOrOneWay)
{
    AddGrid(Tile(0));
    const NavRef startPoly = PolyAt(1, 1), endPoly = PolyAt(7, 7);
    // Each round ends by removing its link, so the one-way round begins from the same bare
    // polygons as the two-way one.
    for (bool bothWays : {true, false})
    {
        SCOPED_TRACE(bothWays ? "both ways" : "one way");
        const int stamp = m_Store->ChangeStamp();
        const NavRef link = m_Store->AddOffMeshLink(Link(1, 0.3f, 1, 7, 0.2f, 7, bothWays));
        ASSERT_NE(link, 0u);
        EXPECT_EQ(NavRefKind(link), kNavRefOffMeshLink);
        EXPECT_EQ(NavRefTileSlot(link), 0u);
        EXPECT_EQ(m_Store->ChangeStamp(), stamp + 1);
        EXPECT_TRUE(m_Store->IsValidRef(link));
        const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->ends[0].attached);
        EXPECT_TRUE(record->ends[1].attached);
        // An end keeps two positions: the one asked for and the point on the polygon. The start
        // was asked for at 0.3 and lands on 0.0.
        EXPECT_FLOAT_EQ(record->ends[0].attachedPos[1], 0.0f) << "on the surface";
        EXPECT_FLOAT_EQ(record->ends[1].pos[1], 0.2f) << "as asked";
        EXPECT_EQ(record->userId, 4711);

        // The link's own list: end 1 (newest first), then end 0.
        const std::vector<NavPolyLink> own = LinksOf(link);
        ASSERT_EQ(own.size(), 2u);
        EXPECT_EQ(own[0].ref, endPoly);
        EXPECT_EQ(own[0].edge, 1);
        EXPECT_EQ(own[1].ref, startPoly);
        EXPECT_EQ(own[1].edge, 0);
        EXPECT_EQ(own[1].side, kNavLinkInternalSide);
        EXPECT_EQ(EntriesInto(startPoly, link), std::vector<int>{0});
        // One way shows in the missing entry at the far polygon; the link's own list names both
        // ends in either case.
        EXPECT_EQ(EntriesInto(endPoly, link), bothWays ? std::vector<int>{1} : std::vector<int>{});

        // Entered from either side, the points asked for, from the near end to the far one.
        float start[3], end[3];
        ASSERT_EQ(m_Store->OffMeshLinkEndpoints(startPoly, link, start, end), kNavMeshSuccess);
        EXPECT_FLOAT_EQ(start[0], 1);
        EXPECT_FLOAT_EQ(start[1], 0.3f);
        EXPECT_FLOAT_EQ(end[0], 7);
        // This holds in the one-way round too, although endPoly then has no entry into the link:
        // the answer depends on where the ends are attached, not on the direction of travel.
        ASSERT_EQ(m_Store->OffMeshLinkEndpoints(endPoly, link, start, end), kNavMeshSuccess);
        EXPECT_FLOAT_EQ(start[0], 7);
        EXPECT_FLOAT_EQ(start[1], 0.2f);
        EXPECT_FLOAT_EQ(end[0], 1);
        // (4, 4) is a corner of inner polygons that carry neither end, so whichever is found must
        // fail. The link reference is good, so kNavMeshInvalidParam is not set.
        EXPECT_EQ(m_Store->OffMeshLinkEndpoints(PolyAt(4, 4), link, start, end), kNavMeshFailure);

        // Polygon queries skip the link; flag and area queries answer for it.
        NavRef neighbours[6];
        m_Store->PolyVertsAndNeighbours(startPoly, nullptr, neighbours, 1);
        for (NavRef n : neighbours)
            EXPECT_NE(n, link);
        EXPECT_EQ(m_Store->PolyFlags(link), 1u << 3);
        EXPECT_EQ(m_Store->PolyArea(link), 0x03) << "the low byte";

        ASSERT_EQ(m_Store->RemoveOffMeshLink(link), kNavMeshSuccess);
        // Removal has to unhook the polygons' lists as well, or a polygon would still lead to a
        // slot that can be reused.
        EXPECT_TRUE(EntriesInto(startPoly, link).empty());
        EXPECT_TRUE(EntriesInto(endPoly, link).empty());
        EXPECT_FALSE(m_Store->IsValidRef(link));
        EXPECT_EQ(m_Store->ChangeStamp(), stamp + 2);
    }
}

TEST_F(NavigationOffMeshLinks, AnEndOutOfReachWaitsForATileAtItsCoordinate)
{
    AddGrid(Tile(0));
    // Start 0.6 over the surface with a climb of 0.5; end over the empty tile (1, 0).
    const NavRef link = m_Store->AddOffMeshLink(Link(2, 0.6f, 2, 12, 0.2f, 4, true));
    ASSERT_NE(link, 0u);
    const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
    // The link is accepted with neither end attached; it only has no connections yet.
    EXPECT_FALSE(record->ends[0].attached);
    EXPECT_FALSE(record->ends[1].attached);
    EXPECT_TRUE(LinksOf(link).empty());

    // A tile well below the end does not reach it; one within reach at its coordinate does.
    const NavRef low = AddGrid(Tile(1, 0, -2.0f));
    EXPECT_FALSE(m_Store->OffMeshLinkByRef(link)->ends[1].attached);
    ASSERT_EQ(m_Store->RemoveTile(low, nullptr, nullptr), kNavMeshSuccess);
    // A surface at 0.1 under an end at 0.2 leaves a gap of 0.1, within the climb of 0.5. The tile
    // at -2.0 left 2.2.
    const NavRef reach = AddGrid(Tile(1, 0, 0.1f), 2);
    record = m_Store->OffMeshLinkByRef(link);
    EXPECT_TRUE(record->ends[1].attached);
    EXPECT_FALSE(record->ends[0].attached) << "still 0.6 above its polygon";
    EXPECT_FLOAT_EQ(record->ends[1].attachedPos[1], 0.1f);
    const std::vector<NavPolyLink> own = LinksOf(link);
    ASSERT_EQ(own.size(), 1u);
    // Compared through TileByRef, because a polygon's reference also carries its index and so need
    // not equal the tile's.
    EXPECT_EQ(m_Store->TileByRef(own[0].ref), m_Store->TileByRef(reach));
    EXPECT_EQ(EntriesInto(own[0].ref, link), std::vector<int>{1});
}

TEST_F(NavigationOffMeshLinks, RemovingTheTileUnderAnEndDetachesItUntilTheTileReturns)
{
    AddGrid(Tile(0));
    NavRef east = AddGrid(Tile(1));
    const NavRef link = m_Store->AddOffMeshLink(Link(2, 0, 2, 12, 0, 4, true));
    // The newest link comes first, so front() is end 1, the one over the east tile.
    const NavRef endPoly = LinksOf(link).front().ref;
    ASSERT_EQ(m_Store->TileByRef(endPoly), m_Store->TileByRef(east));
    // Copied while the last blob is still the east tile's, so the same tile can be added again
    // below.
    std::vector<unsigned char> blob = m_Blobs.back();

    const int stamp = m_Store->ChangeStamp();
    ASSERT_EQ(m_Store->RemoveTile(east, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_EQ(m_Store->ChangeStamp(), stamp) << "tiles leave the stamp alone";
    const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
    EXPECT_TRUE(record->ends[0].attached);
    EXPECT_FALSE(record->ends[1].attached);
    const std::vector<NavPolyLink> own = LinksOf(link);
    ASSERT_EQ(own.size(), 1u);
    // Only end 0 is left in the list; the entry for end 1 had to go with its polygon.
    EXPECT_EQ(own[0].edge, 0);

    east = Add(blob);
    record = m_Store->OffMeshLinkByRef(link);
    EXPECT_TRUE(record->ends[1].attached);
    EXPECT_EQ(LinksOf(link).size(), 2u);
    // The polygon is looked up afresh in the returned tile, while the link keeps its reference
    // throughout.
    EXPECT_EQ(EntriesInto(PolyAt(12, 4), link), std::vector<int>{1});
}

TEST_F(NavigationOffMeshLinks, AOneWayEndInANeighbouringTileIsDetachedWithThatTile)
{
    // Tile (0, 0) covers only its lower half; the end lies in its upper half,
    // just short of the border, and attaches across it.
    NavTileGrid half = Tile(0);
    half.rows = 2;
    AddGrid(half);
    const NavRef east = AddGrid(Tile(1));
    // x 7.8 is 0.2 short of the border at 8, less than the link's radius of 0.5, and z 6 is beyond
    // the half tile's limit of 4. The end can only land on the east tile, though its coordinate
    // belongs to tile (0, 0).
    const NavRef link = m_Store->AddOffMeshLink(Link(2, 0, 2, 7.8f, 0, 6, false));
    const std::vector<NavPolyLink> own = LinksOf(link);
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(m_Store->TileByRef(own[0].ref), m_Store->TileByRef(east));
    EXPECT_TRUE(EntriesInto(own[0].ref, link).empty()) << "one way: no entry at the end";

    // The east polygon has no entry back into the link, so walking the lists of the removed tile
    // would not find this end. It must be detached all the same, or the link would keep a
    // reference to a polygon that is gone.
    ASSERT_EQ(m_Store->RemoveTile(east, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_FALSE(m_Store->OffMeshLinkByRef(link)->ends[1].attached);
    ASSERT_EQ(LinksOf(link).size(), 1u) << "no link into the removed tile";
    EXPECT_TRUE(m_Store->IsValidRef(LinksOf(link)[0].ref));
}

TEST_F(NavigationOffMeshLinks, BothEndsOnOnePolygonLeaveWithItsTileEndByEnd)
{
    const NavRef tile = AddGrid(Tile(0));
    std::vector<unsigned char> blob = m_Blobs.back();
    const NavRef poly = PolyAt(1, 1);
    // The polygon's links to its neighbours, counted before the off-mesh link adds an entry.
    const size_t ownLinks = LinksOf(poly).size();
    // One way: only the start has a link back from the polygon.
    const NavRef link = m_Store->AddOffMeshLink(Link(1, 0, 1, 1.5f, 0, 1.5f, false));
    ASSERT_NE(link, 0u);
    EXPECT_EQ(EntriesInto(poly, link), std::vector<int>{0});
    // One end has an entry in the polygon's list to follow and the other has none, so each must be
    // detached in its own right.
    ASSERT_EQ(m_Store->RemoveTile(tile, nullptr, nullptr), kNavMeshSuccess);
    const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
    EXPECT_FALSE(record->ends[0].attached);
    EXPECT_FALSE(record->ends[1].attached);
    EXPECT_TRUE(LinksOf(link).empty());
    // Back again, every link record is whole: each is used once.
    const NavRef again = Add(blob);
    ASSERT_NE(again, 0u);
    const NavRef back = PolyAt(1, 1);
    EXPECT_EQ(LinksOf(back).size(), ownLinks + 1);
    EXPECT_EQ(EntriesInto(back, link), std::vector<int>{0});
    // Link records are told apart by address. One released twice could be handed out twice and
    // turn up in two lists, where the second insert fails.
    std::set<const NavPolyLink*> seen;
    // The tile's reference combined with an index gives the polygon's reference; a null from
    // GetLink ends each list.
    for (int i = 0; i < m_Store->TileByRef(again)->header->polyCount; ++i)
        for (const NavPolyLink* l = m_Store->FirstLink(again | NavRef(i)); l != nullptr; l = m_Store->GetLink(l->next))
            EXPECT_TRUE(seen.insert(l).second);
    for (const NavPolyLink* l = m_Store->FirstLink(link); l != nullptr; l = m_Store->GetLink(l->next))
        EXPECT_TRUE(seen.insert(l).second);
    EXPECT_EQ(LinksOf(link).size(), 2u);
}

TEST_F(NavigationOffMeshLinks, CostOverrideFlagsAndUserId)
{
    AddGrid(Tile(0));
    const NavRef link = m_Store->AddOffMeshLink(Link(1, 0, 1, 3, 0, 3, true));
    const int stamp = m_Store->ChangeStamp();
    // The negative -5 is stored as -1, while the 0 set further down is kept as a real cost.
    ASSERT_EQ(m_Store->SetOffMeshLinkCostOverride(link, -5.0f), kNavMeshSuccess);
    EXPECT_EQ(m_Store->OffMeshLinkByRef(link)->costOverride, -1.0f);
    ASSERT_EQ(m_Store->SetOffMeshLinkCostOverride(link, 2.5f), kNavMeshSuccess);
    EXPECT_EQ(m_Store->OffMeshLinkByRef(link)->costOverride, 2.5f);
    ASSERT_EQ(m_Store->SetOffMeshLinkCostOverride(link, 0.0f), kNavMeshSuccess);
    EXPECT_EQ(m_Store->OffMeshLinkByRef(link)->costOverride, 0.0f);
    ASSERT_EQ(m_Store->SetOffMeshLinkFlags(link, 0), kNavMeshSuccess);
    EXPECT_EQ(m_Store->PolyFlags(link), 0u);
    // Three cost changes and one flag change make four. The first counts too, although the link
    // was created with -1 and still has it.
    EXPECT_EQ(m_Store->ChangeStamp(), stamp + 4);
    int32_t id = 0;
    ASSERT_EQ(m_Store->OffMeshLinkUserId(link, &id), kNavMeshSuccess);
    EXPECT_EQ(id, 4711);

    // The stamp steps over 0, so -1 is followed by 1, and INT_MAX by INT_MIN. Stamps can therefore
    // be compared for equality but not for order.
    const struct
    {
        int stamp, next;
    } stamps[] = {{1, 2}, {-1, 1}, {INT_MAX, INT_MIN}, {-2, -1}};
    for (const auto& s : stamps)
        EXPECT_EQ(NavNextChangeStamp(s.stamp), s.next) << s.stamp;
}

TEST_F(NavigationOffMeshLinks, BadReferencesAreRefusedAndChangeNothing)
{
    const NavRef tile = AddGrid(Tile(0));
    const NavRef link = m_Store->AddOffMeshLink(Link(1, 0, 1, 3, 0, 3, true));
    const NavRef removed = m_Store->AddOffMeshLink(Link(1, 0, 1, 3, 0, 3, true));
    ASSERT_EQ(m_Store->RemoveOffMeshLink(removed), kNavMeshSuccess);
    // Read after the extra link has been added and removed, so that it covers the refused calls
    // alone.
    const int stamp = m_Store->ChangeStamp();
    const NavRef bad[] = {
        0,
        tile | 1,                                      // a polygon
        link + (NavRef(1) << 48),                      // another salt
        removed,                                       // freed
        NavEncodeRef(1, 0, 3, kNavRefOffMeshLink),     // a slot never used
        NavEncodeRef(1, 0, 4000, kNavRefOffMeshLink),  // past the pool
    };
    for (NavRef ref : bad)
    {
        int32_t id = 0;
        float a[3], b[3];
        // Each call has to check the reference for itself. kNavMeshInvalidParam marks a bad
        // reference, unlike the plain failure for a polygon at neither end.
        EXPECT_EQ(m_Store->RemoveOffMeshLink(ref), kNavMeshFailure | kNavMeshInvalidParam) << ref;
        EXPECT_EQ(m_Store->SetOffMeshLinkCostOverride(ref, 1), kNavMeshFailure | kNavMeshInvalidParam) << ref;
        EXPECT_EQ(m_Store->SetOffMeshLinkFlags(ref, 1), kNavMeshFailure | kNavMeshInvalidParam) << ref;
        EXPECT_EQ(m_Store->OffMeshLinkUserId(ref, &id), kNavMeshFailure | kNavMeshInvalidParam) << ref;
        EXPECT_EQ(m_Store->OffMeshLinkEndpoints(tile, ref, a, b), kNavMeshFailure | kNavMeshInvalidParam) << ref;
        EXPECT_EQ(m_Store->OffMeshLinkByRef(ref), nullptr) << ref;
    }
    EXPECT_EQ(m_Store->ChangeStamp(), stamp);
    EXPECT_TRUE(m_Store->IsValidRef(link));
    EXPECT_EQ(LinksOf(link).size(), 2u);
}

TEST_F(NavigationOffMeshLinks, SaltsWrapWithinSixteenBitsAfterManyReuses)
{
    AddGrid(Tile(0));
    const NavRef first = m_Store->AddOffMeshLink(Link(1, 0, 1, 3, 0, 3, true));
    NavRef ref = first;
    bool wrapped = false;
    // There are 65,535 nonzero salts, so 65,536 reuses must pass from 0xFFFF to 1 whatever salt
    // the slot starts with.
    for (int i = 0; i < 0x10000; ++i)
    {
        ASSERT_EQ(m_Store->RemoveOffMeshLink(ref), kNavMeshSuccess);
        // The old reference must fail as soon as the link is gone, before the slot is filled
        // again.
        ASSERT_FALSE(m_Store->IsValidRef(ref));
        const NavRef next = m_Store->AddOffMeshLink(Link(1, 0, 1, 3, 0, 3, true));
        ASSERT_EQ(NavRefIndex(next), NavRefIndex(first)) << "the slot is reused";
        ASSERT_NE(NavRefSalt(next), 0u);
        wrapped = wrapped || (NavRefSalt(ref) == 0xFFFF && NavRefSalt(next) == 1);
        ref = next;
        ASSERT_TRUE(m_Store->IsValidRef(ref));
    }
    EXPECT_TRUE(wrapped);
    // With one link alive at a time the same slot serves every round, so the pool has no reason to
    // grow.
    EXPECT_EQ(m_Store->GetOffMeshLinkCapacity(), 4);
    EXPECT_EQ(LinksOf(ref).size(), 2u) << "no links left behind";
    EXPECT_EQ(EntriesInto(PolyAt(1, 1), ref), std::vector<int>{0});
}

namespace
{
// Removing a link finds its records through the link itself, and a tile
// finds the links that wait for it or hang on it through the links' tile
// coordinates: no walk over all links or all of a polygon's links.
TEST_F(NavigationOffMeshLinks, ManyLinksComeAndGoWithoutWalkingEveryLink)
{
    const double start = ThreadCPUSeconds();
    AddGrid(Tile(0));
    const NavRef poly = PolyAt(1, 1);
    const size_t ownLinks = LinksOf(poly).size();
    // 60,000 links both ways on one polygon (near the store's cap), removed
    // oldest first: each link back from the polygon lies at the far end of
    // its list.
    std::vector<NavRef> links;
    for (int i = 0; i < 60000; ++i)
    {
        links.push_back(m_Store->AddOffMeshLink(Link(1, 0, 1, 1.5f, 0, 1.5f, true)));
        ASSERT_NE(links.back(), 0u) << i;
    }
    // Both ends sit on one polygon and both can be entered, so a link adds two entries: 60,000
    // links give 120,000.
    EXPECT_EQ(LinksOf(poly).size(), ownLinks + 120000);
    // Walking the polygon's list to its far end would pass about 60,000 entries per removal on
    // average, some 3.6 billion in all, which the time limit at the end would catch.
    for (NavRef link : links)
        ASSERT_EQ(m_Store->RemoveOffMeshLink(link), kNavMeshSuccess);
    EXPECT_EQ(LinksOf(poly).size(), ownLinks);

    // 50,000 links waiting over 5,000 tile coordinates, then the tiles
    // come, each taking its ten, and go again.
    const int tiles = 5000, perTile = 10;
    links.clear();
    for (int t = 0; t < tiles; ++t)
        for (int k = 0; k < perTile; ++k)
        {
            const float x = float(t) * 8.0f;
            // z 81 and 87 lie in tile row 10, which spans 80 to 88, and both ends fall in column
            // t. Even k goes both ways and odd k one way, so each tile gets five of each.
            links.push_back(m_Store->AddOffMeshLink(Link(x + 1, 0, 81, x + 7, 0, 87, k % 2 == 0)));
            ASSERT_NE(links.back(), 0u);
        }
    EXPECT_FALSE(m_Store->OffMeshLinkByRef(links[0])->ends[0].attached);
    std::vector<NavRef> added;
    for (int t = 0; t < tiles; ++t)
    {
        added.push_back(AddGrid(Tile(t, 10)));
        ASSERT_NE(added.back(), 0u);
    }
    for (NavRef link : links)
    {
        const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
        ASSERT_TRUE(record->ends[0].attached && record->ends[1].attached);
    }
    // x 623, z 87 is the far end in tile 77. Its first link, with k = 0, can be entered there; the
    // next, with k = 1, cannot.
    const NavRef endPoly = PolyAt(8 * 77 + 7, 87);
    EXPECT_EQ(EntriesInto(endPoly, links[77 * perTile]), std::vector<int>{1});
    EXPECT_TRUE(EntriesInto(endPoly, links[77 * perTile + 1]).empty()) << "one way";
    for (NavRef tile : added)
        ASSERT_EQ(m_Store->RemoveTile(tile, nullptr, nullptr), kNavMeshSuccess);
    for (NavRef link : links)
    {
        const NavOffMeshLink* record = m_Store->OffMeshLinkByRef(link);
        ASSERT_FALSE(record->ends[0].attached || record->ends[1].attached);
        ASSERT_TRUE(LinksOf(link).empty());
    }
    // One budget of 10 seconds covers both halves of the test, multiplied by the scale for
    // sanitizer builds.
    EXPECT_LT(ThreadCPUSeconds() - start, 10.0 * kSanitizerTimeScale);
}
}  // namespace
