/*
 * Runs a crowd of agents and moving obstacles held in pools of slots, where a handle is the slot's
 * index. Init makes the pools and InitQueries ties them to a mesh, in that order, before agents
 * can be added. An update starts with BeginUpdate, which lists the active slots and occupied
 * links; the grid, the slices and the link steps then work from those lists. Phases run over
 * slices of the active agents, either on the calling thread or as jobs that are waited for.
 * Agents, filters, link traversals and snapshots are parallel arrays sharing the slot index, so
 * they grow together.
 */
#include "Runtime/Navigation/CrowdManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"

namespace
{
// The grid is sized from both pools: 100 agents and 20 obstacles ask for 960 items, capped at
// NeighbourGrid::kMaxItems.
constexpr int kNeighbourGridItemsPerEntry = 8;

template <typename T>
T* AllocArray(int count)
{
    // Gives raw memory with no constructor run, so the caller fills the entries. A count of 0
    // still asks for one element, so null can be read as failure.
    return static_cast<T*>(NavMeshTileAlloc(sizeof(T) * size_t(count > 0 ? count : 1)));
}

template <typename T>
void MoveArray(T*& to, T*& from, int count)
{
    // Copies bytes, so T must survive being moved that way. Afterwards from owns the new block and
    // to is null, which keeps the block from having two owners.
    if (from != nullptr && count > 0)
        memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * size_t(count));
    NavMeshTileFree(from);
    from = to;
    to = nullptr;
}

const AvoidanceQualityParams kDefaultAvoidance = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
}  // namespace

CrowdManager::CrowdManager()
{
    for (AvoidanceQualityParams& params : m_AvoidanceParams)
        params = kDefaultAvoidance;
}

CrowdManager::~CrowdManager()
{
    ReleaseAll();
}

// Puts the manager back to its empty state. Init, its failure path and the destructor all come
// here, so the pointers and counts are cleared to let a second call find nothing to free.
void CrowdManager::ReleaseAll()
{
    // The corridors own blocks outside the agent array, so they go first; once the array is freed
    // their pointers are lost.
    for (int i = 0; i < m_AgentCapacity; ++i)
        m_Agents[i].corridor.Release();
    NavMeshTileFree(m_Agents);
    NavMeshTileFree(m_Traversals);
    NavMeshTileFree(m_Filters);
    NavMeshTileFree(m_Snapshots);
    NavMeshTileFree(m_ActiveAgents);
    NavMeshTileFree(m_Requests);
    NavMeshTileFree(m_Occupied);
    NavMeshTileFree(m_Obstacles);
    NavMeshTileFree(m_ActiveObstacles);
    NavMeshTileFree(m_PathResult);
    m_Agents = nullptr;
    m_Traversals = nullptr;
    m_Filters = nullptr;
    m_Snapshots = nullptr;
    m_ActiveAgents = nullptr;
    m_Requests = nullptr;
    m_Occupied = nullptr;
    m_Obstacles = nullptr;
    m_ActiveObstacles = nullptr;
    m_PathResult = nullptr;
    m_PathResultCapacity = 0;
    m_AgentCapacity = m_AgentFreeList = 0;
    m_ObstacleCapacity = m_ObstacleFreeList = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = m_RequestCount = m_OccupiedCount = 0;
    m_PathRequest = 0;
    m_PathQueue.Release();
    m_Grid.Release();
    NavMeshQuery::Destroy(m_CrowdQuery);
    m_CrowdQuery = nullptr;
    for (NavMeshQuery*& query : m_JobQueries)
    {
        NavMeshQuery::Destroy(query);
        query = nullptr;
    }
    m_Store = nullptr;
    m_HeightQuery = nullptr;
}

bool CrowdManager::Init(int count)
{
    ReleaseAll();
    for (AvoidanceQualityParams& params : m_AvoidanceParams)
        params = kDefaultAvoidance;
    m_DefaultFilter = NavQueryFilter();
    // At least one slot, because the pools grow by doubling and twice 0 would stay 0.
    if (count < 1)
        count = 1;
    m_PathResult = AllocArray<NavRef>(kPathGrowthStep);
    // The default filter must be set by now, as GrowAgentsTo copies it into the new slots.
    if (m_PathResult == nullptr || !GrowAgentsTo(count) || !GrowObstaclesTo(count))
    {
        ReleaseAll();
        return false;
    }
    m_PathResultCapacity = kPathGrowthStep;
    return true;
}

