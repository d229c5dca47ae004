/*
 * Keeps the run of polygons an agent walks through, together with the agent's position and its
 * target, and trims or splices that run as the agent moves. A walk, a ray or a short search
 * returns its own polygon list, and the two join functions splice it onto the front of the path at
 * the last polygon both lists share. The path lives in one owned block that Init allocates,
 * Reserve grows and Release frees, so Init comes before any path is set. A change stamp compared
 * with the tile store's tells whether the path was built on the present mesh. The walls kept near
 * an agent and the distance helpers work on the corridor's target and corners.
 */
#include "Runtime/Navigation/AgentCorridor.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

namespace
{
// Leaves out y, so two points one above the other count as the same place.
float DistanceSqr2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}

float Distance3D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The last polygon of the path that visited also holds, with its earliest
// place in visited; false when they share none.
bool FindFurthestCommon(const NavRef* path, int count, const NavRef* visited, int visitedCount, int& pathIndex,
                        int& visitedIndex)
{
    // Scanning from the path's end gives the longest cut. The inner loop runs on after a match,
    // which is what leaves the lowest j in visitedIndex.
    for (int i = count - 1; i >= 0; --i)
    {
        bool found = false;
        for (int j = visitedCount - 1; j >= 0; --j)
        {
            if (path[i] == visited[j])
            {
                pathIndex = i;
                visitedIndex = j;
                found = true;
            }
        }
        if (found)
            return true;
    }
    return false;
}

// Keeps path[from ..] after the first head entries, cut to the capacity; the new count.
int ShiftTail(NavRef* path, int count, int capacity, int head, int from)
{
    int size = count - from > 0 ? count - from : 0;
    if (head + size > capacity)
        size = capacity - head;
    if (size > 0)
        memmove(path + head, path + from, sizeof(NavRef) * size_t(size));
    return head + (size > 0 ? size : 0);
}
}  // namespace

// The walk list runs from the old polygon to the new one, so it goes in backwards to let the path
// lead back from where the agent now stands. With path A B C D and visited A B X, the shared
// polygon is B, head is 3 - 1 = 2, the tail is C D and the result is X B C D.
int JoinVisitedAtStart(NavRef* path, int count, int capacity, const NavRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, count, visited, visitedCount, furthestPath, furthestVisited))
        return count;
    int head = visitedCount - furthestVisited;
    if (head > capacity)
        head = capacity;
    // The tail moves before the head is written, since the head may cover entries the tail still
    // needs.
    const int total = ShiftTail(path, count, capacity, head, furthestPath + 1);
    for (int i = 0; i < head; ++i)
        path[i] = visited[visitedCount - 1 - i];
    return total;
}

// Here the list already runs forwards from the agent, so it is copied in order. With path A B C D
// E and visited A X D, the shared polygon is D at visited index 2, head is 2 and the result is A X
// D E. An index of 0 means nothing lies before the shared polygon, so there is nothing to splice.
int JoinShortcutAtStart(NavRef* path, int count, int capacity, const NavRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, count, visited, visitedCount, furthestPath, furthestVisited) || furthestVisited <= 0)
        return count;
    int head = furthestVisited;
    if (head > capacity)
        head = capacity;
    // The tail begins at the shared polygon itself, since the head stops just before it; starting
    // one later would leave a gap in the path.
    const int total = ShiftTail(path, count, capacity, head, furthestPath);
    for (int i = 0; i < head; ++i)
        path[i] = visited[i];
    return total;
}

bool AgentCorridor::Init(const NavTileStore* store, int growthStep)
{
    // Frees the path a former Init left, so the record must hold either a null or an owned pointer
    // when Init is called.
    Release();
    m_Store = store;
    m_GrowthStep = growthStep > 0 ? growthStep : 32;
    m_Path = static_cast<NavRef*>(NavMeshTileAlloc(sizeof(NavRef) * size_t(m_GrowthStep)));
    if (m_Path == nullptr)
        return false;
    m_Capacity = m_GrowthStep;
    m_Count = 0;
    m_Flags = kValid;
    // Without a store the stamp is 0, which IsStale reads as stale.
    m_ChangeStamp = store != nullptr ? store->ChangeStamp() : 0;
    return true;
}

