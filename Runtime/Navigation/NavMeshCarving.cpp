/*
 * Recuts navigation tiles around obstacles in passes of three steps. PrepareCarving compares the
 * obstacles with what was last applied and lists the tiles touched, ScheduleCarving starts one job
 * per tile, and ApplyCarveResults waits for them and swaps the tiles in the manager. Each tile is
 * rebuilt from its baked source with all the shapes that reach it, so cuts do not build up from
 * pass to pass. m_Tiles and m_Results run in parallel by index and belong to the jobs until the
 * fence is synced.
 */
#include "Runtime/Navigation/NavMeshCarving.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/NavCarvedTile.h"
#include "Runtime/Navigation/NavDetailMesh.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

namespace
{
// Tiles are widened by this many agent radii: a diagonal of the radius square.
constexpr float kTileMarginScale = 1.415f;

// An empty list overlaps nothing.
bool OverlapsAny(const Vector3f& bmin, const Vector3f& bmax, const dynamic_array<MinMaxAABB>& list)
{
    for (const MinMaxAABB& bounds : list)
    {
        if (CarveBoundsOverlap(bmin, bmax, bounds.m_Min, bounds.m_Max))
            return true;
    }
    return false;
}
}  // namespace

// Orders shapes by centre and then larger first. Shapes are gathered in slot order, which depends
// on earlier additions and removals; sorting makes the cutting order depend on the shapes
// themselves.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b)
{
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

NavMeshCarving::NavMeshCarving(NavMeshManager& manager) : m_Manager(manager), m_JobData() {}

NavMeshCarving::~NavMeshCarving()
{
    // Running jobs still write to the results, so they must end before the blocks are freed.
    // Freeing goes through the tile hook, which therefore has to be installed still.
    SyncJobFence(m_Fence);
    for (CarveResult& result : m_Results)
        NavMeshTileFree(result.data);
}

// The handle is the slot's index and stays valid until RemoveObstacle. The slot keeps a plain
// pointer that PrepareCarving follows, so the obstacle must be removed before it is destroyed.
void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int& handle)
{
    if (m_FreeSlots.empty())
    {
        handle = int(m_Slots.size());
        m_Slots.push_back_uninitialized();
    }
    else
    {
        handle = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    CarveSlot& slot = m_Slots[size_t(handle)];
    slot.shape = CarveShape{};
    slot.shape.bounds.m_Min = slot.shape.bounds.m_Max = Vector3f(0.0f, 0.0f, 0.0f);
    slot.appliedBounds.m_Min = slot.appliedBounds.m_Max = Vector3f(0.0f, 0.0f, 0.0f);
    slot.obstacle = &obstacle;
    // Meant to differ from the obstacle's own version, so that the next pass picks up its shape.
    slot.version = -1;
}

// Sets the caller's handle to -1 in every case; an invalid handle or an empty slot changes nothing
// else, so a slot is not put on the free list twice.
void NavMeshCarving::RemoveObstacle(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Slots.size() || m_Slots[size_t(handle)].obstacle == nullptr)
    {
        handle = -1;
        return;
    }
    CarveSlot& slot = m_Slots[size_t(handle)];
    slot.obstacle = nullptr;
    // The area last cut is kept as dirty, since the slot may be reused before the next pass
    // restores those tiles.
    m_DirtyBounds.push_back(slot.appliedBounds);
    m_FreeSlots.push_back(handle);
    handle = -1;
}

// Tiles of a new surface have not met the obstacles yet, so the next pass tests them even against
// obstacles that did not move.
void NavMeshCarving::AddSurface(int surfaceId)
{
    m_NewSurfaces.insert(surfaceId);
}

void NavMeshCarving::PrepareCarving()
{
    // A pass still held (scheduled but not applied) is finished first: its
    // tiles and results must not be overwritten under running jobs.
    if (!m_Tiles.empty() || !m_Fence.IsEmpty())
        ApplyCarveResults();
    if (!m_Slots.empty())
    {
        size_t occupied = 0;
        for (const CarveSlot& slot : m_Slots)
            occupied += slot.obstacle != nullptr ? 1 : 0;
        if (occupied == 0 && m_DirtyBounds.empty())
            return;
    }
    else if (m_DirtyBounds.empty() && m_NewSurfaces.empty())
    {
        return;
    }

    // Holds the new bounds of changed obstacles, while m_DirtyBounds takes the old ones: the tiles
    // an obstacle left need recutting as much as those it entered.
    dynamic_array<MinMaxAABB> moved(kMemTempAlloc);
    for (CarveSlot& slot : m_Slots)
    {
        if (slot.obstacle == nullptr || slot.obstacle->GetCarveVersion() == slot.version)
            continue;
        slot.version = slot.obstacle->GetCarveVersion();
        m_DirtyBounds.push_back(slot.appliedBounds);
        slot.obstacle->GetCarveShape(slot.shape);
        slot.appliedBounds = slot.shape.bounds;
        moved.push_back(slot.appliedBounds);
    }
    if (!((!m_Slots.empty() && !moved.empty()) || !m_DirtyBounds.empty() || !m_NewSurfaces.empty()))
        return;

    const float h = m_Manager.m_BakeSettings.walkableHeight;
    const float r = m_Manager.m_BakeSettings.walkableRadius;
    // Slightly more than the square root of 2, so the margin covers the diagonal: a radius of 0.5
    // widens the tile by 0.7075 on each side.
    const float m = kTileMarginScale * r;
    dynamic_array<NavMeshTileBounds> tiles(kMemTempAlloc);
    m_Manager.CollectTileBounds(tiles);
    for (const NavMeshTileBounds& tile : tiles)
    {
        const Vector3f bmin(tile.bmin[0] - m, tile.bmin[1], tile.bmin[2] - m);
        // Only the top is raised, by the agent's height, because an obstacle hanging just above
        // the ground still blocks an agent below it.
        const Vector3f bmax(tile.bmax[0] + m, tile.bmax[1] + h, tile.bmax[2] + m);
        const bool newSurface = m_NewSurfaces.count(tile.surfaceId) != 0;
        if (newSurface && m_Slots.empty())
            continue;
        if (!newSurface && !OverlapsAny(bmin, bmax, m_DirtyBounds) && !OverlapsAny(bmin, bmax, moved))
            continue;
        TileCarveData data;
        data.surfaceId = tile.surfaceId;
        data.tileX = tile.tileX;
        data.tileY = tile.tileY;
        // Takes every obstacle that reaches the tile, moved or not, because the rebuild starts
        // from the baked tile and would otherwise lose the cuts of those that stood still.
        for (const CarveSlot& slot : m_Slots)
        {
            if (slot.obstacle != nullptr &&
                CarveBoundsOverlap(bmin, bmax, slot.appliedBounds.m_Min, slot.appliedBounds.m_Max))
                data.shapes.push_back(slot.shape);
        }
        // An untouched new tile is already right. An older tile without shapes stays in the pass,
        // because its former cut has to be undone.
        if (newSurface && data.shapes.empty())
            continue;
        m_Tiles.push_back(std::move(data));
    }
    m_Results.resize_uninitialized(m_Tiles.size());
    // The resize leaves raw memory, and ApplyCarveResults and the destructor free whatever pointer
    // they find there.
    for (CarveResult& result : m_Results)
        result = CarveResult{nullptr, 0, 0};
    m_NewSurfaces.clear();
    m_DirtyBounds.clear();
}