// Needs Init first and replaces the queries of a former call. Each job slice gets a query of its
// own, so that slices running side by side don't share search state.
bool CrowdManager::InitQueries(const NavTileStore* store, HeightMeshQuery* heightQuery, int nodes, float radius)
{
    if (store == nullptr || !m_PathQueue.Init(store, kPathGrowthStep, nodes))
        return false;
    NavMeshQuery::Destroy(m_CrowdQuery);
    m_CrowdQuery = NavMeshQuery::Create(store, nodes < kMaxCrowdQueryNodes ? nodes : kMaxCrowdQueryNodes);
    bool ok = m_CrowdQuery != nullptr;
    for (NavMeshQuery*& query : m_JobQueries)
    {
        NavMeshQuery::Destroy(query);
        query = NavMeshQuery::Create(store, kJobQueryNodes);
        ok = ok && query != nullptr;
    }
    // The result buffer holds the longest path a search can give, so that
    // taking results never allocates during an update.
    const int resultCapacity = (nodes + kPathGrowthStep - 1) / kPathGrowthStep * kPathGrowthStep;
    if (ok && resultCapacity > m_PathResultCapacity)
    {
        NavRef* grown = static_cast<NavRef*>(NavMeshTileRealloc(m_PathResult, sizeof(NavRef) * size_t(resultCapacity)));
        ok = grown != nullptr;
        if (ok)
        {
            m_PathResult = grown;
            m_PathResultCapacity = resultCapacity;
        }
    }
    m_Store = store;
    m_HeightQuery = heightQuery;
    // The box searched for a polygon when placing an agent scales with the radius: 0.5 gives half
    // extents of 1, 0.75 and 1.
    m_PlacementHalfExtents[0] = 2.0f * radius;
    m_PlacementHalfExtents[1] = 1.5f * radius;
    m_PlacementHalfExtents[2] = 2.0f * radius;
    // Paths built on the former store hold references into it. Init frees them and leaves the
    // corridors of active agents empty on the new store.
    for (int i = 0; i < m_AgentCapacity; ++i)
        if (m_Agents[i].IsActive())
            m_Agents[i].corridor.Init(store, kPathGrowthStep);
    return ok;
}

// Makes the new arrays before it touches the old ones, so a failed allocation leaves the agents
// where they were. A success moves the agents, so pointers and references into the pool must be
// taken again afterwards.
bool CrowdManager::GrowAgentsTo(int capacity)
{
    if (capacity <= m_AgentCapacity)
        return true;
    CrowdAgentRecord* agents = AllocArray<CrowdAgentRecord>(capacity);
    OffMeshTraversal* traversals = AllocArray<OffMeshTraversal>(capacity);
    NavQueryFilter* filters = AllocArray<NavQueryFilter>(capacity);
    AgentSnapshot* snapshots = AllocArray<AgentSnapshot>(capacity);
    int* active = AllocArray<int>(capacity);
    int* requests = AllocArray<int>(capacity);
    NavRef* occupied = AllocArray<NavRef>(capacity);
    const int64_t gridItems = int64_t(kNeighbourGridItemsPerEntry) * (int64_t(capacity) + m_ObstacleCapacity);
    // The grid comes last in the chain, so it is set up again only when the arrays have been
    // allocated.
    const bool ok = agents != nullptr && traversals != nullptr && filters != nullptr && snapshots != nullptr &&
                    active != nullptr && requests != nullptr && occupied != nullptr &&
                    m_Grid.Init(int(std::min<int64_t>(gridItems, NeighbourGrid::kMaxItems)));
    if (!ok)
    {
        NavMeshTileFree(agents);
        NavMeshTileFree(traversals);
        NavMeshTileFree(filters);
        NavMeshTileFree(snapshots);
        NavMeshTileFree(active);
        NavMeshTileFree(requests);
        NavMeshTileFree(occupied);
        return false;
    }
    const int old = m_AgentCapacity;
    MoveArray(agents, m_Agents, old);
    MoveArray(traversals, m_Traversals, old);
    MoveArray(filters, m_Filters, old);
    MoveArray(snapshots, m_Snapshots, old);
    // The lists are copied up to their counts in use, so growth in the middle of their use keeps
    // them.
    MoveArray(active, m_ActiveAgents, m_ActiveAgentCount);
    MoveArray(requests, m_Requests, m_RequestCount);
    MoveArray(occupied, m_Occupied, m_OccupiedCount);
    // New slots join the free list in slot order; it ends at the capacity.
    for (int i = old; i < capacity; ++i)
    {
        CrowdAgentRecord& agent = m_Agents[i];
        // Zeroed bytes give an inactive agent whose corridor has a null path, which ReleaseAll and
        // a later Init can handle.
        memset(static_cast<void*>(&agent), 0, sizeof(agent));
        agent.walls.Reset();
        // In a free slot neighbourCount holds the next free slot. Growing from 4 to 8 links 4, 5,
        // 6 and 7 and ends at 8, which as the capacity means that none is left.
        agent.neighbourCount = i + 1;
        memset(static_cast<void*>(&m_Traversals[i]), 0, sizeof(OffMeshTraversal));
        m_Filters[i] = m_DefaultFilter;
        memset(static_cast<void*>(&m_Snapshots[i]), 0, sizeof(AgentSnapshot));
    }
    // The free list was empty (its head at the old capacity) or the pool new.
    m_AgentFreeList = old;
    m_AgentCapacity = capacity;
    return true;
}