void AgentCorridor::Release()
{
    NavMeshTileFree(m_Path);
    m_Path = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

bool AgentCorridor::Reserve(int count)
{
    if (count <= m_Capacity)
        return true;
    // Rounds up to whole growth steps: with a step of 32, a count of 33 gives (33 + 31) / 32 * 32
    // = 64. The sum is done in 64 bits so that a count near the int limit can't wrap before the
    // size check.
    const int64_t grown = (int64_t(count) + m_GrowthStep - 1) / m_GrowthStep * m_GrowthStep;
    if (grown > 0x7FFFFFFF / int64_t(sizeof(NavRef)))
        return false;
    void* block = NavMeshTileRealloc(m_Path, sizeof(NavRef) * size_t(grown));
    if (block == nullptr)
        return false;
    // The members change after the new block is known to exist, so a failed growth leaves the
    // count and capacity as they were.
    m_Path = static_cast<NavRef*>(block);
    m_Capacity = int(grown);
    return true;
}

// Shrinks the corridor to one polygon with position and target on the same point, and drops the
// partial flag. With ref 0 the point is not read, which lets Clear pass null; the corridor then
// turns invalid and keeps its old position and target.
void AgentCorridor::Reset(NavRef ref, const float* point)
{
    if (m_Capacity > 0)
    {
        m_Path[0] = ref;
        m_Count = 1;
    }
    if (ref != 0)
    {
        memcpy(m_Position, point, sizeof(m_Position));
        memcpy(m_Target, point, sizeof(m_Target));
        m_Flags = kValid;
    }
    else
    {
        m_Flags = 0;
    }
    m_ChangeStamp = m_Store != nullptr ? m_Store->ChangeStamp() : 0;
}

// Leaves the rest of the path as it is, so the caller answers for ref leading on to the second
// polygon.
void AgentCorridor::FixStart(NavRef ref, const float* point)
{
    if (m_Capacity == 0)
        return;
    if (m_Count == 0)
        m_Count = 1;
    m_Path[0] = ref;
    memcpy(m_Position, point, sizeof(m_Position));
}

// refs must not point into the corridor's own path, as Reserve may move the block and the tail is
// shifted before refs is copied.
void AgentCorridor::ReplaceRange(int from, int to, const NavRef* refs, int count)
{
    if (to >= m_Count)
        to = m_Count - 1;
    const int tail = m_Count - (to + 1);
    int total = from + count + tail;
    // When growth fails, the tail is cut first and the new refs after it. With 5 polygons, from 1,
    // to 2 and 4 refs, total is 1 + 4 + 2 = 7; a capacity stuck at 6 leaves a tail of 1.
    if (!Reserve(total))
        total = m_Capacity;
    int keptTail = total - from - count;
    if (keptTail < 0)
    {
        count += keptTail;
        keptTail = 0;
    }
    if (keptTail > 0)
        memmove(m_Path + from + count, m_Path + to + 1, sizeof(NavRef) * size_t(keptTail));
    if (count > 0)
        memcpy(m_Path + from, refs, sizeof(NavRef) * size_t(count));
    m_Count = from + count + keptTail;
}

void AgentCorridor::SetTargetOnLastPoly(const float* target, const NavMeshQuery& query)
{
    memcpy(m_Target, target, sizeof(m_Target));
    // The target keeps its x and z and takes the polygon's height; with an empty path or a failed
    // lookup it keeps its own height.
    float height;
    if (m_Count > 0 && NavMeshStatusSucceeded(query.PolyHeight(m_Path[m_Count - 1], m_Target, &height)))
        m_Target[1] = height;
}

void AgentCorridor::Clear()
{
    Reset(0, nullptr);
}

// An empty path is accepted but leaves the corridor invalid. The change stamp is not touched, so a
// stale corridor stays stale until SetStale or SetChangeStamp is called.
bool AgentCorridor::SetPath(const float* target, const NavMeshQuery& query, const NavRef* path, int count, bool partial)
{
    if (count < 0 || !Reserve(count))
        return false;
    if (count > 0)
        memmove(m_Path, path, sizeof(NavRef) * size_t(count));
    // The count must be set before SetTargetOnLastPoly, which looks up the height on the last
    // polygon.
    m_Count = count;
    m_Flags = uint8_t((count > 0 ? kValid : 0) | (partial ? kPartial : 0));
    SetTargetOnLastPoly(target, query);
    return true;
}

void AgentCorridor::SnapToTarget()
{
    memcpy(m_Position, m_Target, sizeof(m_Position));
    if (m_Count > 0)
    {
        m_Path[0] = m_Path[m_Count - 1];
        m_Count = 1;
    }
}

void AgentCorridor::MoveStart(const float* point, NavMeshQuery& query, const NavQueryFilter& filter)
{
    // A change in height alone does not count as a move.
    if (point[0] == m_Position[0] && point[2] == m_Position[2])
        return;
    if (m_Count == 0)
    {
        SetValid(false);
        return;
    }
    constexpr int kMaxVisited = 16;
    NavRef visited[kMaxVisited];
    int visitedCount = 0;
    float reached[3];
    // The walk starts at the old position on the first polygon and may end short of point, so the
    // place reached is stored rather than the one asked for.
    const NavMeshStatus status =
        query.WalkAlongSurface(m_Path[0], m_Position, point, filter, reached, visited, &visitedCount, kMaxVisited);
    if (!NavMeshStatusSucceeded(status))
    {
        SetValid(false);
        return;
    }
    m_Count = JoinVisitedAtStart(m_Path, m_Count, m_Capacity, visited, visitedCount);
    // The old height stands in as the default, and the height of the walk's end point is not used.
    float height = m_Position[1];
    if (m_Count > 0)
        query.PolyHeight(m_Path[0], reached, &height);
    m_Position[0] = reached[0];
    m_Position[1] = height;
    m_Position[2] = reached[2];
}

void AgentCorridor::ShortcutTowards(const float* point, const NavMeshQuery& query, const NavQueryFilter& filter)
{
    if (m_Count == 0)
        return;
    constexpr int kMaxCrossed = 32;
    NavRef crossed[kMaxCrossed];
    int crossedCount = 0;
    NavRaycastHit hit;
    query.CastRay(m_Path[0], m_Position, point, filter, &hit, crossed, &crossedCount, kMaxCrossed);
    // The ray must get at least 99% of the way and cross more than one polygon; a ray stopped by a
    // wall leaves the path alone.
    if (crossedCount > 1 && hit.t > 0.99f)
        m_Count = JoinShortcutAtStart(m_Path, m_Count, m_Capacity, crossed, crossedCount);
}

void AgentCorridor::ReplanStart(NavMeshQuery& query, const NavQueryFilter& filter)
{
    // With one or two polygons there is nothing between start and target to cut out.
    if (m_Count <= 2)
        return;
    constexpr int kReplanIterations = 8;
    constexpr int kMaxReplanned = 8;
    NavRef result[kMaxReplanned];
    int resultCount = 0;
    // A search of a few steps towards the far end improves just the near part of the path. Its
    // result, at most 8 polygons, is joined at the last polygon it shares with the path, and what
    // follows stays.
    query.BeginPathSearch(m_Path[0], m_Path[m_Count - 1], m_Position, m_Target, &filter);
    query.StepPathSearch(kReplanIterations, nullptr);
    query.EndPathSearchPartial(m_Path, m_Count, nullptr);
    const NavMeshStatus status = query.CopyPathResult(result, &resultCount, kMaxReplanned);
    if (NavMeshStatusSucceeded(status) && resultCount > 0)
        m_Count = JoinShortcutAtStart(m_Path, m_Count, m_Capacity, result, resultCount);
}

bool AgentCorridor::EnterOffMeshLink(NavRef ref, float* linkStart, float* linkEnd)
{
    int index = -1;
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Path[i] == ref)
        {
            index = i;
            break;
        }
    }
    // A link in last place has no polygon to land on, so it can't be entered.
    if (index < 0 || index == m_Count - 1)
        return false;
    NavRef previous = 0;
    if (index > 0)
    {
        // The polygon before the link is read before the shift overwrites it. For path A B L C and
        // link L, index is 2, previous is B, three entries go and the path becomes C.
        previous = m_Path[index - 1];
        const int drop = index + 1;
        memmove(m_Path, m_Path + drop, sizeof(NavRef) * size_t(m_Count - drop));
        m_Count -= drop;
    }
    // The path may already be cut when this fails, so a false result leaves a changed corridor;
    // TriggerOffMeshLinks marks it invalid then.
    if (m_Store == nullptr || !NavMeshStatusSucceeded(m_Store->OffMeshLinkEndpoints(previous, ref, linkStart, linkEnd)))
        return false;
    // The path now begins past the link, so the position moves to the landing point to match it.
    memcpy(m_Position, linkEnd, sizeof(m_Position));
    return true;
}

