#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavComponentList.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshParams.h"
#include "Runtime/Navigation/NavMeshStatus.h"
#include "Runtime/Navigation/OffMeshLink.h"

class CrowdManager;
class HeightMeshQuery;
class NavMeshCarving;
class Object;
class Transform;
class NavMeshData;
class NavMeshQuery;
class NavTileStore;
struct NavMeshTileData;

// What the manager keeps to unload one surface again. Tiles are kept by
// coordinates: a tile replaced since it was added has another reference.
struct NavMeshSurfaceRecord
{
    NavMeshData* source = nullptr;
    dynamic_array<uint64_t> tiles;        // x in the low 32 bits, y in the high
    dynamic_array<uint64_t> connections;  // off-mesh connection references
};

struct NavMeshTileBounds
{
    float bmin[3];
    float bmax[3];
    int32_t tileX;
    int32_t tileY;
    int32_t surfaceId;
};

// The one owner of navigation at run time: the tile store with its queries
// and the crowd, the surfaces loaded into them from nav-mesh assets, and the
// registered agents. Main thread only.
class NavMeshManager
{
public:
    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // The new surface's id, or 0 when the data could not be loaded (reported).
    int LoadData(NavMeshData& data);
    void UnloadSurface(int surfaceId);
    void UnloadData(const NavMeshData* data);
    void CleanupNavMesh();
    void CollectLoadedData(std::set<int32_t>& instanceIDs) const;

    void CollectTileBounds(dynamic_array<NavMeshTileBounds>& bounds) const;
    const NavMeshTileData* FindSourceTile(int surfaceId, int x, int y) const;
    void RemoveTileAt(int surfaceId, int x, int y);
    NavMeshStatus RestoreSourceTile(int surfaceId, int x, int y);
    // The store owns the bytes from here on; refused bytes are freed.
    NavMeshStatus AddCarvedTile(unsigned char* data, int size, int surfaceId);

    // Components stay registered across loads; agents leave the crowd at a
    // cleanup and are offered to it again when data loads. Each component
    // keeps its index in its list (-1 while unregistered): removal moves the
    // last entry into the gap.
    // The index is the component's own member: the list keeps its address.
    void RegisterAgent(NavMeshAgent& agent, int& index)
    {
        if (index != -1)
            return;
        // Without a registered obstacle there is nothing to warn about.
        if (!m_Obstacles.empty())
            WarnIfBothRegistered(agent);
        if (m_HookDepth != 0)
            ReserveRemovalNote();
        m_Agents.Append(agent, index);
    }
    void UnregisterAgent(int& index)
    {
        // Outside a hook the removed entry is not read at all: in a bulk
        // removal that read would wait on the component's index.
        if (m_HookDepth == 0)
            m_Agents.Remove(index);
        else if (const NavMeshAgent* removed = m_Agents.Remove(index))
            NoteRemoved(removed);
    }
    void RegisterObstacle(NavMeshObstacle& obstacle, int& index);
    void UnregisterObstacle(int& index);
    void RegisterOffMeshLink(OffMeshLink& link, int& index)
    {
        if (index != -1)
            return;
        if (m_HookDepth != 0)
            ReserveRemovalNote();
        m_Links.Append(link, index);
    }
    void UnregisterOffMeshLink(int& index)
    {
        // Outside a hook the removed entry is not read at all: in a bulk
        // removal that read would wait on the component's index.
        if (m_HookDepth == 0)
            m_Links.Remove(index);
        else if (const OffMeshLink* removed = m_Links.Remove(index))
            NoteRemoved(removed);
    }

    size_t GetAgentCount() const { return m_Agents.size(); }
    NavMeshAgent* GetAgent(size_t i) const { return m_Agents[i]; }
    size_t GetObstacleCount() const { return m_Obstacles.size(); }
    NavMeshObstacle* GetObstacle(size_t i) const { return m_Obstacles[i]; }
    int GetObstacleCrowdHandle(size_t i) const { return m_Obstacles.ExtraAt(i).crowdHandle; }
    size_t GetOffMeshLinkCount() const { return m_Links.size(); }
    OffMeshLink* GetOffMeshLink(size_t i) const { return m_Links[i]; }

