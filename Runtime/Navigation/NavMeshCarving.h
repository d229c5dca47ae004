#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Vector3.h"

class NavMeshManager;
class NavMeshObstacle;

// One carving obstacle's shape in world space.
struct CarveShape
{
    int32_t kind;  // 0 capsule, 1 box; other kinds cut nothing
    Vector3f center;
    // Box: half sizes; capsule: x and z the radius, y the half height with the caps.
    Vector3f extents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    MinMaxAABB bounds;
};

enum CarveStatus
{
    kCarveStatusBuilt = 0,       // a carved tile (null data: its memory could not be had)
    kCarveStatusUseBaked = 1,    // nothing was cut: the baked tile goes back
    kCarveStatusNoTile = 2,      // no baked tile, or bytes not of the tile format
    kCarveStatusRefusedCut = 3,  // the cut would pass the 16-bit index limits: the baked tile goes back
};

// Orders by centre x, z, y, then larger extents first; strict, so equal
// shapes keep no particular order.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b);

struct CarveSlot
{
    CarveShape shape;
    MinMaxAABB appliedBounds;
    NavMeshObstacle* obstacle;
    int32_t version;
};

struct TileCarveData
{
    int32_t surfaceId;
    int32_t tileX;
    int32_t tileY;
    dynamic_array<CarveShape> shapes{kMemAI};
};

struct CarveResult
{
    unsigned char* data;
    int32_t size;
    int32_t status;
};

// Cuts the carving obstacles out of the tiles under them: after the scripts'
// Update it picks the tiles whose shapes changed and schedules one job per
// tile, each rebuilding the tile from its baked bytes with every shape over
// it; at the next navigation update the new tiles take the baked tiles'
// places. Main thread only; the jobs read the baked tiles, the bake settings
// and their own tile record and write only their own result.
class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacle& obstacle, int& handle);
    void RemoveObstacle(int& handle);
    void AddSurface(int surfaceId);
    void PrepareCarving();
    void ScheduleCarving();
    void ApplyCarveResults();
    // Waits for the pass's jobs without applying their results.
    void WaitForCarveJobs() { SyncJobFence(m_Fence); }

    size_t GetCarvePassTileCount() const { return m_Tiles.size(); }
    const TileCarveData& GetCarvePassTile(size_t i) const { return m_Tiles[i]; }
    size_t GetSlotCount() const { return m_Slots.size(); }

    // The job data of a pass: one record, as there is one driver per manager.
    struct JobData
    {
        NavMeshManager* manager;
        float tileSize;
        float walkableHeight;
        float walkableRadius;
        size_t count;
        TileCarveData* tiles;
        CarveResult* results;
    };

private:
    NavMeshManager& m_Manager;
    JobFence m_Fence;
    dynamic_array<CarveSlot> m_Slots{kMemAI};
    dynamic_array<int32_t> m_FreeSlots{kMemAI};
    dynamic_array<MinMaxAABB> m_DirtyBounds{kMemAI};
    std::set<int32_t> m_NewSurfaces;
    std::vector<TileCarveData> m_Tiles;
    dynamic_array<CarveResult> m_Results{kMemAI};
    JobData m_JobData;
};

void CarveTileJob(void* userData, uint32_t index);