// Moves the target without a search. This holds only while the target stays on the last polygon
// and the mesh has not changed since the path was stamped.
bool AgentCorridor::MoveTargetWithin(NavRef ref, const float* point)
{
    if (m_Count == 0 || m_Path[m_Count - 1] != ref || IsStale())
        return false;
    memcpy(m_Target, point, sizeof(m_Target));
    return true;
}

bool AgentCorridor::IsStale() const
{
    // A stamp of 0 is the mark SetStale leaves, so it counts as stale whatever the store says.
    return m_ChangeStamp == 0 || m_Store == nullptr || m_ChangeStamp != m_Store->ChangeStamp();
}

void AgentCorridor::SetStale(bool stale)
{
    m_ChangeStamp = stale || m_Store == nullptr ? 0 : m_Store->ChangeStamp();
}

void AgentCorridor::SetPosition(const float* p)
{
    memcpy(m_Position, p, sizeof(m_Position));
}

void AgentCorridor::SetTarget(const float* p)
{
    memcpy(m_Target, p, sizeof(m_Target));
}

// The arrays need room for maxCorners entries, or kMaxCorners if that is less, with three floats
// to a point.
NavMeshStatus AgentCorridor::GetCorners(const NavMeshQuery& query, float* points, uint8_t* flags, NavRef* refs,
                                        int* count, int maxCorners) const
{
    *count = 0;
    if (maxCorners > kMaxCorners)
        maxCorners = kMaxCorners;
    int n = 0;
    const NavMeshStatus status =
        query.BuildStraightPath(m_Position, m_Target, m_Path, m_Count, points, flags, refs, &n, maxCorners);
    if (n == 0)
        return kNavMeshSuccess;
    // Corners the agent already stands on steer nowhere; a link corner is kept
    // however near, as the agent must enter the link there.
    int first = 0;
    // The limit is a squared distance, so corners within 0.01 on the ground are skipped.
    while (first < n && (flags[first] & kNavStraightPathOffMeshLink) == 0 &&
           DistanceSqr2D(&points[first * 3], m_Position) <= 0.0001f)
        ++first;
    int kept = 0;
    for (int i = first; i < n; ++i)
    {
        if (kept != i)
        {
            memcpy(&points[kept * 3], &points[i * 3], sizeof(float) * 3);
            flags[kept] = flags[i];
            refs[kept] = refs[i];
        }
        ++kept;
        // Nothing past a link is kept, so a link corner is the last one in the list.
        // TriggerOffMeshLinks relies on this and looks at the last corner alone.
        if ((flags[i] & kNavStraightPathOffMeshLink) != 0)
            break;
    }
    *count = kept;
    return kNavMeshSuccess | (status & kNavMeshPartialResult);
}