// Does nothing without prepared tiles or while a pass is held. The jobs get plain pointers into
// m_Tiles and m_Results, so neither array may change size before ApplyCarveResults has synced the
// fence.
void NavMeshCarving::ScheduleCarving()
{
    if (m_Tiles.empty() || !m_Fence.IsEmpty())
        return;
    // The job data is a member because the jobs outlive this call; the settings are copied so that
    // all tiles of a pass use the same values.
    m_JobData.manager = &m_Manager;
    m_JobData.tileSize = m_Manager.m_BakeSettings.tileSize;
    m_JobData.walkableHeight = m_Manager.m_BakeSettings.walkableHeight;
    m_JobData.walkableRadius = m_Manager.m_BakeSettings.walkableRadius;
    m_JobData.count = m_Tiles.size();
    m_JobData.tiles = m_Tiles.data();
    m_JobData.results = m_Results.data();
    ScheduleJobForEach(m_Fence, &CarveTileJob, &m_JobData, uint32_t(m_Tiles.size()), nullptr, kScheduleJobDirect);
}

// Runs once per tile, possibly in parallel. Each call writes only the tile and result of its own
// index, so no lock is needed, but the manager's source tiles must stay in place until the fence
// is synced.
void CarveTileJob(void* userData, uint32_t index)
{
    const NavMeshCarving::JobData& job = *static_cast<const NavMeshCarving::JobData*>(userData);
    TileCarveData& tile = job.tiles[index];
    CarveResult& result = job.results[index];
    // Set in advance, so the early return below reports a missing source tile.
    result = CarveResult{nullptr, 0, kCarveStatusNoTile};
    const NavMeshTileData* source = job.manager->FindSourceTile(tile.surfaceId, tile.tileX, tile.tileY);
    if (source == nullptr)
        return;
    std::sort(tile.shapes.begin(), tile.shapes.end(), CarveShapeLess);
    unsigned char* data = nullptr;
    int size = 0;
    result.status =
        BuildCarvedTile(data, size, source->m_MeshData.data(), int(source->m_MeshData.size()), int(tile.shapes.size()),
                        tile.shapes.data(), job.walkableHeight, job.walkableRadius, job.tileSize);
    // The block now belongs to the result, until ApplyCarveResults hands it on or frees it.
    result.data = data;
    result.size = size;
}

void NavMeshCarving::ApplyCarveResults()
{
    SyncJobFence(m_Fence);
    for (size_t i = 0; i < m_Tiles.size(); ++i)
    {
        const TileCarveData& tile = m_Tiles[i];
        CarveResult& result = m_Results[i];
        // Only a missing or damaged baked tile leaves its place empty; every
        // other failure puts the baked tile back.
        bool restore = result.status == kCarveStatusUseBaked || result.status == kCarveStatusRefusedCut;
        if (result.status == kCarveStatusBuilt)
        {
            if (result.data != nullptr && result.size > 0)
            {
                // The old tile has to leave its place before the carved one is added there.
                m_Manager.RemoveTileAt(tile.surfaceId, tile.tileX, tile.tileY);
                unsigned char* data = result.data;
                // The block is handed to the manager; clearing the pointer keeps the free below
                // away from it.
                result.data = nullptr;
                restore = NavMeshStatusFailed(m_Manager.AddCarvedTile(data, result.size, tile.surfaceId));
            }
            else
            {
                // A build reported as done but without data counts as a failure, and the tile in
                // place is replaced by the baked one.
                restore = true;
            }
        }
        else if (!restore)
        {
            m_Manager.RemoveTileAt(tile.surfaceId, tile.tileX, tile.tileY);
        }
        NavMeshTileFree(result.data);
        result.data = nullptr;
        if (restore)
            m_Manager.RestoreSourceTile(tile.surfaceId, tile.tileX, tile.tileY);
    }
    // Empty lists mark the pass as finished, which lets PrepareCarving start the next one without
    // applying this one again.
    m_Tiles.clear();
    m_Results.clear();
}
