/*
 * Drives obstacle carving end to end through the navigation manager: obstacles are placed on a
 * loaded grid of tiles, a pass is run, and the tiles in the store are compared with the baked
 * ones. A pass goes in order from the obstacle update to selecting tiles, scheduling jobs and
 * applying results; some tests call these steps singly to look or interfere between them, others
 * run a whole frame. The main check is on addresses: an uncarved tile in the store points at the
 * baked bytes themselves, a carved one at a block of its own. Further tests cover damaged tiles,
 * failed allocations, unloading during a pass and different worker counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavComponentFixture.h"
#include "Runtime/Navigation/Tests/NavigationTestFixture.h"

namespace
{
class NavigationCarving : public NavigationComponents
{
protected:
    // The base set-up must run first, since the grid is loaded through what it creates. The
    // surface key belongs to this load only, so tests that unload and load again fetch it anew.
    void SetUp() override
    {
        NavigationComponents::SetUp();
        m_Data = LoadGrid(2, 4);
        m_Surface = m_Manager->GetSurfaces().begin()->first;
    }

    // Carving is switched on last, when shape, extents and thresholds are already set. With the
    // stationary rule off, a shape cuts in the next pass instead of having to rest first, and the
    // 0.05 threshold lets the 0.5 moves in these tests count as moves.
    NavMeshObstacle* Carver(const Vector3f& at, const Vector3f& extents = Vector3f(1, 1, 1))
    {
        NavMeshObstacle* obstacle = MakeObstacle(at);
        obstacle->SetShape(NavMeshObstacle::kBox);
        obstacle->SetExtents(extents);
        obstacle->SetCarveOnlyStationary(false);
        obstacle->SetMoveThreshold(0.05f);
        obstacle->SetCarving(true);
        return obstacle;
    }

    // The obstacle pass and the carve pass's selection, without running it.
    void Prepare()
    {
        m_Manager->UpdateObstacles(0.1f);
        m_Manager->GetCarving()->PrepareCarving();
    }
    // One whole frame in the order the pass depends on: obstacle changes are gathered first,
    // carving acts on them, and after the manager's update the tests expect the finished tiles in
    // the store.
    void Frame()
    {
        m_Manager->UpdateObstacles(0.1f);
        m_Manager->UpdateCarving();
        m_Manager->Update(0.1f);
    }

    // Returns the store's own pointer, not a copy, so comparing it with BakedBytes tests identity.
    // Null means that no tile stands at that place.
    const unsigned char* TileBytes(int x, int y) const
    {
        const NavTile* tile = m_Manager->GetStore()->FindTile(uint32_t(m_Surface), x, y);
        return tile != nullptr ? tile->data : nullptr;
    }
    // The source tile is dereferenced unchecked, so x and y must name a tile of the loaded data.
    const unsigned char* BakedBytes(int x, int y) const
    {
        return m_Manager->FindSourceTile(m_Surface, x, y)->m_MeshData.data();
    }
    // Copies the contents so that they can be compared after a later pass has replaced the tile
    // and its block.
    std::vector<unsigned char> TileCopy(int x, int y) const
    {
        const NavTile* tile = m_Manager->GetStore()->FindTile(uint32_t(m_Surface), x, y);
        if (tile == nullptr)
            return {};
        return std::vector<unsigned char>(tile->data, tile->data + tile->dataSize);
    }

    NavMeshData* m_Data = nullptr;
    int m_Surface = 0;
};

TEST_F(NavigationCarving, AShapeCarvesItsTileAndTheLastShapeLeavingRestoresTheBakedBytes)
{
    NavMeshObstacle* obstacle = Carver(Vector3f(4, 0, 4));
    Prepare();
    // The box covers 3 to 5 in x and z, well inside tile (0, 0), which spans 0 to 8, so no
    // neighbour is selected.
    ASSERT_EQ(m_Manager->GetCarving()->GetCarvePassTileCount(), 1u);
    EXPECT_EQ(m_Manager->GetCarving()->GetCarvePassTile(0).shapes.size(), 1u);
    m_Manager->GetCarving()->ScheduleCarving();
    m_Manager->Update(0.1f);
    ASSERT_NE(TileBytes(0, 0), nullptr);
    EXPECT_NE(TileBytes(0, 0), BakedBytes(0, 0));
    EXPECT_EQ(TileBytes(1, 0), BakedBytes(1, 0));

    // A path across the tile goes around the cut.
    NavMeshQuery* query = m_Manager->GetQuery();
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    // The straight line at z = 4 from x = 1 to x = 7 runs right through the box.
    const float from[3] = {1.0f, 0.0f, 4.0f}, to[3] = {7.0f, 0.0f, 4.0f};
    NavRef start = 0, end = 0;
    float nearest[3];
    NavQueryFilter filter;
    ASSERT_EQ(query->FindNearestPoly(from, extents, filter, &start, nearest), kNavMeshSuccess);
    ASSERT_EQ(query->FindNearestPoly(to, extents, filter, &end, nearest), kNavMeshSuccess);
    ASSERT_NE(start, 0u);
    ASSERT_NE(end, 0u);
    NavRaycastHit hit;
    NavRef visited[64];
    int visitedCount = 0;
    ASSERT_FALSE(NavMeshStatusFailed(query->CastRay(start, from, to, filter, &hit, visited, &visitedCount, 64)));
    EXPECT_LT(hit.t, 1.0f) << "the straight line is blocked";
    int done = 0, count = 0;
    query->BeginPathSearch(start, end, from, to, &filter);
    // The step budget is far above what this small grid needs, so one call finishes the search.
    query->StepPathSearch(10000, &done);
    ASSERT_FALSE(NavMeshStatusFailed(query->EndPathSearch(&count)));
    NavRef path[256];
    ASSERT_FALSE(NavMeshStatusFailed(query->CopyPathResult(path, &count, 256)));
    ASSERT_GT(count, 0);
    // Ending on the target polygon shows a complete path, not a partial one that stops at the
    // nearest reachable place.
    EXPECT_EQ(path[count - 1], end);
    float points[3 * 16];
    uint8_t flags[16];
    NavRef refs[16];
    int pointCount = 0;
    query->BuildStraightPath(from, to, path, count, points, flags, refs, &pointCount, 16);
    // A free line would give two points, start and end; each further point is a corner on the way
    // round.
    EXPECT_GT(pointCount, 2) << "the path bends around the obstacle";
    const float middle[3] = {4.0f, 0.0f, 4.0f};
    NavRef inside = 0;
    // The search box is kept tiny so that it cannot reach the walkable rim around the hole and
    // report a polygon there.
    const float small[3] = {0.05f, 1.0f, 0.05f};
    query->FindNearestPoly(middle, small, filter, &inside, nearest);
    EXPECT_EQ(inside, 0u) << "the obstacle's footprint is no longer walkable";

    // Standing still costs nothing.
    Prepare();
    EXPECT_EQ(m_Manager->GetCarving()->GetCarvePassTileCount(), 0u);
    // Prepare began a pass for which nothing was scheduled; applying its empty result ends it
    // before the next frame starts another.
    m_Manager->GetCarving()->ApplyCarveResults();

    obstacle->SetCarving(false);
    Frame();
    EXPECT_EQ(TileBytes(0, 0), BakedBytes(0, 0));
}

TEST_F(NavigationCarving, AMoveWithinATileRebuildsItOnceFromTheBakedBytesWithEveryShape)
{
    Vantu::GameObject* owner = nullptr;
    Carver(Vector3f(3, 0, 3));
    // Built by hand instead of with Carver because the test needs the owner to move it.
    NavMeshObstacle* second = MakeObstacle(Vector3f(5.5f, 0, 5), &owner);
    second->SetShape(NavMeshObstacle::kBox);
    second->SetExtents(Vector3f(0.5f, 1, 0.5f));
    second->SetCarveOnlyStationary(false);
    second->SetMoveThreshold(0.05f);
    second->SetCarving(true);
    Frame();
    const std::vector<unsigned char> both = TileCopy(0, 0);

    // Move the second one away and back: the tile comes out as it was, not
    // cut twice.
    owner->GetTransform()->SetPosition(Vector3f(5.0f, 0, 5));
    Prepare();
    ASSERT_EQ(m_Manager->GetCarving()->GetCarvePassTileCount(), 1u);
    const TileCarveData& pass = m_Manager->GetCarving()->GetCarvePassTile(0);
    EXPECT_EQ(pass.tileX, 0);
    // Only one shape moved, yet both are listed: the rebuild starts from uncut baked bytes, so a
    // shape left out would lose its hole.
    EXPECT_EQ(pass.shapes.size(), 2u);
    m_Manager->GetCarving()->ScheduleCarving();
    m_Manager->Update(0.1f);
    EXPECT_NE(TileCopy(0, 0), both);
    owner->GetTransform()->SetPosition(Vector3f(5.5f, 0, 5));
    Frame();
    // Contents are compared here, not addresses, since each rebuild makes a new block.
    EXPECT_EQ(TileCopy(0, 0), both);
}

TEST_F(NavigationCarving, AShapeMovingIntoAnotherTileTakesItsCutAlong)
{
    NavMeshObstacle* obstacle = Carver(Vector3f(4, 0, 4));
    Frame();
    ASSERT_NE(TileBytes(0, 0), BakedBytes(0, 0));
    ASSERT_EQ(TileBytes(1, 0), BakedBytes(1, 0));
    // From x = 4 to x = 12 the box leaves tile (0, 0) for tile (1, 0), which spans 8 to 16, so one
    // pass has to handle both.
    obstacle->GetGameObject()->GetTransform()->SetPosition(Vector3f(12, 0, 4));
    Frame();
    EXPECT_EQ(TileBytes(0, 0), BakedBytes(0, 0)) << "the old tile keeps no cut";
    EXPECT_NE(TileBytes(1, 0), BakedBytes(1, 0));
}

TEST_F(NavigationCarving, ACarveOverADamagedBakedTileLeavesItsPlaceEmpty)
{
    // The baked bytes stay in the data; only their format marker is broken.
    NavMeshTileData& baked = const_cast<NavMeshTileData&>(*m_Manager->FindSourceTile(m_Surface, 0, 0));
    ASSERT_NE(TileBytes(0, 0), nullptr);
    baked.m_MeshData[0] ^= 0xFF;
    Carver(Vector3f(4, 0, 4));
    Frame();
    // A second XOR with the same value restores the byte. The frame is over by then, so the
    // rebuild saw the broken marker.
    baked.m_MeshData[0] ^= 0xFF;
    EXPECT_EQ(TileBytes(0, 0), nullptr);
    EXPECT_EQ(TileBytes(1, 0), BakedBytes(1, 0));
}

TEST_F(NavigationCarving, BoundsWithinTheMarginCarveATileAndExactlyTouchingOnesDoNot)
{
    const float margin = 1.415f * m_Manager->m_BakeSettings.walkableRadius;
    // The centre at which the box's left face, one unit away, lies exactly on the tile's right
    // edge plus the margin. A radius of 0.5 would give 8 + 0.7075 + 1 = 9.7075. The sum 8 + margin
    // is rounded first; adding 1 between 8 and 16 is then exact, so taking it off again yields the
    // same float.
    const float touching = (8.0f + margin) + 1.0f;
    const float height = m_Manager->m_BakeSettings.walkableHeight;
    struct Case
    {
        const char* name;
        float x, y;
        size_t tiles;
    } cases[] = {
        {"within the margin", std::nextafter(touching, 0.0f), 0.0f, 2},
        {"exactly touching", touching, 0.0f, 1},
        {"above the top within the height", 4.0f, height + 0.9f, 1},
        {"exactly on the height", 4.0f, height + 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        NavMeshObstacle* obstacle = Carver(Vector3f(c.x, c.y, 4));
        Prepare();
        EXPECT_EQ(m_Manager->GetCarving()->GetCarvePassTileCount(), c.tiles) << c.name;
        m_Manager->GetCarving()->ApplyCarveResults();
        // The obstacle is switched off and a frame run, so that it does not add to the next case's
        // count.
        obstacle->SetCarving(false);
        Frame();
    }
}

TEST_F(NavigationCarving, WithThePlayFlagClearCarvingTakesEffectWithinTheFrame)
{
    SetIsRuntimePlaying(false);
    Carver(Vector3f(4, 0, 4));
    m_Manager->UpdateObstacles(0.1f);
    // No manager update follows: with the flag off, the carved tile must be in the store when this
    // call returns.
    m_Manager->UpdateCarving();
    EXPECT_NE(TileBytes(0, 0), BakedBytes(0, 0));
    // The check above is an EXPECT, which does not leave the test, so the flag is set back even
    // after a failure.
    SetIsRuntimePlaying(true);
}

TEST_F(NavigationCarving, ASurfaceLoadedUnderAShapeIsCarvedAndAnUnloadWaitsForThePass)
{
    Carver(Vector3f(4, 0, 4));
    Prepare();
    m_Manager->GetCarving()->ScheduleCarving();
    // Unloading in the middle of a pass waits for it first.
    m_Manager->UnloadData(m_Data);
    EXPECT_EQ(m_Manager->GetStore(), nullptr);

    ASSERT_NE(m_Manager->LoadData(*m_Data), 0);
    m_Surface = m_Manager->GetSurfaces().begin()->first;
    // Loading alone puts the baked tile in place; the obstacle, still in the scene, cuts it in the
    // next frame.
    EXPECT_EQ(TileBytes(0, 0), BakedBytes(0, 0));
    Frame();
    EXPECT_NE(TileBytes(0, 0), BakedBytes(0, 0));
    EXPECT_EQ(TileBytes(1, 1), BakedBytes(1, 1));
}

TEST_F(NavigationCarving, AFailedRebuildPutsTheBakedTileBack)
{
    NavMeshObstacle* obstacle = Carver(Vector3f(4, 0, 4));
    Frame();
    ASSERT_NE(TileBytes(0, 0), BakedBytes(0, 0));
    obstacle->GetGameObject()->GetTransform()->SetPosition(Vector3f(4.5f, 0, 4));
    NavTestHooks::Install();
    // Selection runs before the allocation count is set to zero, so the failure falls on the jobs
    // and not on the preparation.
    Prepare();
    // The new tile's block is the jobs' only tile allocation.
    NavTestHooks::AllocationsLeft() = 0;
    m_Manager->GetCarving()->ScheduleCarving();
    // The jobs must finish while allocations are still refused; lifting the limit earlier would
    // let a late job succeed.
    m_Manager->GetCarving()->WaitForCarveJobs();
    NavTestHooks::AllocationsLeft() = -1;
    m_Manager->GetCarving()->ApplyCarveResults();
    EXPECT_EQ(TileBytes(0, 0), BakedBytes(0, 0));
}

// Refuses every tile-memory block larger than the limit.
struct SizeLimitedHooks
{
    // SIZE_MAX as the start value refuses nothing, because no size is greater than it.
    static size_t& Limit()
    {
        static size_t limit = SIZE_MAX;
        return limit;
    }
    static void* Allocate(size_t size) { return size > Limit() ? nullptr : NavMeshLabelledAllocate(size); }
    static void* Reallocate(void* block, size_t size)
    {
        return size > Limit() ? nullptr : NavMeshLabelledReallocate(block, size);
    }
    static void Install()
    {
        NavMeshAllocatorHooks(&Allocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate, &NavMeshLabelledTempFree,
                              &Reallocate);
    }
};

TEST_F(NavigationCarving, ATileTheStoreRefusesPutsTheBakedTileBack)
{
    Carver(Vector3f(4, 0, 4));
    Prepare();
    m_Manager->GetCarving()->ScheduleCarving();
    // The carved tile is built without a limit, so the failure arises when it is added to the
    // store and not in the job.
    m_Manager->GetCarving()->WaitForCarveJobs();
    // The store's per-tile link table is one word per polygon and border
    // edge: the carved tile, with more polygons, cannot have its table.
    const NavTileHeader* baked = reinterpret_cast<const NavTileHeader*>(BakedBytes(0, 0));
    // The polygons follow the header and the vertices, which take 12 bytes each for three floats.
    const NavPoly* polys =
        reinterpret_cast<const NavPoly*>(BakedBytes(0, 0) + sizeof(NavTileHeader) + 12 * size_t(baked->vertCount));
    // Sized so that the baked tile's table just fits. A 4 by 4 grid with four border edges per
    // side gives 16 + 1 + 16 = 33 words, or 132 bytes with a four-byte int; a block of exactly the
    // limit is still granted, so the baked tile can go back in.
    size_t words = size_t(baked->polyCount) + 1;
    for (int p = 0; p < baked->polyCount; ++p)
        for (int e = 0; e < polys[p].vertCount; ++e)
            words += (polys[p].neis[e] & kNavBorderEdge) != 0 ? 1 : 0;
    SizeLimitedHooks::Limit() = sizeof(int) * words;
    SizeLimitedHooks::Install();
    m_Manager->GetCarving()->ApplyCarveResults();
    SizeLimitedHooks::Limit() = SIZE_MAX;
    EXPECT_EQ(TileBytes(0, 0), BakedBytes(0, 0));
}

TEST_F(NavigationCarving, TheTilesAreTheSameForAnyNumberOfWorkers)
{
    std::vector<std::vector<unsigned char>> reference;
    for (int workers : {0, 1, 8})
    {
        DestroyJobScheduler();
        CreateJobSchedulerForProcessorCount(workers + 1);
        // Loading again puts baked tiles back, so each worker count carves from the same start.
        m_Manager->UnloadData(m_Data);
        ASSERT_NE(m_Manager->LoadData(*m_Data), 0);
        m_Surface = m_Manager->GetSurfaces().begin()->first;
        // The obstacles are made in the first round only and stay in the scene for the others.
        if (reference.empty())
        {
            Carver(Vector3f(4, 0, 4));
            // Centred on the corner where the four tiles meet, this box cuts each of them, which
            // the address check below relies on.
            Carver(Vector3f(8, 0, 8), Vector3f(0.6f, 1, 1.2f));
            Carver(Vector3f(12, 0, 3), Vector3f(1.5f, 1, 0.5f));
        }
        Frame();
        std::vector<std::vector<unsigned char>> tiles;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                EXPECT_NE(TileBytes(x, y), BakedBytes(x, y)) << workers << " workers, tile " << x << "," << y;
                tiles.push_back(TileCopy(x, y));
            }
        if (reference.empty())
            reference = tiles;
        else
            EXPECT_EQ(tiles, reference) << workers << " workers";
    }
    DestroyJobScheduler();
    // Leaves a running scheduler behind for whatever is run after this test.
    CreateJobSchedulerForProcessorCount(6);
}
}  // namespace