bool CrowdManager::GrowObstaclesTo(int capacity)
{
    if (capacity <= m_ObstacleCapacity)
        return true;
    CrowdObstacle* obstacles = AllocArray<CrowdObstacle>(capacity);
    int* active = AllocArray<int>(capacity);
    const int64_t gridItems = int64_t(kNeighbourGridItemsPerEntry) * (int64_t(m_AgentCapacity) + capacity);
    // As with agents, the old arrays stay in use if any of this fails, and the grid is set up
    // last.
    if (obstacles == nullptr || active == nullptr ||
        !m_Grid.Init(int(std::min<int64_t>(gridItems, NeighbourGrid::kMaxItems))))
    {
        NavMeshTileFree(obstacles);
        NavMeshTileFree(active);
        return false;
    }
    const int old = m_ObstacleCapacity;
    MoveArray(obstacles, m_Obstacles, old);
    MoveArray(active, m_ActiveObstacles, m_ActiveObstacleCount);
    for (int i = old; i < capacity; ++i)
    {
        memset(static_cast<void*>(&m_Obstacles[i]), 0, sizeof(CrowdObstacle));
        // Free obstacles are linked through next, with the capacity as the end mark.
        m_Obstacles[i].next = i + 1;
    }
    m_ObstacleFreeList = old;
    m_ObstacleCapacity = capacity;
    return true;
}

void CrowdManager::SetAvoidanceParams(int index, const AvoidanceQualityParams& params)
{
    if (index >= 0 && index < kAvoidanceTypeCount)
        m_AvoidanceParams[index] = params;
}

const AvoidanceQualityParams& CrowdManager::GetAvoidanceParams(int index) const
{
    // An index out of range falls back to the first set, so the reference returned is valid for
    // any index.
    return m_AvoidanceParams[index >= 0 && index < kAvoidanceTypeCount ? index : 0];
}

bool CrowdManager::ValidHandle(int handle) const
{
    // The range is checked first, since the slot can be read only if it exists.
    return handle >= 0 && handle < m_AgentCapacity && m_Agents[handle].IsActive();
}

// Places the agent on the nearest polygon its walkable mask allows. With no such polygon, no
// queries or no memory it returns false, sets the handle to -1 and takes no slot.
bool CrowdManager::AddAgent(const float* point, const AgentMotionParams& params, int& handle)
{
    handle = -1;
    if (m_CrowdQuery == nullptr || m_AgentCapacity == 0)
        return false;
    NavQueryFilter filter = m_DefaultFilter;
    filter.includeFlags = params.walkableMask;
    NavRef ref = 0;
    float nearest[3];
    if (!NavMeshStatusSucceeded(m_CrowdQuery->FindNearestPoly(point, m_PlacementHalfExtents, filter, &ref, nearest)) ||
        ref == 0)
        return false;
    Vector3f lifted(nearest[0], nearest[1], nearest[2]);
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(lifted);

    // Everything that can fail comes before the slot is taken.
    AgentCorridor corridor;
    if (!corridor.Init(m_Store, kPathGrowthStep))
        return false;
    // A head at or past the capacity means no free slot. After doubling, the head is the old
    // capacity, the first of the new slots.
    if (m_AgentFreeList >= m_AgentCapacity && !GrowAgentsTo(m_AgentCapacity * 2))
    {
        corridor.Release();
        return false;
    }
    const int slot = m_AgentFreeList;
    // Taken after the growth, which may have moved the array.
    CrowdAgentRecord& agent = m_Agents[slot];
    // The link to the next free slot must be read before neighbourCount is set to 0 for its use as
    // a count.
    m_AgentFreeList = agent.neighbourCount;
    // Hands the path block over to the slot. AgentCorridor has no destructor, so the local copy
    // going out of scope frees nothing.
    memcpy(static_cast<void*>(&agent.corridor), static_cast<const void*>(&corridor), sizeof(corridor));
    m_Filters[slot] = filter;
    agent.corridor.Reset(ref, lifted.GetPtr());
    agent.walls.Reset();
    agent.params = params;
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.position = lifted;
    agent.requestedTarget = lifted;
    agent.snappedTarget = lifted;
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.avoidanceVelocity = agent.measuredVelocity =
        zero;
    // A measured distance is not negative, so -1 can't be mistaken for one.
    agent.remainingDistance = -1.0f;
    agent.state = kCrowdAgentInvalid;
    agent.flags = kCrowdAgentActive;
    agent.targetRef = 0;
    agent.requestState = kCrowdRequestNone;
    memset(static_cast<void*>(&m_Traversals[slot]), 0, sizeof(OffMeshTraversal));
    handle = slot;
    return true;
}