float ComputeRemainingDistance(const AgentCorridor& corridor, const float* position, const float* cornerPoints,
                               const uint8_t* cornerFlags, int cornerCount)
{
    // The sum runs from position through the corners and is the full distance only if the last one
    // is the path's end; otherwise the length is unknown and given as INFINITY. With no corners, a
    // path of one polygon allows the straight distance.
    if (cornerCount > 0)
    {
        if ((cornerFlags[cornerCount - 1] & kNavStraightPathEnd) == 0)
            return INFINITY;
        float sum = Distance3D(position, cornerPoints);
        for (int i = 1; i < cornerCount; ++i)
            sum += Distance3D(&cornerPoints[(i - 1) * 3], &cornerPoints[i * 3]);
        return sum;
    }
    if (corridor.GetPathCount() == 1)
        return Distance3D(position, corridor.GetTarget());
    return INFINITY;
}

// Measures the straight ground distance to the goal and caps it at range. When the end is not
// among the corners the answer is range itself, meaning at least that far.
float DistanceToGoalWithin(const AgentCorridor& corridor, const float* position, const float* cornerPoints,
                           const uint8_t* cornerFlags, int cornerCount, float range)
{
    const float* goal = corridor.GetTarget();
    if (cornerCount > 0)
    {
        if ((cornerFlags[cornerCount - 1] & kNavStraightPathEnd) == 0)
            return range;
        goal = &cornerPoints[(cornerCount - 1) * 3];
    }
    const float d = std::sqrt(DistanceSqr2D(position, goal));
    return d < range ? d : range;
}

