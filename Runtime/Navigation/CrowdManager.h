#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/AgentCorridor.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NeighbourGrid.h"
#include "Runtime/Navigation/PathRequestQueue.h"
#include "Runtime/Navigation/VelocitySampler.h"

class HeightMeshQuery;

// What an agent component hands to the crowd.
struct AgentMotionParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    uint32_t walkableMask;
    uint8_t priority;  // larger is more important
    uint8_t updateFlags;
    uint8_t obstacleAvoidanceType;  // 0-4; 0 switches avoidance off
};

enum : uint8_t
{
    kCrowdUpdateAvoidance = 1 << 0,
    kCrowdUpdateOffMeshTraversal = 1 << 1,
    kCrowdUpdateAutoBraking = 1 << 2,
    kCrowdUpdateAutoRepath = 1 << 3,
};

enum : uint8_t
{
    kCrowdAgentInvalid = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentOnOffMeshLink = 2,
    kCrowdAgentWaitingForOffMeshLink = 3,
};

enum : uint8_t
{
    kCrowdRequestNone = 0,
    kCrowdRequestRequesting = 1,
    kCrowdRequestWaitingForQueue = 2,
};

enum : uint8_t
{
    kCrowdAgentActive = 1 << 0,
    kCrowdAgentFollowDesired = 1 << 1,
    kCrowdAgentInRequestList = 1 << 2,
    kCrowdAgentHasMoveTarget = 1 << 4,
    kCrowdAgentNeedsReplan = 1 << 5,
};

struct CrowdNeighbour
{
    int id;  // below the active agent count: an active agent; else an active obstacle
    float timeToContact;
};

struct CrowdAgentRecord
{
    static constexpr int kMaxNeighbours = 8;
    static constexpr int kMaxCorners = AgentCorridor::kMaxCorners;

    AgentCorridor corridor;
    AgentWalls walls;
    AgentMotionParams params;
    CrowdNeighbour neighbours[kMaxNeighbours];
    int neighbourCount;  // the next free slot while the slot is free
    NavRef cornerRefs[kMaxCorners];
    float cornerPoints[kMaxCorners * 3];
    uint8_t cornerFlags[kMaxCorners];
    int cornerCount;
    Vector3f position;
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    Vector3f avoidanceVelocity;
    Vector3f measuredVelocity;  // during an update first the position before integration
    float remainingDistance;    // -1 not yet computed, infinity while on a link
    float topologyTimer;
    float desiredSpeed;
    Vector3f requestedTarget;
    Vector3f snappedTarget;
    NavRef targetRef;
    uint8_t requestState;
    uint8_t state;
    uint8_t flags;

    bool IsActive() const { return (flags & kCrowdAgentActive) != 0; }
};

struct OffMeshTraversal
{
    Vector3f startPoint;
    Vector3f linkStart;
    Vector3f linkEnd;
    NavRef linkRef;
    float travelled;
    float linkLength;
};

enum : int
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f extents;
    Vector3f worldHalfSize;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    int shape;
    int next;
};

// Moves every nav-mesh agent of the scene over the tiled mesh once per update:
// corridors kept valid and short, paths searched a budget at a time,
// neighbours, steering, avoidance and collisions, and the automatic traversal
// of off-mesh links. The per-agent phases run as jobs over slices of the
// active agents, each with its own query; everything shared is touched only
// on the calling thread between them.
//
// Results do not depend on how the agents are sliced: whatever an agent reads
// of other agents during a parallel phase (positions and velocities) it reads
// from a copy published before the phase, and each job writes only its own
// agents.
class CrowdManager
{
public:
    static constexpr int kMaxJobSlices = 16;
    static constexpr int kMinAgentsPerSlice = 50;
    static constexpr int kJobQueryNodes = 500;
    static constexpr int kMaxCrowdQueryNodes = 512;
    static constexpr int kAvoidanceTypeCount = 5;
    static constexpr int kPathGrowthStep = 32;
    static constexpr int kMaxGridIds = 64;
    static constexpr int kCollisionIterations = 4;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool Init(int count);
    bool InitQueries(const NavTileStore* store, HeightMeshQuery* heightQuery, int nodes, float radius);