// Takes back what the agent holds, namely its link, its path request and its corridor, before the
// slot goes to the free list. The caller's handle becomes -1 even when it was not valid.
void CrowdManager::RemoveAgent(int& handle)
{
    if (!ValidHandle(handle))
    {
        handle = -1;
        return;
    }
    CrowdAgentRecord& agent = m_Agents[handle];
    OffMeshTraversal& traversal = m_Traversals[handle];
    if (traversal.linkRef != 0)
    {
        ReleaseOccupied(traversal.linkRef);
        traversal.linkRef = 0;
    }
    if (agent.requestState != kCrowdRequestNone)
    {
        // The search in the queue is this agent's, so it is dropped with its id. Otherwise its
        // result could turn up after the slot has passed to another agent.
        if (agent.requestState == kCrowdRequestWaitingForQueue)
        {
            m_PathQueue.Clear();
            m_PathRequest = 0;
        }
        RemoveFromRequests(handle);
        agent.requestState = kCrowdRequestNone;
    }
    agent.flags = 0;
    agent.corridor.Release();
    // The slot goes to the head of the list, so the last one freed is the first one used again.
    // Copies of the old handle would then name the new agent.
    agent.neighbourCount = m_AgentFreeList;
    m_AgentFreeList = handle;
    handle = -1;
}

void CrowdManager::SetAgentParams(int handle, const AgentMotionParams& params)
{
    if (!ValidHandle(handle))
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    agent.params = params;
    NavQueryFilter& filter = m_Filters[handle];
    if (params.walkableMask == filter.includeFlags)
        return;
    filter.includeFlags = params.walkableMask;
    // A new mask may close polygons on the present path, so the path is marked stale. An agent
    // with one complete polygon and no corners has no route to redo.
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetStale(true);
    // The search under way was asked for with the old mask, so its result no longer fits.
    if (agent.requestState == kCrowdRequestWaitingForQueue)
        m_PathQueue.Invalidate(m_PathRequest);
}

void CrowdManager::SetAgentAreaCosts(int handle, const float* costs, int count)
{
    if (!ValidHandle(handle) || costs == nullptr)
        return;
    // Extra costs are ignored, and a short list leaves the remaining areas as they were. The
    // present path is kept, so new costs count from the next query that uses the filter.
    const int n = count < kNavAreaCount ? count : kNavAreaCount;
    for (int i = 0; i < n; ++i)
        m_Filters[handle].areaCosts[i] = costs[i];
}

// Sets the position outright. For an agent whose state is still invalid, the corridor also walks
// to the point along the surface, shrinks to the polygon reached, and the agent is put where that
// walk ended.
void CrowdManager::MoveAgent(int handle, const float* point)
{
    if (!ValidHandle(handle))
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    agent.position = Vector3f(point[0], point[1], point[2]);
    agent.remainingDistance = -1.0f;
    if (agent.state != kCrowdAgentInvalid || m_CrowdQuery == nullptr)
        return;
    AgentCorridor& corridor = agent.corridor;
    corridor.MoveStart(point, *m_CrowdQuery, m_Filters[handle]);
    const float* p = corridor.GetPosition();
    // GetPosition points into the corridor, and Reset copies its argument onto that same memory
    // with memcpy, which must not overlap. The local copy keeps them apart.
    const float moved[3] = {p[0], p[1], p[2]};
    corridor.Reset(corridor.FirstPoly(), moved);
    agent.position = Vector3f(moved[0], moved[1], moved[2]);
    agent.cornerCount = 0;
}

// Null for a free slot or a handle out of range. The pointer holds until the pool grows, which
// AddAgent can cause.
const CrowdAgentRecord* CrowdManager::GetAgent(int handle) const
{
    return ValidHandle(handle) ? &m_Agents[handle] : nullptr;
}

CrowdAgentRecord* CrowdManager::GetAgent(int handle)
{
    return ValidHandle(handle) ? &m_Agents[handle] : nullptr;
}

const NavQueryFilter* CrowdManager::GetAgentFilter(int handle) const
{
    return ValidHandle(handle) ? &m_Filters[handle] : nullptr;
}

const OffMeshTraversal* CrowdManager::GetOffMeshTraversal(int handle) const
{
    return ValidHandle(handle) ? &m_Traversals[handle] : nullptr;
}