void AgentWalls::Reset()
{
    // FLT_MAX keeps the centre far from any real point, so a cleared list can't pass for one
    // gathered nearby.
    m_Centre[0] = m_Centre[1] = m_Centre[2] = FLT_MAX;
    m_Count = 0;
}

void AgentWalls::Insert(const float* start, const float* end, float distanceSqr)
{
    if (m_Count == kMaxSegments && !(distanceSqr < m_Segments[kMaxSegments - 1].distanceSqr))
        return;
    int at = 0;
    // Equal distances go after those already there, so ties keep their order of arrival.
    while (at < m_Count && m_Segments[at].distanceSqr <= distanceSqr)
        ++at;
    // In a full list the shift starts at the last slot and overwrites the farthest wall. The test
    // at the top has already shown that the new one is closer than it.
    const int last = m_Count < kMaxSegments ? m_Count : kMaxSegments - 1;
    for (int i = last; i > at; --i)
        m_Segments[i] = m_Segments[i - 1];
    AgentWallSegment& segment = m_Segments[at];
    memcpy(segment.start, start, sizeof(segment.start));
    memcpy(segment.end, end, sizeof(segment.end));
    segment.distanceSqr = distanceSqr;
    if (m_Count < kMaxSegments)
        ++m_Count;
}

void AgentWalls::Update(NavRef ref, const float* point, float range, NavMeshQuery& query, const NavQueryFilter& filter)
{
    if (ref == 0)
    {
        Reset();
        return;
    }
    memcpy(m_Centre, point, sizeof(m_Centre));
    m_Count = 0;
    constexpr int kMaxLocalPolys = 16;
    constexpr int kMaxPolySegments = 18;
    NavRef polys[kMaxLocalPolys];
    int polyCount = 0;
    query.CollectLocalNeighbourhood(ref, point, range, filter, polys, nullptr, &polyCount, kMaxLocalPolys);
    const NavTileStore* store = query.GetStore();
    const float rangeSqr = range * range;
    for (int p = 0; p < polyCount; ++p)
    {
        float segments[kMaxPolySegments * 6];
        NavRef neighbours[kMaxPolySegments];
        int segmentCount = 0;
        query.PolyWallSegments(polys[p], filter, segments, neighbours, &segmentCount, kMaxPolySegments);
        for (int s = 0; s < segmentCount; ++s)
        {
            // An edge whose neighbour the filter lets through is a way on and not a wall. An edge
            // towards a polygon this agent may not enter is kept like a solid one.
            if (neighbours[s] != 0 && filter.Passes(store->PolyFlags(neighbours[s])))
                continue;
            const float* segment = &segments[s * 6];
            float t;
            const float distanceSqr = PointSegmentDistanceSqr2D(point, segment, segment + 3, t);
            if (distanceSqr > rangeSqr)
                continue;
            Insert(segment, segment + 3, distanceSqr);
        }
    }
}