    void SetAvoidanceParams(int index, const AvoidanceQualityParams& params);
    const AvoidanceQualityParams& GetAvoidanceParams(int index) const;

    bool AddAgent(const float* point, const AgentMotionParams& params, int& handle);
    void RemoveAgent(int& handle);
    void SetAgentParams(int handle, const AgentMotionParams& params);
    void SetAgentAreaCosts(int handle, const float* costs, int count);
    void MoveAgent(int handle, const float* point);
    const CrowdAgentRecord* GetAgent(int handle) const;
    CrowdAgentRecord* GetAgent(int handle);
    const NavQueryFilter* GetAgentFilter(int handle) const;

    const OffMeshTraversal* GetOffMeshTraversal(int handle) const;
    void SetOffMeshTraversalLink(int handle, NavRef ref);
    void CompleteOffMeshLink(int handle, bool teleport);

    bool AddObstacle(int& index);
    void RemoveObstacle(int& index);
    void SetObstaclePosition(int index, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(int index, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ);
    void SetObstacleBox(int index, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);
    const CrowdObstacle* GetObstacle(int index) const;

    void Update(float dt);

    bool RequestMoveTarget(int handle, const float* point);
    void SetMoveTarget(int handle, NavRef ref, const float* point);
    void UpdatePathRequests();
    void UpdateTopologyOptimization(float dt);
    void UpdateNeighbourGrid();

    bool IsOffMeshLinkOccupied(NavRef ref) const;
    void OccupyOffMeshLink(NavRef ref);

    void SetPredictionTime(float seconds) { m_PredictionTime = seconds; }
    float GetPredictionTime() const { return m_PredictionTime; }
    void SetPathIterationBudget(int budget) { m_PathIterationBudget = budget; }
    int GetPathIterationBudget() const { return m_PathIterationBudget; }
    const float* GetPlacementHalfExtents() const { return m_PlacementHalfExtents; }

    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    int GetActiveAgent(int i) const { return m_ActiveAgents[i]; }
    int GetActiveObstacleCount() const { return m_ActiveObstacleCount; }
    int GetRequestCount() const { return m_RequestCount; }
    int GetRequest(int i) const { return m_Requests[i]; }
    int GetCurrentPathRequest() const { return m_PathRequest; }
    int GetOccupiedLinkCount() const { return m_OccupiedCount; }
    // How many jobs each parallel phase of the last update ran.
    int GetLastSliceCount() const { return m_LastSliceCount; }
    const NeighbourGrid& GetNeighbourGrid() const { return m_Grid; }
    PathRequestQueue& GetPathQueue() { return m_PathQueue; }
    const NavTileStore* GetStore() const { return m_Store; }

    // One slice of the active list for one job.
    struct Slice
    {
        CrowdManager* crowd;
        NavMeshQuery* query;
        int begin;
        int end;
        float dt;
    };
    // The per-slice phase functions, in update order; the benchmarks run
    // them through another scheduler.
    static void PathCheckPhase(const Slice& slice);
    static void NeighboursPhase(const Slice& slice);
    static void SteeringPhase(const Slice& slice);
    // Both in one job: steering reads of other agents only what the
    // neighbour phase leaves alone (published positions, parameters), so one
    // hand-off to the workers serves the two.
    static void NeighboursAndSteeringPhase(const Slice& slice);
    static void AvoidancePhase(const Slice& slice);
    static void MoveAlongSurfacePhase(const Slice& slice);
    static void MeasuredVelocityPhase(const Slice& slice);
    // Splits the active list as the update does; the number of slices.
    int BuildSlices(Slice* slices, float dt, int workers);
    // Everything of an update but the parallel phases, which run through run(phase).
    typedef void (*PhaseFunction)(const Slice& slice);
    template <typename Runner>
    void UpdateWith(float dt, Runner&& run);

private:
    struct AgentSnapshot
    {
        Vector3f position;
        Vector3f velocity;
    };

    void ReleaseAll();
    void SetObstacleShape(int index, int shape, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                          const Vector3f& axisZ);
    bool GrowAgentsTo(int capacity);
    bool GrowObstaclesTo(int capacity);
    void RemoveFromRequests(int slot);
    void AppendRequest(int slot);
    void PublishSnapshots();
    bool BeginUpdate();
    void RunPhase(PhaseFunction phase, float dt);
    void RequestReplans();
    void CollisionResolution();
    void TriggerOffMeshLinks(float dt);
    void TraverseOffMeshLinks(float dt);
    void DropRequestAt(int index);
    void ReleaseOccupied(NavRef ref);
    bool ValidHandle(int handle) const;

    void CheckPath(int slot, NavMeshQuery& query);
    void FailPath(int slot, NavRef under);
    void FindNeighbours(int slot);
    void UpdateCorners(int slot, NavMeshQuery& query);
    void Steer(int slot, float dt);
    void Separate(int slot);
    void SampleAvoidance(int slot, VelocitySampler& sampler);
    void Integrate(int slot, float dt);
    void MoveAlongSurface(int slot, NavMeshQuery& query);
    bool ListsAsNeighbour(int slot, int activeIndex) const;

    int m_AgentCapacity = 0;
    int m_AgentFreeList = 0;
    NavQueryFilter m_DefaultFilter;
    CrowdAgentRecord* m_Agents = nullptr;
    OffMeshTraversal* m_Traversals = nullptr;
    NavQueryFilter* m_Filters = nullptr;
    PathRequestQueue m_PathQueue;
    AvoidanceQualityParams m_AvoidanceParams[kAvoidanceTypeCount];
    NeighbourGrid m_Grid;
    NavRef* m_PathResult = nullptr;
    int m_PathResultCapacity = 0;
    // The occupied off-mesh links, kept sorted; at most one per agent.
    NavRef* m_Occupied = nullptr;
    int m_OccupiedCount = 0;
    int* m_ActiveAgents = nullptr;
    int m_ActiveAgentCount = 0;
    int* m_ActiveObstacles = nullptr;
    int m_ActiveObstacleCount = 0;
    int m_ObstacleCapacity = 0;
    int m_ObstacleFreeList = 0;
    CrowdObstacle* m_Obstacles = nullptr;
    float m_PlacementHalfExtents[3] = {0, 0, 0};
    float m_PredictionTime = 2.0f;
    int m_PathIterationBudget = 100;
    int m_PathRequest = 0;
    int* m_Requests = nullptr;
    int m_RequestCount = 0;
    NavMeshQuery* m_CrowdQuery = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;

    const NavTileStore* m_Store = nullptr;
    NavMeshQuery* m_JobQueries[kMaxJobSlices] = {};
    AgentSnapshot* m_Snapshots = nullptr;  // per slot: what other agents read of it during a phase
    int m_LastSliceCount = 0;
    float m_Dt = 0.0f;
};

template <typename Runner>
void CrowdManager::UpdateWith(float dt, Runner&& run)
{
    m_Dt = dt;
    if (!BeginUpdate())
        return;
    run(&PathCheckPhase);
    RequestReplans();
    UpdatePathRequests();
    UpdateTopologyOptimization(dt);
    UpdateNeighbourGrid();
    PublishSnapshots();
    run(&NeighboursAndSteeringPhase);
    PublishSnapshots();
    run(&AvoidancePhase);
    CollisionResolution();
    run(&MoveAlongSurfacePhase);
    TriggerOffMeshLinks(dt);
    TraverseOffMeshLinks(dt);
    // A few operations per agent: handing them to the workers costs more
    // than doing them here.
    Slice all = {this, m_JobQueries[0], 0, m_ActiveAgentCount, dt};
    MeasuredVelocityPhase(all);
}