// Changes the link alone; the sorted list of occupied links picks it up at the next BeginUpdate.
void CrowdManager::SetOffMeshTraversalLink(int handle, NavRef ref)
{
    if (ValidHandle(handle))
        m_Traversals[handle].linkRef = ref;
}

// Frees the link for other agents and sets this one walking again. Without teleport the position
// is left to the caller, as TraverseOffMeshLinks does to place the agent itself.
void CrowdManager::CompleteOffMeshLink(int handle, bool teleport)
{
    if (!ValidHandle(handle))
        return;
    OffMeshTraversal& traversal = m_Traversals[handle];
    if (traversal.linkRef == 0)
        return;
    CrowdAgentRecord& agent = m_Agents[handle];
    ReleaseOccupied(traversal.linkRef);
    traversal.linkRef = 0;
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
    if (teleport)
        agent.position = traversal.linkEnd;
}

bool CrowdManager::AddObstacle(int& index)
{
    index = -1;
    if (m_ObstacleCapacity == 0)
        return false;
    if (m_ObstacleFreeList >= m_ObstacleCapacity && !GrowObstaclesTo(m_ObstacleCapacity * 2))
        return false;
    const int slot = m_ObstacleFreeList;
    CrowdObstacle& obstacle = m_Obstacles[slot];
    // The next free slot is read before the record is zeroed.
    m_ObstacleFreeList = obstacle.next;
    memset(static_cast<void*>(&obstacle), 0, sizeof(obstacle));
    // A shape other than free marks the slot as taken. Its extents are zero until one of the shape
    // setters is called.
    obstacle.shape = kCrowdObstacleCapsule;
    index = slot;
    return true;
}

void CrowdManager::RemoveObstacle(int& index)
{
    // The shape test also stops a second removal, which would link the slot into the free list
    // twice and hand it out to two owners.
    if (index < 0 || index >= m_ObstacleCapacity || m_Obstacles[index].shape == kCrowdObstacleFree)
    {
        index = -1;
        return;
    }
    CrowdObstacle& obstacle = m_Obstacles[index];
    obstacle.shape = kCrowdObstacleFree;
    obstacle.next = m_ObstacleFreeList;
    m_ObstacleFreeList = index;
    index = -1;
}

void CrowdManager::SetObstaclePosition(int index, const Vector3f& position, const Vector3f& velocity)
{
    if (GetObstacle(index) == nullptr)
        return;
    m_Obstacles[index].position = position;
    m_Obstacles[index].velocity = velocity;
}

// Also works out the half size in world axes, which UpdateNeighbourGrid uses for the obstacle's
// box, so a turned obstacle has to be set again with its new axes. A free slot is left alone.
void CrowdManager::SetObstacleShape(int index, int shape, const Vector3f& extents, const Vector3f& axisX,
                                    const Vector3f& axisY, const Vector3f& axisZ)
{
    if (GetObstacle(index) == nullptr)
        return;
    CrowdObstacle& obstacle = m_Obstacles[index];
    obstacle.shape = shape;
    obstacle.extents = extents;
    obstacle.axisX = axisX;
    obstacle.axisY = axisY;
    obstacle.axisZ = axisZ;
    if (shape == kCrowdObstacleCapsule)
        CapsuleWorldExtents(obstacle.worldHalfSize, extents, axisY);
    else
        BoxWorldExtents(obstacle.worldHalfSize, extents, axisX, axisY, axisZ);
}

void CrowdManager::SetObstacleCapsule(int index, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                                      const Vector3f& axisZ)
{
    SetObstacleShape(index, kCrowdObstacleCapsule, extents, axisX, axisY, axisZ);
}

void CrowdManager::SetObstacleBox(int index, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                                  const Vector3f& axisZ)
{
    SetObstacleShape(index, kCrowdObstacleBox, extents, axisX, axisY, axisZ);
}

const CrowdObstacle* CrowdManager::GetObstacle(int index) const
{
    return index >= 0 && index < m_ObstacleCapacity && m_Obstacles[index].shape != kCrowdObstacleFree
               ? &m_Obstacles[index]
               : nullptr;
}

bool CrowdManager::IsOffMeshLinkOccupied(NavRef ref) const
{
    // Relies on m_Occupied being sorted, which BeginUpdate, OccupyOffMeshLink and ReleaseOccupied
    // keep true.
    return std::binary_search(m_Occupied, m_Occupied + m_OccupiedCount, ref);
}

void CrowdManager::OccupyOffMeshLink(NavRef ref)
{
    // Finds the place that keeps the order: adding 5 to 3, 9 lands on the 9, which moves up one. A
    // link already listed is not added again, and the array has room for one link per agent slot.
    NavRef* at = std::lower_bound(m_Occupied, m_Occupied + m_OccupiedCount, ref);
    if ((at != m_Occupied + m_OccupiedCount && *at == ref) || m_OccupiedCount >= m_AgentCapacity)
        return;
    memmove(at + 1, at, sizeof(NavRef) * size_t(m_Occupied + m_OccupiedCount - at));
    *at = ref;
    ++m_OccupiedCount;
}

