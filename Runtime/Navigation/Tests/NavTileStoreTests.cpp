/*
 * Checks the store that holds the tiles: references and their reuse, ownership of tile memory,
 * links inside and between tiles, and box and nearest-polygon searches. A reference combines a
 * salt, a tile slot and a polygon index, so the tests build polygon references by or-ing an index
 * into the tile's reference. Adding a tile links it to its neighbours in both directions, and
 * removing it undoes this. Tests that reuse a coordinate on the same surface must therefore remove
 * the old tile first. The timed tests guard against work that grows with the square of the edge or
 * tile count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "Runtime/Navigation/Tests/NavigationTestFixture.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
class NavigationTileStore : public NavigationStoreFixture
{
protected:
    // Every border link held by the polygons of one tile.
    std::vector<NavPolyLink> BorderLinksOfTile(NavRef tileRef) const
    {
        std::vector<NavPolyLink> links;
        const NavTile* tile = m_Store->TileByRef(tileRef);
        for (int i = 0; tile != nullptr && i < tile->header->polyCount; ++i)
            for (const NavPolyLink& link : BorderLinksOf(tileRef | NavRef(i)))
                links.push_back(link);
        return links;
    }
};

NavTileGrid Grid(int tileX, int cells)
{
    NavTileGrid grid;
    grid.tileX = tileX;
    grid.cells = cells;
    return grid;
}

// Collects what a box query hands over. It keeps the size of each batch as well as the references,
// which are copied, so nothing depends on the arrays after the call returns.
class BatchRecorder : public NavPolyCallback
{
public:
    void Process(const NavTile*, const NavRef* refs, const NavPoly* const*, int count) override
    {
        batches.push_back(count);
        refsSeen.insert(refsSeen.end(), refs, refs + count);
    }
    std::vector<int> batches;
    std::vector<NavRef> refsSeen;
};
}  // namespace

// The salt starts at bit 48, the slot at bit 20 and the polygon index at bit 0. The second tile
// loaded sits in slot 1 with salt 1, and its 2 by 2 cells have the indices 0 to 3.
TEST_F(NavigationTileStore, ReferencesCarrySaltTileAndPolygon)
{
    AddGrid(Grid(0, 2));
    const NavRef tile = AddGrid(Grid(1, 2));
    EXPECT_EQ(NavRefTileSlot(tile), 1u);
    EXPECT_EQ(NavRefSalt(tile), 1u);
    EXPECT_EQ(tile, (NavRef(1) << 48) | (NavRef(1) << 20));
    const NavRef poly = tile | 3;
    EXPECT_TRUE(m_Store->IsValidRef(poly));
    EXPECT_FALSE(m_Store->IsValidRef(tile | 4)) << "past the polygons";
    const NavTile* resolvedTile;
    const NavPoly* resolvedPoly;
    ASSERT_EQ(m_Store->ResolveRef(poly, &resolvedTile, &resolvedPoly), kNavMeshSuccess);
    EXPECT_EQ(resolvedTile, m_Store->TileByRef(tile));
    EXPECT_EQ(resolvedPoly, &resolvedTile->polys[3]);
    // Reference 0 stands for no polygon and fails without the invalid-parameter bit, unlike a
    // reference that names something which is not there.
    EXPECT_EQ(m_Store->ResolveRef(0, &resolvedTile, &resolvedPoly), kNavMeshFailure);
    EXPECT_EQ(m_Store->ResolveRef(tile | 4, &resolvedTile, &resolvedPoly), kNavMeshFailure | kNavMeshInvalidParam);
    // Adding to the salt gives a reference from a later use of the same slot; the next check keeps
    // the salt but names slot 9, where no tile is.
    EXPECT_EQ(m_Store->ResolveRef(poly + (NavRef(1) << 48), &resolvedTile, &resolvedPoly),
              kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(m_Store->ResolveRef(poly | (NavRef(9) << 20), &resolvedTile, &resolvedPoly),
              kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(m_Store->TileBaseRef(nullptr), 0u);
    EXPECT_EQ(m_Store->TileRefAt(1, 1, 0), tile);
    EXPECT_EQ(m_Store->TileRefAt(2, 1, 0), 0u);
    int x, y;
    // Coordinates are rounded down and not towards zero: -0.5 / 8 falls in tile -1, and 17 / 8 =
    // 2.125 in tile 2.
    const float position[3] = {-0.5f, 0, 17};
    m_Store->TileCoordOf(position, x, y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 2);
}

// Removing a tile changes the salt that its slot will use next, so references kept from before
// stop matching even when the same bytes are loaded into the same slot again.
TEST_F(NavigationTileStore, StaleReferencesNeverResolveAndSaltsWrapToOne)
{
    const NavRef first = AddGrid(Grid(0, 2));
    const NavRef poly = first | 1;
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_EQ(m_Store->RemoveTile(first, &data, &size), kNavMeshSuccess);
    EXPECT_FALSE(m_Store->IsValidRef(poly));
    EXPECT_EQ(m_Store->TileByRef(first), nullptr);
    // The slot is used again: the old reference still names nothing.
    const NavRef second = Add(std::vector<unsigned char>(data, data + size));
    EXPECT_EQ(NavRefTileSlot(second), NavRefTileSlot(first));
    EXPECT_NE(NavRefSalt(second), NavRefSalt(first));
    EXPECT_FALSE(m_Store->IsValidRef(poly));
    EXPECT_TRUE(m_Store->IsValidRef(second | 1));
    // Queries on a stale reference answer with 0 or null instead of the data of the tile now in
    // that slot.
    EXPECT_EQ(m_Store->PolyFlags(poly), 0u);
    EXPECT_EQ(m_Store->FirstLink(poly), nullptr);
    EXPECT_EQ(m_Store->RemoveTile(first, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam);

    // Round the whole salt range.
    NavRef ref = second;
    std::vector<unsigned char>& blob = Keep(WriteNavTile(MakeNavTileGrid(Grid(3, 1))));
    std::set<uint32_t> seen;
    // Every pass removes and reloads one tile, so its slot is reused and the salt moves on. The
    // bound covers the whole 16-bit range; the loop leaves as soon as the step after 0xFFFF has
    // been checked.
    for (int i = 0; i < 0x10000; ++i)
    {
        ASSERT_EQ(m_Store->RemoveTile(ref, nullptr, nullptr), kNavMeshSuccess);
        ASSERT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, &ref), kNavMeshSuccess);
        const uint32_t salt = NavRefSalt(ref);
        // Salt 0 must be skipped: in slot 0, polygon 0 would then have the reference 0, which
        // means none.
        ASSERT_NE(salt, 0u);
        if (salt == 0xFFFF)
        {
            ASSERT_EQ(m_Store->RemoveTile(ref, nullptr, nullptr), kNavMeshSuccess);
            ASSERT_EQ(m_Store->AddTile(blob.data(), int(blob.size()), 0, 1, &ref), kNavMeshSuccess);
            EXPECT_EQ(NavRefSalt(ref), 1u);
            break;
        }
    }
    EXPECT_TRUE(m_Store->IsValidRef(ref));
}

TEST_F(NavigationTileStore, RemovingRefusesReferencesToNoTile)
{
    const NavRef tile = AddGrid(Grid(0, 1));
    // In order: no reference, a slot beyond the tile, the highest bit of the slot field, a salt
    // the slot does not have, and salt 1 on slot 2, which was never filled. The last two show that
    // neither the slot nor the salt is enough on its own.
    const NavRef cases[] = {0, tile | (NavRef(4) << 20), tile | (NavRef(1 << 27) << 20), tile + (NavRef(3) << 48),
                            (NavRef(1) << 48) | (NavRef(2) << 20)};
    for (NavRef ref : cases)
        EXPECT_EQ(m_Store->RemoveTile(ref, nullptr, nullptr), kNavMeshFailure | kNavMeshInvalidParam) << ref;
    EXPECT_EQ(m_Store->GetTileCount(), 1);
}

TEST_F(NavigationTileStore, OwnedBlobsAreFreedThroughTheHookOthersHandedBack)
{
    const std::vector<unsigned char> blob = WriteNavTile(MakeNavTileGrid(Grid(0, 2)));
    unsigned char* owned = CopyToNavTileMemory(blob);
    NavRef ownedRef = 0;
    // With kNavTileFreeData the store takes over the memory, which is why the blob is first copied
    // into memory from the matching allocator.
    ASSERT_EQ(m_Store->AddTile(owned, int(blob.size()), kNavTileFreeData, 1, &ownedRef), kNavMeshSuccess);
    EXPECT_EQ(m_Store->TileByRef(ownedRef)->data, owned) << "used in place";
    // Non-null and non-zero on purpose, so the test sees that removal overwrites both outputs when
    // it has nothing to hand back.
    unsigned char* out = owned;
    int outSize = 7;
    NavTestHooks::Freed().clear();
    ASSERT_EQ(m_Store->RemoveTile(ownedRef, &out, &outSize), kNavMeshSuccess);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outSize, 0);
    EXPECT_EQ(std::count(NavTestHooks::Freed().begin(), NavTestHooks::Freed().end(), owned), 1);

    std::vector<unsigned char>& kept = Keep(blob);
    NavRef keptRef = 0;
    ASSERT_EQ(m_Store->AddTile(kept.data(), int(kept.size()), 0, 1, &keptRef), kNavMeshSuccess);
    NavTestHooks::Freed().clear();
    ASSERT_EQ(m_Store->RemoveTile(keptRef, &out, &outSize), kNavMeshSuccess);
    // Without the flag the memory stays the caller's: removal returns the same pointer and size
    // and does not free it.
    EXPECT_EQ(out, kept.data());
    EXPECT_EQ(outSize, int(kept.size()));
    EXPECT_EQ(std::count(NavTestHooks::Freed().begin(), NavTestHooks::Freed().end(), kept.data()), 0);

    // Destroying the store frees what it owns.
    unsigned char* second = CopyToNavTileMemory(blob);
    ASSERT_EQ(m_Store->AddTile(second, int(blob.size()), kNavTileFreeData, 1, nullptr), kNavMeshSuccess);
    NavTestHooks::Freed().clear();
    NavTileStore::Destroy(m_Store);
    // Cleared so that nothing after this can use or destroy the store a second time.
    m_Store = nullptr;
    EXPECT_EQ(std::count(NavTestHooks::Freed().begin(), NavTestHooks::Freed().end(), second), 1);
}

// Compares the links with the neighbour entries of the model, edge by edge in ascending order.
// Those entries are stored as index plus one, with 0 for no neighbour, hence the subtraction. The
// second pass loads its tile next to the first, so border links exist too and have to be filtered
// out by side.
TEST_F(NavigationTileStore, InternalLinksInEdgeOrder)
{
    for (bool triangles : {false, true})
    {
        NavTileGrid grid = Grid(triangles ? 1 : 0, 3);
        grid.triangles = triangles;
        const NavRef tile = AddGrid(grid);
        const NavTileModel model = MakeNavTileGrid(grid);
        for (size_t i = 0; i < model.polys.size(); ++i)
        {
            std::vector<std::pair<int, NavRef>> expected;
            for (int j = 0; j < model.polys[i].vertCount; ++j)
                if (model.polys[i].neis[j] != 0 && !(model.polys[i].neis[j] & kNavBorderEdge))
                    expected.push_back({j, tile | NavRef(model.polys[i].neis[j] - 1)});
            std::vector<std::pair<int, NavRef>> actual;
            for (const NavPolyLink& link : LinksOf(tile | NavRef(i)))
            {
                if (link.side != kNavLinkInternalSide)
                    continue;  // the other tile lies beside this one
                // Links inside a tile always span the whole shared edge, so the portal range is
                // left at 0.
                EXPECT_EQ(link.bmin, 0);
                EXPECT_EQ(link.bmax, 0);
                actual.push_back({link.edge, link.ref});
            }
            EXPECT_EQ(actual, expected) << "polygon " << i;
        }
    }
}

// Two tiles side by side along x; the second one varied.
TEST_F(NavigationTileStore, BorderLinksBothWaysWhereTheEdgesMeet)
{
    struct Case
    {
        const char* name;
        float height;  // of the second tile
        float slopeA, slopeB;
        int firstRowA, rowsA, firstRowB, rowsB;
        uint32_t surfaceB;
        bool detailVertexB;
        bool linked;
    };
    // The surface height is height + slope * x with x in world units. In the case with B sloping
    // down, 2 - 0.25 * 8 = 0 matches A's flat surface at the border, so the edges meet. With A in
    // rows 0 and 1 and B in rows 2 and 3, the two share only the point z = 4, which is not enough
    // for a link. The lifted detail vertex changes nothing, because links compare polygon edges
    // and not the detail surface.
    const Case cases[] = {
        {"level", 0, 0, 0, 0, -1, 0, -1, 1, false, true},
        {"a step below the cell size", 0.2f, 0, 0, 0, -1, 0, -1, 1, false, true},
        {"a step above the cell size", 1.0f, 0, 0, 0, -1, 0, -1, 1, false, false},
        {"sloped, meeting at the border", 0, 0.25f, 0.25f, 0, -1, 0, -1, 1, false, true},
        {"sloped away from each other", 2.0f, 0.0f, -0.25f, 0, -1, 0, -1, 1, false, true},
        {"meeting at end points only", 0, 0, 0, 0, 2, 2, 2, 1, false, false},
        {"another surface", 0, 0, 0, 0, -1, 0, -1, 2, false, false},
        {"a lifted detail vertex on the border", 0, 0, 0, 0, -1, 0, -1, 1, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavTileGrid a = Grid(0, 4), b = Grid(1, 4);
        a.slope = c.slopeA;
        a.firstRow = c.firstRowA;
        a.rows = c.rowsA;
        b.height = c.height;
        b.slope = c.slopeB;
        b.firstRow = c.firstRowB;
        b.rows = c.rowsB;
        b.edgeDetailVertex = c.detailVertexB;
        b.edgeDetailLift = 1.0f;
        const NavRef tileA = AddGrid(a);
        const NavRef tileB = AddGrid(b, c.surfaceB);
        const std::vector<NavPolyLink> fromA = BorderLinksOfTile(tileA);
        const std::vector<NavPolyLink> fromB = BorderLinksOfTile(tileB);
        if (!c.linked)
        {
            EXPECT_TRUE(fromA.empty());
            EXPECT_TRUE(fromB.empty());
        }
        else
        {
            ASSERT_EQ(fromA.size(), 4u);
            ASSERT_EQ(fromB.size(), 4u);
            for (int row = 0; row < 4; ++row)
            {
                // The east edge (2) of A's last column meets the west edge (0) of B's first.
                const std::vector<NavPolyLink> east = BorderLinksOf(tileA | NavRef(NavGridCell(a, 3, row)));
                // Each edge has exactly one partner of equal length, so the portal covers it
                // completely, from 0 to 255. Each link carries the side of its own polygon's edge:
                // 0 for east seen from A, 4 for west seen from B.
                ASSERT_EQ(east.size(), 1u);
                EXPECT_EQ(east[0].ref, tileB | NavRef(NavGridCell(b, 0, row)));
                EXPECT_EQ(east[0].edge, 2);
                EXPECT_EQ(east[0].side, 0);
                EXPECT_EQ(east[0].bmin, 0);
                EXPECT_EQ(east[0].bmax, 255);
                const std::vector<NavPolyLink> west = BorderLinksOf(tileB | NavRef(NavGridCell(b, 0, row)));
                ASSERT_EQ(west.size(), 1u);
                EXPECT_EQ(west[0].ref, tileA | NavRef(NavGridCell(a, 3, row)));
                EXPECT_EQ(west[0].edge, 0);
                EXPECT_EQ(west[0].side, 4);
            }
            // Removing one tile takes the other's links with it.
            ASSERT_EQ(m_Store->RemoveTile(tileB, nullptr, nullptr), kNavMeshSuccess);
            EXPECT_TRUE(BorderLinksOfTile(tileA).empty());
            // The cell in the last column of row 1 keeps its neighbours to the west, north and
            // south.
            EXPECT_EQ(LinksOf(tileA | NavRef(NavGridCell(a, 3, 1))).size(), 3u) << "internal links stay";
            // Both tiles must be gone before the next case, because a second tile at the same
            // coordinate and surface would be refused.
            ASSERT_EQ(m_Store->RemoveTile(tileA, nullptr, nullptr), kNavMeshSuccess);
            continue;
        }
        ASSERT_EQ(m_Store->RemoveTile(tileB, nullptr, nullptr), kNavMeshSuccess);
        ASSERT_EQ(m_Store->RemoveTile(tileA, nullptr, nullptr), kNavMeshSuccess);
    }
}

namespace
{
// One row of quads along a tile's south (side 6) or north (side 2) border,
// split at the given x offsets within the tile (0 and the tile size first
// and last).
NavTileModel StripTile(int tileY, const std::vector<float>& splits, bool south)
{
    NavTileModel model = MakeNavTileGrid(Grid(0, 1));
    model.header.y = tileY;
    // The bounds have to move with the tile coordinate, since the template model was made for y =
    // 0.
    model.header.bmin[2] = float(tileY) * 8.0f;
    model.header.bmax[2] = float(tileY) * 8.0f + 8.0f;
    model.verts.clear();
    model.polys.clear();
    model.details.clear();
    model.detailTris.clear();
    const float size = 8.0f, depth = 0.5f;
    const float z0 = float(tileY) * size + (south ? 0.0f : size - depth);
    const int n = int(splits.size()) - 1;
    // The vertices of the southern row come first and those of the northern row follow, n + 1
    // each. With two quads the rows are 0 to 2 and 3 to 5, so quad 0 uses 0, 3, 4 and 1.
    for (float x : splits)
        model.verts.insert(model.verts.end(), {x, 0.0f, z0});
    for (float x : splits)
        model.verts.insert(model.verts.end(), {x, 0.0f, z0 + depth});
    for (int i = 0; i < n; ++i)
    {
        NavPoly poly;
        memset(&poly, 0, sizeof(poly));
        const uint16_t sw = uint16_t(i), se = uint16_t(i + 1), nw = uint16_t(n + 1 + i), ne = uint16_t(n + 2 + i);
        const uint16_t verts[4] = {sw, nw, ne, se};
        // Neighbours are stored as index plus one: the quad to the west, i - 1, is written as i,
        // and the one to the east, i + 1, as i + 2. The two outer quads carry the border flag with
        // side 4 or 0 instead.
        const uint16_t west = i == 0 ? uint16_t(kNavBorderEdge | 4) : uint16_t(i);
        const uint16_t east = i == n - 1 ? uint16_t(kNavBorderEdge | 0) : uint16_t(i + 2);
        const uint16_t north = south ? 0 : uint16_t(kNavBorderEdge | 2);
        const uint16_t southEdge = south ? uint16_t(kNavBorderEdge | 6) : 0;
        const uint16_t neis[4] = {west, north, east, southEdge};
        std::copy(verts, verts + 4, poly.verts);
        std::copy(neis, neis + 4, poly.neis);
        poly.vertCount = 4;
        poly.flags = 1;
        model.polys.push_back(poly);
        NavPolyDetail detail;
        detail.vertBase = 0;
        detail.vertCount = 0;
        // Taken before the two triangles are appended, so it points at the first of them. They
        // split the quad along its diagonal and use its own four corners only.
        detail.triBase = uint32_t(model.detailTris.size());
        model.detailTris.push_back(NavDetailTri{{0, 1, 2}, 0});
        model.detailTris.push_back(NavDetailTri{{0, 2, 3}, 0});
        detail.triCount = 2;
        model.details.push_back(detail);
    }
    // Drops the template's tree, if any, because its boxes would not match the new polygons.
    model.bvNodes.clear();
    return model;
}

// Many copies of one quad along a tile's south or north border: every
// polygon has an edge on the same whole stretch of the border.
NavTileModel StackedStripTile(int tileY, int count, bool south)
{
    NavTileModel model = StripTile(tileY, {0.0f, 8.0f}, south);
    const NavPoly quad = model.polys[0];
    const NavPolyDetail detail = model.details[0];
    model.polys.assign(size_t(count), quad);
    model.details.assign(size_t(count), detail);
    for (NavPoly& poly : model.polys)
    {
        // A single quad touches the west and east borders as well. Clearing those two edges leaves
        // each polygon with one border edge, the one being measured.
        poly.neis[0] = 0;
        poly.neis[2] = 0;
    }
    return model;
}

// Cuts the tile's eight units into equal parts: a count of 4 gives 0, 2, 4, 6 and 8. The first and
// last values are written exactly, so rounding cannot move the ends off the tile's borders.
std::vector<float> EvenSplits(int count, float offset = 0.0f)
{
    std::vector<float> splits = {0.0f};
    for (int i = 1; i < count; ++i)
        splits.push_back(8.0f * float(i) / float(count) + offset);
    splits.push_back(8.0f);
    return splits;
}
}  // namespace

// A side with many border edges is searched through an index: the links
// are those of a search over every edge, and their cost stays linear.
TEST_F(NavigationTileStore, ManyBorderEdgesOnOneSideLinkWithoutAQuadraticSearch)
{
    // 100 quads against 101 split half a quad further: each quad meets the
    // two across from it.
    const float width = 8.0f / 100.0f;
    // The quads are 0.08 wide, so the shifted splits are 0, 0.04, 0.12 and so on up to 7.96 and 8.
    // South quad 1 covers 0.08 to 0.16 and meets north quad 1 (0.04 to 0.12) and north quad 2
    // (0.12 to 0.20).
    std::vector<float> shifted = {0.0f};
    for (int i = 0; i < 100; ++i)
        shifted.push_back(width * (float(i) + 0.5f));
    shifted.push_back(8.0f);
    const NavRef south = Add(WriteNavTile(StripTile(0, EvenSplits(100), true)));
    const NavRef north = Add(WriteNavTile(StripTile(-1, shifted, false)));
    ASSERT_NE(south, 0u);
    ASSERT_NE(north, 0u);
    for (int i = 0; i < 100; ++i)
    {
        std::set<NavRef> targets;
        for (const NavPolyLink& link : BorderLinksOf(south | NavRef(i)))
            targets.insert(link.ref);
        EXPECT_EQ(targets, (std::set<NavRef>{north | NavRef(i), north | NavRef(i + 1)})) << i;
    }
    // The same pairs seen from the north, where the first and last quads are only half as wide and
    // meet a single quad each.
    for (int i = 0; i <= 100; ++i)
    {
        std::set<NavRef> targets;
        for (const NavPolyLink& link : BorderLinksOf(north | NavRef(i)))
            targets.insert(link.ref);
        std::set<NavRef> expected;
        if (i > 0)
            expected.insert(south | NavRef(i - 1));
        if (i < 100)
            expected.insert(south | NavRef(i));
        EXPECT_EQ(targets, expected) << i;
    }

    // 30,000 polygons on each side of one shared edge: every pair would be
    // looked at without the index.
    const double start = ThreadCPUSeconds();
    const NavRef wideSouth = Add(WriteNavTile(StripTile(5, EvenSplits(30000), true)));
    const NavRef wideNorth = Add(WriteNavTile(StripTile(4, EvenSplits(30000), false)));
    ASSERT_NE(wideSouth, 0u);
    ASSERT_NE(wideNorth, 0u);
    EXPECT_LT(ThreadCPUSeconds() - start, 10.0 * kSanitizerTimeScale);
}

// Every polygon of both tiles meets every polygon across: each edge links
// to the first four in the tile's order, found without looking at the rest.
TEST_F(NavigationTileStore, StackedBorderEdgesOnOneStretchLinkInLinearTime)
{
    const int count = 30000;
    const double start = ThreadCPUSeconds();
    const NavRef south = Add(WriteNavTile(StackedStripTile(0, count, true)));
    const NavRef north = Add(WriteNavTile(StackedStripTile(-1, count, false)));
    // Read before the checks, so the limit applies to building and loading alone.
    const double seconds = ThreadCPUSeconds() - start;
    ASSERT_NE(south, 0u);
    ASSERT_NE(north, 0u);
    // Samples the start, the middle and the end: even the last polygon must link to the first four
    // across from it and not to those nearest to its own index.
    for (int i : {0, 1, count / 2, count - 1})
    {
        std::vector<NavRef> targets;
        for (const NavPolyLink& link : BorderLinksOf(south | NavRef(i)))
            targets.push_back(link.ref);
        std::sort(targets.begin(), targets.end());
        EXPECT_EQ(targets, (std::vector<NavRef>{north, north | 1, north | 2, north | 3})) << i;
    }
    EXPECT_LT(seconds, 2.0 * kSanitizerTimeScale);
}

TEST_F(NavigationTileStore, BorderLinksInEveryDirectionAndTheirPortals)
{
    // One tile of one cell in the middle, finer tiles (two cells) on its four sides.
    NavTileGrid centre = Grid(0, 1);
    const NavRef middle = AddGrid(centre);
    const int sides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // The middle tile is loaded first, so its links are all added later, as each of its neighbours
    // arrives.
    for (const auto& s : sides)
    {
        NavTileGrid grid = Grid(s[0], 2);
        grid.tileY = s[1];
        AddGrid(grid);
    }
    // Edges of the quad: 0 west (side 4), 1 north (side 2), 2 east (side 0), 3 south (side 6).
    const int expectedSide[4] = {4, 2, 0, 6};
    std::vector<NavPolyLink> links = BorderLinksOf(middle);
    // Four edges with two finer polygons on each.
    ASSERT_EQ(links.size(), 8u);
    for (int edge = 0; edge < 4; ++edge)
    {
        std::vector<std::pair<int, int>> portals;
        for (const NavPolyLink& link : links)
            if (link.edge == edge)
            {
                EXPECT_EQ(link.side, expectedSide[edge]);
                portals.push_back({link.bmin, link.bmax});
            }
        std::sort(portals.begin(), portals.end());
        // A portal is kept in 255ths of the edge. The midpoint, 127.5, becomes 127 for both
        // halves, so they share a bound and leave no gap between them.
        const std::vector<std::pair<int, int>> halves = {{0, 127}, {127, 255}};
        EXPECT_EQ(portals, halves) << "edge " << edge;
    }
    // A neighbour's finer polygons each reach part of the edge and the whole of their own.
    const NavRef east = m_Store->TileRefAt(1, 1, 0);
    // Polygons are numbered row by row, so with two columns row * 2 is the first column, the one
    // that touches the middle tile.
    for (int row = 0; row < 2; ++row)
    {
        const std::vector<NavPolyLink> back = BorderLinksOf(east | NavRef(row * 2));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].ref, middle);
        EXPECT_EQ(back[0].side, 4);
        EXPECT_EQ(back[0].bmin, 0);
        EXPECT_EQ(back[0].bmax, 255);
    }
}

TEST_F(NavigationTileStore, AnEdgeLinksToAtMostFourPolygonsAndNeighboursAreCappedPerEdge)
{
    const NavRef coarse = AddGrid(Grid(0, 1));
    AddGrid(Grid(1, 5));
    const std::vector<NavPolyLink> links = BorderLinksOf(coarse);
    // The limit holds for each edge, not for each polygon, as the eight links on four edges in the
    // test before show.
    ASSERT_EQ(links.size(), 4u) << "five polygons share the edge; four are linked";

    // Four edges with room for four neighbours each. The last argument of the call is both the cap
    // and the stride, so edge e starts at e * 4 here and at e * 2 in the shorter array below.
    NavRef neighbours[4 * 4];
    float verts[6 * 3];
    ASSERT_EQ(m_Store->PolyVertsAndNeighbours(coarse, verts, neighbours, 4), 4);
    // Corners run south-west, north-west, north-east, south-east, so vertex 2 is the far corner at
    // (8, 8).
    EXPECT_FLOAT_EQ(verts[2 * 3 + 0], 8.0f);
    EXPECT_FLOAT_EQ(verts[2 * 3 + 2], 8.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(neighbours[2 * 4 + k], links[k].ref) << "in list order";
    for (int edge : {0, 1, 3})
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(neighbours[edge * 4 + k], 0u);
    NavRef two[4 * 2];
    // The vertex output may be null when only the neighbours are wanted, and a smaller cap keeps
    // the first links of the list.
    ASSERT_EQ(m_Store->PolyVertsAndNeighbours(coarse, nullptr, two, 2), 4);
    EXPECT_EQ(two[2 * 2 + 0], links[0].ref);
    EXPECT_EQ(two[2 * 2 + 1], links[1].ref);
    // A reference with the wrong salt gives 0 vertices instead of a status.
    EXPECT_EQ(m_Store->PolyVertsAndNeighbours(coarse + (NavRef(1) << 48), verts, two, 2), 0);
}

// Eleven columns and three rows make 33 polygons, one more than a batch holds, so the last batch
// has a single entry. Both the plain scan and the tree have to deliver the same batches.
TEST_F(NavigationTileStore, BoxQueriesHandPolygonsOverInBatchesOf32)
{
    for (bool bvTree : {false, true})
    {
        NavTileGrid grid = Grid(bvTree ? 1 : 0, 11);
        grid.rows = 3;  // 33 polygons
        grid.bvTree = bvTree;
        const NavRef tile = AddGrid(grid);
        const float centre[3] = {(float(grid.tileX) + 0.5f) * 8.0f, 0, 4};
        // Reaches from 0.1 to 7.9 within the tile. A full half width would touch the border, and
        // in the second pass the tile loaded first would be found as well.
        const float extents[3] = {3.9f, 1, 4};
        BatchRecorder recorder;
        EXPECT_EQ(m_Store->CollectPolys(centre, extents, recorder), kNavMeshSuccess);
        EXPECT_EQ(recorder.batches, (std::vector<int>{32, 1})) << "tree " << bvTree;
        std::set<NavRef> unique(recorder.refsSeen.begin(), recorder.refsSeen.end());
        EXPECT_EQ(unique.size(), 33u);
        // The lowest reference is the tile's own, because that is also the reference of its
        // polygon 0.
        EXPECT_EQ(*unique.begin(), tile);

        // A thin box over the edge between two cells finds both (touching
        // counts); the tree's quantised boxes may add neighbours, never lose one.
        BatchRecorder edge;
        const float cell = 8.0f / 11.0f;
        // Lies on the line between columns 0 and 1, halfway through row 2, and the box is far
        // thinner than a cell.
        const float edgeCentre[3] = {float(grid.tileX) * 8.0f + cell, 0, 2.5f * cell};
        const float thin[3] = {0.01f, 1, 0.05f};
        m_Store->CollectPolys(edgeCentre, thin, edge);
        const std::set<NavRef> found(edge.refsSeen.begin(), edge.refsSeen.end());
        const std::set<NavRef> expected = {tile | NavRef(NavGridCell(grid, 0, 2)),
                                           tile | NavRef(NavGridCell(grid, 1, 2))};
        if (bvTree)
            EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));
        else
            EXPECT_EQ(found, expected);
    }
    BatchRecorder none;
    const float far[3] = {500, 0, 500}, extents[3] = {1, 1, 1};
    EXPECT_EQ(m_Store->CollectPolys(far, extents, none), kNavMeshSuccess);
    // An empty result does not call the callback at all, so receivers need not handle a count of
    // 0.
    EXPECT_TRUE(none.batches.empty());
}

// Tile coordinates come from the tiles' headers and may lie far apart: a box
// spanning them visits the occupied coordinates, in row order, instead of
// every empty coordinate between (2^41 of them here).
TEST_F(NavigationTileStore, BoxQueriesOverTilesFarApartVisitOnlyTheirCoordinates)
{
    const int far = 1 << 20;
    struct Placed
    {
        int x, y;
    };
    // Deliberately not in row order, so the expected order cannot come from the order of loading.
    const Placed placed[] = {{far, 3}, {0, 0}, {-far, far}, {7, 0}};
    std::vector<NavRef> tiles;
    for (const Placed& p : placed)
    {
        NavTileGrid grid = Grid(p.x, 2);
        grid.tileY = p.y;
        tiles.push_back(AddGrid(grid));
        ASSERT_NE(tiles.back(), 0u) << p.x << " " << p.y;
    }
    // The half width of 1e30 is far beyond the range of an int, so tile coordinates cannot simply
    // be converted from it; they have to be limited first.
    const float centre[3] = {0, 0, 0}, huge[3] = {1e30f, 10, 1e30f};
    BatchRecorder recorder;
    EXPECT_EQ(m_Store->CollectPolys(centre, huge, recorder), kNavMeshSuccess);
    std::vector<const NavTile*> order;
    // Only repeats in a row are merged, so a tile whose polygons came in two separate runs would
    // appear twice and fail the comparison.
    for (NavRef ref : recorder.refsSeen)
        if (order.empty() || order.back() != m_Store->TileByRef(ref))
            order.push_back(m_Store->TileByRef(ref));
    // Rows from the lowest y, each from the lowest x.
    const std::vector<const NavTile*> expected = {m_Store->TileByRef(tiles[1]), m_Store->TileByRef(tiles[3]),
                                                  m_Store->TileByRef(tiles[0]), m_Store->TileByRef(tiles[2])};
    EXPECT_EQ(order, expected);
    // Four tiles of 2 by 2 cells, each polygon exactly once.
    EXPECT_EQ(recorder.refsSeen.size(), 16u);
    float point[3];
    EXPECT_NE(m_Store->FindNearestPoly(centre, huge, point), 0u);
}

// Coordinates that are multiples of 1,024 share their low hash bits: they
// must still spread over the buckets, or loading and a wide query become
// quadratic in the tile count.
TEST_F(NavigationTileStore, TilesAtMultiplesOf1024LoadAndAnswerInLinearTime)
{
    const int count = 50000;
    const double start = ThreadCPUSeconds();
    NavTileGrid grid = Grid(0, 1);
    for (int k = 0; k < count; ++k)
    {
        grid.tileX = k * 1024;
        ASSERT_NE(AddGrid(grid), 0u) << k;
    }
    EXPECT_EQ(m_Store->GetTileCount(), count);
    const float centre[3] = {0, 0, 0}, huge[3] = {1e30f, 10, 1e30f};
    BatchRecorder recorder;
    EXPECT_EQ(m_Store->CollectPolys(centre, huge, recorder), kNavMeshSuccess);
    // A query reaches tile coordinates up to 2^24: the first 16,385 tiles,
    // in row order (x ascending).
    const int reached = (1 << 24) / 1024 + 1;
    ASSERT_EQ(recorder.refsSeen.size(), size_t(reached));
    EXPECT_EQ(m_Store->TileByRef(recorder.refsSeen.front())->header->x, 0);
    EXPECT_EQ(m_Store->TileByRef(recorder.refsSeen.back())->header->x, (reached - 1) * 1024);
    // With one polygon per tile in ascending x, entry 777 must come from the tile at 777 * 1024;
    // the direct lookup has to find the same one.
    EXPECT_EQ(m_Store->TileRefAt(1, 777 * 1024, 0), m_Store->TileBaseRef(m_Store->TileByRef(recorder.refsSeen[777])));
    float point[3];
    EXPECT_NE(m_Store->FindNearestPoly(centre, huge, point), 0u);
    const double seconds = ThreadCPUSeconds() - start;
    EXPECT_LT(seconds, 10.0 * kSanitizerTimeScale);
}

// First checks one answer against the geometry of a slope, then compares a store that searches
// through its tree with a second store that scans the same polygons, and last looks at an empty
// result.
TEST_F(NavigationTileStore, NearestPolygonOnTheDetailSurface)
{
    NavTileGrid sloped = Grid(0, 8);
    sloped.slope = 0.25f;
    sloped.bvTree = true;
    const NavRef tile = AddGrid(sloped);

    float point[3] = {9, 9, 9};
    const float centre[3] = {3.2f, 5.0f, 5.1f}, extents[3] = {1, 6, 1};
    const NavRef nearest = m_Store->FindNearestPoly(centre, extents, point);
    ASSERT_NE(nearest, 0u);
    EXPECT_EQ(m_Store->TileByRef(nearest), m_Store->TileByRef(tile));
    // The slope's surface is the plane y = x / 4; the nearest point is the
    // foot of the perpendicular from the centre.
    EXPECT_NEAR(point[1], point[0] * 0.25f, 1e-4f);
    EXPECT_NEAR(point[2], 5.1f, 1e-4f);
    // The vector from the nearest point to the centre must be at right angles to the slope's
    // direction (1, 0.25). For this centre that gives x = 4.45 / 1.0625, about 4.188, and y about
    // 1.047.
    EXPECT_NEAR((centre[0] - point[0]) + (centre[1] - point[1]) * 0.25f, 0.0f, 1e-3f);

    // With and without the tree.
    NavTileGrid plain = sloped;
    plain.bvTree = false;
    std::vector<unsigned char>& plainBlob = Keep(WriteNavTile(MakeNavTileGrid(plain)));
    // This store is not the fixture's, so the test destroys it itself. Its blob is loaded without
    // the ownership flag and has to outlive it.
    NavTileStore* scan = NavTileStore::Create();
    ASSERT_EQ(scan->Init(Params()), kNavMeshSuccess);
    ASSERT_EQ(scan->AddTile(plainBlob.data(), int(plainBlob.size()), 0, 1, nullptr), kNavMeshSuccess);
    // The seed is constant, so a failing index can be reproduced. Centres go one unit beyond the
    // tile on each side, and the height is scaled to stay near the surface, which rises from 0 to
    // 2.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-1.0f, 9.0f);
    int hits = 0;
    for (int i = 0; i < 300 && !HasFailure(); ++i)
    {
        const float c[3] = {place(random), place(random) * 0.3f, place(random)};
        const float e[3] = {0.4f, 0.6f, 0.4f};
        float withTree[3], without[3];
        const NavRef a = m_Store->FindNearestPoly(c, e, withTree);
        const NavRef b = scan->FindNearestPoly(c, e, without);
        // The tree's quantised boxes may take in a polygon just outside the
        // box, never leave one out: its answer is at least as near.
        if (b == 0)
            continue;
        ASSERT_NE(a, 0u) << i;
        ++hits;
        float da = 0, db = 0;
        for (int k = 0; k < 3; ++k)
        {
            da += (withTree[k] - c[k]) * (withTree[k] - c[k]);
            db += (without[k] - c[k]) * (without[k] - c[k]);
        }
        EXPECT_LE(da, db + 1e-5f) << i;
        // At equal distance both searches must choose the same polygon. Only the index is
        // compared, as the references come from two different stores.
        if (da == db)
        {
            EXPECT_EQ(NavRefIndex(a), NavRefIndex(b)) << i;
        }
    }
    // Makes sure that enough of the 300 samples were really compared and the loop did not pass by
    // skipping them.
    EXPECT_GT(hits, 50);
    NavTileStore::Destroy(scan);

    // Nothing in the box: 0 and the origin.
    float nothing[3] = {9, 9, 9};
    const float high[3] = {4, 50, 4}, tight[3] = {1, 1, 1};
    EXPECT_EQ(m_Store->FindNearestPoly(high, tight, nothing), 0u);
    EXPECT_EQ(nothing[0], 0.0f);
    EXPECT_EQ(nothing[1], 0.0f);
    EXPECT_EQ(nothing[2], 0.0f);
}

// Tiles may share a coordinate if their surfaces differ. They lie on top of each other, so their
// borders do not face each other and no links are made.
TEST_F(NavigationTileStore, StackedSurfacesAtOneCoordinateDoNotLink)
{
    const NavRef first = AddGrid(Grid(0, 2), 1);
    const NavRef second = AddGrid(Grid(0, 2), 2);
    EXPECT_NE(first, second);
    EXPECT_TRUE(BorderLinksOfTile(first).empty());
    EXPECT_TRUE(BorderLinksOfTile(second).empty());
    const NavTile* tiles[4];
    ASSERT_EQ(m_Store->TilesAt(0, 0, tiles, 4), 2);
    EXPECT_EQ(tiles[0], m_Store->TileByRef(second)) << "newest first";
    // A short array limits the count that is returned, without an error.
    EXPECT_EQ(m_Store->TilesAt(0, 0, tiles, 1), 1);
    // The side gives the direction to step in: from (-1, 0), side 0 leads to x + 1, and from (1,
    // 1), side 5 leads diagonally to (0, 0). Both arrive at the two stacked tiles, while from (0,
    // 0) side 0 leads to an empty coordinate.
    EXPECT_EQ(m_Store->NeighbourTilesAt(-1, 0, 0, tiles, 4), 2);
    EXPECT_EQ(m_Store->NeighbourTilesAt(1, 1, 5, tiles, 4), 2);
    EXPECT_EQ(m_Store->NeighbourTilesAt(0, 0, 0, tiles, 4), 0);
    // Ties between the two surfaces go to the newest tile.
    const float centre[3] = {1, 0.2f, 1}, extents[3] = {1, 1, 1};
    // Both surfaces are flat and 0.2 below the centre, so the distances are equal. The point
    // output may be null.
    EXPECT_EQ(m_Store->TileByRef(m_Store->FindNearestPoly(centre, extents, nullptr)), m_Store->TileByRef(second));
}

TEST_F(NavigationTileStore, FlagsAndAreaOfPolygons)
{
    NavTileGrid grid = Grid(0, 1);
    grid.flags = 0x30;
    grid.area = 5;
    const NavRef tile = AddGrid(grid);
    // Both start at 1, a value that neither expected result has, so an output left unwritten would
    // be noticed.
    uint32_t flags = 1;
    uint8_t area = 1;
    m_Store->PolyFlagsAndArea(tile, &flags, &area);
    EXPECT_EQ(flags, 0x30u);
    EXPECT_EQ(area, 5);
    EXPECT_EQ(m_Store->PolyFlags(tile), 0x30u);
    EXPECT_EQ(m_Store->PolyArea(tile), 5);
    // Index 1 is past the tile's only polygon: both outputs are set to 0 and do not keep the
    // earlier values.
    m_Store->PolyFlagsAndArea(tile | 1, &flags, &area);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(area, 0);
    // Both outputs are optional; the call only has to return.
    m_Store->PolyFlagsAndArea(tile, nullptr, nullptr);
}