    // The link components' connections; 0 or nothing without a tile store.
    uint64_t AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t userId, bool bidirectional, int area);
    void SetOffMeshLinkCostOverride(uint64_t ref, float cost);
    void SetOffMeshLinkActivated(uint64_t ref, bool activated);
    void RemoveOffMeshLink(uint64_t ref);
    bool GetOffMeshLinkEndpoints(uint64_t ref, Vector3f& start, Vector3f& end, float& radius) const;

    // The frame: links and crowd before the scripts' Update, obstacles after.
    void Update(float dt);
    void UpdateCrowd(float dt);
    void UpdateOffMeshLinks();
    void UpdateObstacles(float dt);
    void UpdateCarving();
    // The write-back of one crowd step into the agents' transforms, with the
    // change notifications.
    void WriteAgentTransforms(float dt);

    NavTileStore* GetStore() const { return m_Store; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightQuery() const { return m_HeightQuery; }
    CrowdManager* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    const std::map<int32_t, NavMeshSurfaceRecord>& GetSurfaces() const { return m_Surfaces; }

    NavMeshParams m_BakeSettings;
    float m_AvoidancePredictionTime;
    int32_t m_PathIterationBudget;

private:
    bool CreateNavMesh(const NavMeshData& data);
    void ReportCreateFailure(const char* step);
    bool HasSameBakeSettings(const NavMeshParams& params) const;
    int LoadTiles(NavMeshData& data);
    void RemoveTiles(int surfaceId, const dynamic_array<uint64_t>& tiles);
    bool InitializeCrowd(float maxAgentRadius);
    void NotifyCleanup();
    // Carve jobs read the surfaces and the tile store: a pass in flight is
    // applied before either changes.
    void ApplyPendingCarving();
    void CreateCarving();

    struct ObstacleHandles
    {
        int carvingHandle = -1;
        int crowdHandle = -1;
    };

    // A component may be destroyed or disabled by a handler the hook calls:
    // the hook walks a copy of its list and skips what left since.
    struct HookScope
    {
        explicit HookScope(NavMeshManager& manager);
        ~HookScope();
        NavMeshManager& manager;
    };
    // Removal stays free of calls and of stores the compiler must think
    // alias the caller's data, so that a caller's bulk loop keeps its own
    // pointers and the hook depth in registers: each reload that way waits on
    // the previous removal's missing line and the removals stop overlapping.
    // So a removal inside a hook is noted as an address (an integer) in room
    // reserved when the hook starts and at each registration in it (each
    // removal takes a registered component's room), and the depth has a type
    // no store of that path has.
    typedef long long HookDepth;
    void ReserveRemovalNotes(size_t extra);
    void ReserveRemovalNote() { ReserveRemovalNotes(1); }
    void NoteRemoved(const void* component)
    {
        VANTU_ASSERT(m_RemovedCount < m_RemovedNotes.size());
        m_RemovedNotes[m_RemovedCount++] = reinterpret_cast<uintptr_t>(component);
    }
    bool RemovedDuringHook(const void* component) const;
    void WarnIfBothRegistered(const NavMeshAgent& agent) const;

    NavComponentList<NavMeshAgent> m_Agents;
    NavComponentList<NavMeshObstacle, ObstacleHandles> m_Obstacles;
    NavComponentList<OffMeshLink> m_Links;
    HookDepth m_HookDepth;
    // The first m_RemovedCount hold the components removed during the hooks
    // now running; the rest is reserved room.
    dynamic_array<uintptr_t> m_RemovedNotes;
    size_t m_RemovedCount;
    // Scratch of the agent write-back, kept between frames.
    dynamic_array<NavMeshAgent*> m_StepAgents;
    dynamic_array<Transform*> m_StepTransforms;
    dynamic_array<uint32_t> m_StepMasks;
    CrowdManager* m_Crowd;
    NavMeshCarving* m_Carving;
    NavTileStore* m_Store;
    NavMeshQuery* m_Query;
    HeightMeshQuery* m_HeightQuery;
    int32_t m_NextSurfaceId;
    std::map<int32_t, NavMeshSurfaceRecord> m_Surfaces;
};

// The manager's life: from the class initialisation of the scene settings to
// their class clean-up.
void InitializeNavMeshManager();
void CleanupNavMeshManager();
NavMeshManager* GetNavMeshManager();

// The player loop's two navigation steps, around the scripts' Update.
void NavMeshUpdateBeforeScripts();
void NavMeshUpdateAfterScripts();