void CrowdManager::ReleaseOccupied(NavRef ref)
{
    NavRef* at = std::lower_bound(m_Occupied, m_Occupied + m_OccupiedCount, ref);
    if (at == m_Occupied + m_OccupiedCount || *at != ref)
        return;
    // Closes the gap over the removed link, so the order holds without another sort.
    memmove(at, at + 1, sizeof(NavRef) * size_t(m_Occupied + m_OccupiedCount - at - 1));
    --m_OccupiedCount;
}

// Gives readers a copy of position and velocity that stays the same while the agents' own records
// change, up to the next call.
void CrowdManager::PublishSnapshots()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveAgents[i];
        m_Snapshots[slot].position = m_Agents[slot].position;
        m_Snapshots[slot].velocity = m_Agents[slot].velocity;
    }
}

// Lists the active agents in slot order and builds the occupied links anew from the traversals. A
// false result means there is nothing to update, and the obstacle list is then left as it was.
bool CrowdManager::BeginUpdate()
{
    m_ActiveAgentCount = 0;
    m_OccupiedCount = 0;
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        if (!m_Agents[i].IsActive())
            continue;
        m_ActiveAgents[m_ActiveAgentCount++] = i;
        // No room check is needed, as a slot adds at most one link and the array is as long as the
        // pool.
        if (m_Traversals[i].linkRef != 0)
            m_Occupied[m_OccupiedCount++] = m_Traversals[i].linkRef;
    }
    // Two agents may name the same link, so the list is sorted and then stripped of repeats for
    // the binary searches.
    std::sort(m_Occupied, m_Occupied + m_OccupiedCount);
    m_OccupiedCount = int(std::unique(m_Occupied, m_Occupied + m_OccupiedCount) - m_Occupied);
    if (m_ActiveAgentCount == 0 || m_CrowdQuery == nullptr)
        return false;
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[i].shape != kCrowdObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;
    // Jobs read only the terrains resolved here, on the calling thread.
    if (m_HeightQuery != nullptr)
        m_HeightQuery->ResolveTerrains();
    return true;
}

// Cuts the active agents into runs that follow one another without overlap, and gives each run its
// own query. Without workers, or with few agents, there is a single slice.
int CrowdManager::BuildSlices(Slice* slices, float dt, int workers)
{
    const int active = m_ActiveAgentCount;
    int jobs = 1;
    if (workers > 0 && active >= kMinAgentsPerSlice)
    {
        // Several slices per thread even out uneven work: 3 workers and the caller ask for 16. The
        // caps then keep within the slice array and give each slice at least kMinAgentsPerSlice
        // agents.
        jobs = std::min(4 * (workers + 1), kMaxJobSlices);
        jobs = std::min(jobs, active / kMinAgentsPerSlice);
        jobs = std::max(jobs, 1);
    }
    int begin = 0;
    for (int k = 0; k < jobs; ++k)
    {
        // Dividing what is left by the slices left spreads the remainder: 10 agents in 4 slices
        // give 2, 2, 3 and 3.
        const int count = (active - begin) / (jobs - k);
        slices[k] = Slice{this, m_JobQueries[k], begin, begin + count, dt};
        begin += count;
    }
    return jobs;
}

namespace
{
// Points at a slice on RunPhase's stack, which is still there while the job runs because RunPhase
// waits for the group.
struct PhaseJob
{
    CrowdManager::PhaseFunction phase;
    const CrowdManager::Slice* slice;
};

void RunPhaseJob(void* userData)
{
    const PhaseJob* job = static_cast<const PhaseJob*>(userData);
    job->phase(*job->slice);
}
}  // namespace

void CrowdManager::RunPhase(PhaseFunction phase, float dt)
{
    Slice slices[kMaxJobSlices];
    const int count = BuildSlices(slices, dt, GetJobWorkerCount());
    m_LastSliceCount = count;
    // A single slice runs on the calling thread and spares the cost of scheduling.
    if (count == 1)
    {
        phase(slices[0]);
        return;
    }
    PhaseJob jobs[kMaxJobSlices];
    JobInfo infos[kMaxJobSlices];
    for (int k = 0; k < count; ++k)
    {
        jobs[k] = PhaseJob{phase, &slices[k]};
        infos[k] = JobInfo{&RunPhaseJob, &jobs[k]};
    }
    JobFence fence;
    ScheduleJobGroup(fence, infos, uint32_t(count), kScheduleJobDirect);
    // The wait ends the phase before the next one starts, and it keeps the local arrays alive for
    // as long as jobs read them.
    SyncJobFence(fence);
}

