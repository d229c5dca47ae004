/*
 * Test fixtures that build a tile store, and optionally a query over it, on allocation hooks that
 * tests can make fail. NavTestHooks keeps its budget and its list of freed blocks in static state,
 * so the hooks are installed first and cleared last round each test. NavigationStoreFixture adds
 * tiles from blobs it keeps alive itself, because the store is handed a pointer into them.
 * NavigationQueryFixture builds on that and destroys its query before the store the query was
 * created over.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"

// The engine's labelled hooks, with a budget that makes the next
// allocations fail and a record of the blocks freed.
struct NavTestHooks
{
    // A budget of 0 makes the next hook allocation fail, and n lets n more succeed first. The
    // static sits inside the function so that this header needs no separate definition for it.
    static int& AllocationsLeft()
    {
        static int left = -1;  // -1: no limit
        return left;
    }
    static std::vector<void*>& Freed()
    {
        static std::vector<void*> freed;
        return freed;
    }
    // Takes one allocation from the budget. From 2, two calls succeed and the third fails, as does
    // each later one, since 0 stays 0 until a test or Install changes it.
    static bool Spend()
    {
        int& left = AllocationsLeft();
        if (left == 0)
            return false;
        if (left > 0)
            --left;
        return true;
    }
    static void* Allocate(size_t size) { return Spend() ? NavMeshLabelledAllocate(size) : nullptr; }
    static void* Reallocate(void* block, size_t size)
    {
        // A refused resize never reaches the real reallocator, so the old block stays allocated
        // and unchanged.
        return Spend() ? NavMeshLabelledReallocate(block, size) : nullptr;
    }
    static void Free(void* block)
    {
        // The recorded pointers are for comparison only, as the memory is released on the next
        // line.
        Freed().push_back(block);
        NavMeshLabelledFree(block);
    }
    static void Install()
    {
        AllocationsLeft() = -1;
        Freed().clear();
        // The temporary allocation hooks go straight through, so they neither use the budget nor
        // show up in Freed().
        NavMeshAllocatorHooks(&Allocate, &Free, &NavMeshLabelledTempAllocate, &NavMeshLabelledTempFree, &Reallocate);
    }
    static void Clear()
    {
        AllocationsLeft() = -1;
        NavMeshAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

// A store over 8-unit tiles; blobs the store does not own live as long as the fixture.
class NavigationStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before Create, and cleared after Destroy in TearDown, so that memory taken
        // through these hooks is also given back through them.
        NavTestHooks::Install();
        m_Store = NavTileStore::Create();
        ASSERT_NE(m_Store, nullptr);
        ASSERT_EQ(m_Store->Init(Params()), kNavMeshSuccess);
    }
    void TearDown() override
    {
        NavTileStore::Destroy(m_Store);
        NavTestHooks::Clear();
    }

    virtual NavMeshParams Params() const
    {
        // tileSize, walkableHeight, walkableRadius, walkableClimb, cellSize
        return NavMeshParams{8.0f, 2.0f, 0.5f, 0.5f, 0.3f};
    }

    // The returned reference stays valid while more blobs are added, because push_back on a deque
    // does not move existing elements.
    std::vector<unsigned char>& Keep(std::vector<unsigned char> blob)
    {
        m_Blobs.push_back(std::move(blob));
        return m_Blobs.back();
    }

    NavRef Add(std::vector<unsigned char> blob, uint32_t surface = 1)
    {
        std::vector<unsigned char>& kept = Keep(std::move(blob));
        NavRef ref = 0;
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value. A failed add is reported and the test goes on.
        EXPECT_EQ(m_Store->AddTile(kept.data(), int(kept.size()), 0, surface, &ref), kNavMeshSuccess);
        return ref;
    }

    NavRef AddGrid(const NavTileGrid& grid, uint32_t surface = 1)
    {
        return Add(WriteNavTile(MakeNavTileGrid(grid)), surface);
    }

    // Follows the chain through next until GetLink returns null. The links are copied, so a test
    // can still compare them after the store changes.
    std::vector<NavPolyLink> LinksOf(NavRef ref) const
    {
        std::vector<NavPolyLink> links;
        for (const NavPolyLink* link = m_Store->FirstLink(ref); link != nullptr; link = m_Store->GetLink(link->next))
            links.push_back(*link);
        return links;
    }

    // The links of a polygon that cross a tile border.
    std::vector<NavPolyLink> BorderLinksOf(NavRef ref) const
    {
        std::vector<NavPolyLink> links;
        for (const NavPolyLink& link : LinksOf(ref))
            if (link.side != kNavLinkInternalSide)
                links.push_back(link);
        return links;
    }

    NavTileStore* m_Store = nullptr;
    std::deque<std::vector<unsigned char>> m_Blobs;
};

// A store with a query of 4096 search nodes over it.
class NavigationQueryFixture : public NavigationStoreFixture
{
protected:
    void SetUp() override
    {
        NavigationStoreFixture::SetUp();
        m_Query = NavMeshQuery::Create(m_Store, 4096);
        ASSERT_NE(m_Query, nullptr);
    }
    void TearDown() override
    {
        NavMeshQuery::Destroy(m_Query);
        NavigationStoreFixture::TearDown();
    }

    NavRef PolyAt(float x, float z, float y = 0.0f) const
    {
        // The tiny x and z extents pin the search to the point, while 1.0 in y leaves room for a
        // height that is slightly off.
        const float centre[3] = {x, y, z}, extents[3] = {0.01f, 1.0f, 0.01f};
        return m_Store->FindNearestPoly(centre, extents, nullptr);
    }

    static NavTileGrid Tile(int x, int y = 0)
    {
        NavTileGrid grid;
        grid.tileX = x;
        grid.tileY = y;
        return grid;
    }

    // A one-row band of four quads per tile: a corridor along x.
    static NavTileGrid Corridor(int x)
    {
        NavTileGrid grid = Tile(x);
        grid.rows = 1;
        return grid;
    }

    static NavOffMeshLinkParams OffMeshLink(const float* start, const float* end, bool bothWays)
    {
        NavOffMeshLinkParams params;
        // Zeroed first so that the fields not set below hold 0 and not stack garbage.
        memset(&params, 0, sizeof(params));
        memcpy(params.startPos, start, sizeof(params.startPos));
        memcpy(params.endPos, end, sizeof(params.endPos));
        params.radius = 0.5f;
        params.costOverride = -1.0f;
        params.directionFlags = bothWays ? 1 : 0;
        params.polyFlags = 1;
        return params;
    }

    NavQueryFilter m_Filter;
    NavMeshQuery* m_Query = nullptr;
};