void CrowdManager::Update(float dt)
{
    // The lambda reads m_Dt when a phase starts and not the dt passed in, so m_Dt has to be set
    // before the first phase.
    UpdateWith(dt, [this](PhaseFunction phase) { RunPhase(phase, m_Dt); });
}

// Sends flagged agents back to the target they last asked for. Clearing the flag makes one flag
// lead to one request.
void CrowdManager::RequestReplans()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        if ((agent.flags & kCrowdAgentNeedsReplan) == 0)
            continue;
        RequestMoveTarget(slot, agent.requestedTarget.GetPtr());
        agent.flags &= uint8_t(~kCrowdAgentNeedsReplan);
    }
}

void CrowdManager::UpdateNeighbourGrid()
{
    const int a = std::min(m_ActiveAgentCount, NeighbourGrid::kMaxItems);
    // Agents take the grid's items first and obstacles get what is left. If agents alone fill the
    // grid, b is 0.
    const int b = std::min(m_ActiveObstacleCount, NeighbourGrid::kMaxItems - a);
    const float t = m_PredictionTime;
    if (a + b == 0)
    {
        m_Grid.Clear(1.0f, 1.0f);
        return;
    }
    // The cell size is the mean width of the boxes added below, so a typical item covers few
    // cells. Radius 0.5, a speed of 3 along x and a prediction time of 0.5 give 2 * 0.5 + 0.5 * 3
    // = 2.5.
    double sumX = 0.0, sumZ = 0.0;
    for (int i = 0; i < a; ++i)
    {
        const CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
        sumX += 2.0f * agent.params.radius + t * std::fabs(agent.velocity.x);
        sumZ += 2.0f * agent.params.radius + t * std::fabs(agent.velocity.z);
    }
    for (int j = 0; j < b; ++j)
    {
        const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[j]];
        sumX += 2.0f * obstacle.worldHalfSize.x + t * std::fabs(obstacle.velocity.x);
        sumZ += 2.0f * obstacle.worldHalfSize.z + t * std::fabs(obstacle.velocity.z);
    }
    // Zero-sized crowds would make infinite inverse cell sizes.
    const float cellX = std::max(float(sumX / double(a + b)), 0.001f);
    const float cellZ = std::max(float(sumZ / double(a + b)), 0.001f);
    m_Grid.Clear(cellX, cellZ);
    // The box covers the item from its present place to its predicted one, widened by its half
    // size. With the same numbers, an agent at x = 10 spans 9.5 to 12, which is the 2.5 counted
    // above.
    auto add = [this, t](int id, const Vector3f& p, const Vector3f& v, float ex, float ez)
    {
        const float qx = p.x + v.x * t, qz = p.z + v.z * t;
        m_Grid.AddItem(uint16_t(id), std::min(p.x, qx) - ex, std::min(p.z, qz) - ez, std::max(p.x, qx) + ex,
                       std::max(p.z, qz) + ez);
    };
    for (int i = 0; i < a; ++i)
    {
        const CrowdAgentRecord& agent = m_Agents[m_ActiveAgents[i]];
        add(i, agent.position, agent.velocity, agent.params.radius, agent.params.radius);
    }
    for (int j = 0; j < b; ++j)
    {
        const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[j]];
        // Obstacle ids begin after the active agents, so an id below m_ActiveAgentCount is an
        // index into m_ActiveAgents and any other is an obstacle's index plus that count.
        add(m_ActiveAgentCount + j, obstacle.position, obstacle.velocity, obstacle.worldHalfSize.x,
            obstacle.worldHalfSize.z);
    }
}

// Starts agents on the link at the end of their corner list, or leaves them waiting while another
// agent is on it. The agents are taken in slot order, so of two that arrive together the lower
// slot goes first.
void CrowdManager::TriggerOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        if (agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        bool trigger = false;
        const int last = agent.cornerCount - 1;
        if (last >= 0 && (agent.cornerFlags[last] & kNavStraightPathOffMeshLink) != 0)
        {
            const float* corner = &agent.cornerPoints[last * 3];
            const float dx = corner[0] - agent.position.x, dz = corner[2] - agent.position.z;
            const float distance = std::sqrt(dx * dx + dz * dz);
            const float speed = std::sqrt(agent.velocity.x * agent.velocity.x + agent.velocity.z * agent.velocity.z);
            // Near enough means within 2.25 radii, or close enough to be passed in this step. With
            // radius 0.5 the first limit is 1.125, while a speed of 10 over 0.2 seconds reaches 2.
            trigger = distance < 2.25f * agent.params.radius || distance < dt * speed;
        }
        if (!trigger)
        {
            // An agent no longer close to a link, or whose corners no longer end in one, stops
            // waiting for it.
            if (agent.state == kCrowdAgentWaitingForOffMeshLink)
                agent.state = kCrowdAgentWalking;
            continue;
        }
        agent.state = kCrowdAgentWaitingForOffMeshLink;
        const NavRef link = agent.cornerRefs[last];
        // The agent stays in the waiting state and tries again at the next call.
        if (IsOffMeshLinkOccupied(link))
            continue;
        OffMeshTraversal& traversal = m_Traversals[slot];
        float linkStart[3], linkEnd[3];
        if (!agent.corridor.EnterOffMeshLink(link, linkStart, linkEnd))
        {
            agent.corridor.SetValid(false);
            continue;
        }
        // Entered in the list at once, so that agents later in this same loop find the link taken.
        OccupyOffMeshLink(link);
        traversal.startPoint = agent.position;
        traversal.linkStart = Vector3f(linkStart[0], linkStart[1], linkStart[2]);
        traversal.linkEnd = Vector3f(linkEnd[0], linkEnd[1], linkEnd[2]);
        traversal.linkRef = link;
        traversal.travelled = 0.0f;
        const float lx = linkEnd[0] - linkStart[0], lz = linkEnd[2] - linkStart[2];
        traversal.linkLength = std::sqrt(lx * lx + lz * lz);
        agent.state = kCrowdAgentOnOffMeshLink;
        // The corners led up to the link and the path now begins behind it, so they no longer
        // hold.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

// Carries agents over links in two parts, first from where they stood to the link's start and then
// along the link. An agent without the traversal flag is skipped and stays on the link until
// CompleteOffMeshLink is called.
void CrowdManager::TraverseOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int slot = m_ActiveAgents[i];
        CrowdAgentRecord& agent = m_Agents[slot];
        OffMeshTraversal& traversal = m_Traversals[slot];
        if (traversal.linkRef == 0 || (agent.params.updateFlags & kCrowdUpdateOffMeshTraversal) == 0)
            continue;
        // Progress runs at twice the top speed: a maxSpeed of 3.5 over 0.1 seconds adds 0.7.
        traversal.travelled += 2.0f * agent.params.maxSpeed * dt;
        // The approach takes at most 15% of the length. With radius 0.5 and length 4 it is
        // min(1.125, 0.6) = 0.6, which leaves 3.4 along the link; at 2.3 travelled the factor is
        // 1.7 / 3.4 = 0.5, halfway over.
        const float approach = std::min(2.25f * agent.params.radius, 0.15f * traversal.linkLength);
        const float along = traversal.linkLength - approach;
        // A link with no length on the ground leaves nothing to divide by, so it counts as
        // crossed.
        const float alongFactor = along != 0.0f ? (traversal.travelled - approach) / along : 1.0f;
        Vector3f direction;
        if (traversal.travelled < approach)
        {
            const float f = approach != 0.0f ? traversal.travelled / approach : 1.0f;
            agent.position = Lerp(traversal.startPoint, traversal.linkStart, f);
            direction = traversal.linkStart - traversal.startPoint;
        }
        else if (traversal.travelled < traversal.linkLength)
        {
            agent.position = Lerp(traversal.linkStart, traversal.linkEnd, alongFactor);
            direction = traversal.linkEnd - traversal.linkStart;
        }
        else
        {
            const Vector3f linkEnd = traversal.linkEnd;
            CompleteOffMeshLink(slot, false);
            // The factor is 1 or more here, for example (4.34 - 0.6) / 3.4 = 1.1. The corridor has
            // stood at the link's end since EnterOffMeshLink, so MoveStart walks from there
            // towards this point and the agent finishes where that walk ends on the mesh.
            const Vector3f beyond = Lerp(traversal.linkStart, linkEnd, alongFactor);
            agent.corridor.MoveStart(beyond.GetPtr(), *m_CrowdQuery, m_Filters[slot]);
            const float* p = agent.corridor.GetPosition();
            agent.position = Vector3f(p[0], p[1], p[2]);
            direction = agent.position - linkEnd;
        }
        direction.y = 0.0f;
        const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        // A zero direction, as when the agent ends exactly at the link's end, is left as it is and
        // gives a zero velocity.
        if (length > 0.0f)
            direction = Vector3f(direction.x / length, 0.0f, direction.z / length);
        // The velocity is flat and has the agent's top speed, not the doubled rate used for
        // progress, and the avoidance velocity is set to match it.
        agent.velocity = Vector3f(direction.x * agent.params.maxSpeed, 0.0f, direction.z * agent.params.maxSpeed);
        agent.avoidanceVelocity = agent.velocity;
    }
}
