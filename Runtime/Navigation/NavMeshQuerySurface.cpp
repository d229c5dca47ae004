// The walks along the nav-mesh surface: corner points of a polygon path,
// sliding towards a target, ray casts, the polygons around an agent and a
// polygon's walls. They use the small node pool and fixed buffers only.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavMeshQueryCommon.h"

namespace
{
// The lists in the two breadth-first walks are not circular, so this is the total number of
// polygons one walk can queue, the start polygon included.
const int kWorkListSize = 48;
const int kNeighboursPerEdge = 4;
const int kMaxIntervals = 16;
// A ray crosses each polygon once; a mesh whose portals send it back and
// forth is cut off here.
const int kMaxRayPolygons = 1 << 16;

// A stretch of a border edge in steps of 1/255 of its length, with the polygon behind it, or 0 for
// none. The limits are signed 16-bit because the end markers use -1 and 256, which do not fit a
// byte.
struct PortalInterval
{
    NavRef ref;
    int16_t tmin;
    int16_t tmax;
};

// Keeps the array sorted by tmin, which PolyWallSegments needs to see the gaps between one
// interval and the next. With tmin 0 and 100 stored, 50 goes in at index 1 and 100 moves to index
// 2. Once kMaxIntervals are held, a further one is dropped.
void InsertInterval(PortalInterval* intervals, int& count, int tmin, int tmax, NavRef ref)
{
    if (count >= kMaxIntervals)
        return;
    int at = 0;
    while (at < count && intervals[at].tmin < tmin)
        ++at;
    memmove(&intervals[at + 1], &intervals[at], sizeof(PortalInterval) * size_t(count - at));
    intervals[at] = PortalInterval{ref, int16_t(tmin), int16_t(tmax)};
    ++count;
}

// The buffer flag is set on an exact fit too: four points in room for four report it, although
// nothing was lost.
NavMeshStatus Finished(int count, int maxPoints)
{
    return kNavMeshSuccess | (count >= maxPoints ? kNavMeshBufferTooSmall : 0u);
}
}  // namespace

// Returns 0 to go on, or the final status once a point ended the path.
NavMeshStatus NavMeshQuery::StraightPathPoint(const float* point, uint8_t flag, NavRef ref, float* points,
                                              uint8_t* flags, NavRef* refs, int* count, int maxPoints) const
{
    int n = *count;
    // A corner on top of the previous point replaces its flag and reference instead of adding a
    // second point, so the output has no zero-length step here.
    if (n > 0 && NavPointsEqual(&points[(n - 1) * 3], point))
    {
        if (flags != nullptr)
            flags[n - 1] = flag;
        if (refs != nullptr)
            refs[n - 1] = ref;
        return 0;
    }
    // Nothing is stored, but the caller is told to go on; the full buffer is then reported by the
    // status BuildStraightPath returns at its end.
    if (n >= maxPoints)
        return 0;
    memcpy(&points[n * 3], point, sizeof(float) * 3);
    if (flags != nullptr)
        flags[n] = flag;
    if (refs != nullptr)
        refs[n] = ref;
    *count = ++n;
    if (flag == kNavStraightPathEnd || n >= maxPoints)
        return Finished(n, maxPoints);
    return 0;
}

// Pulls a string through the portals between consecutive path polygons. A funnel runs from the
// apex to the tightest left and right portal ends so far; when one side crosses the other, the
// crossed side's point is a corner of the path and becomes the new apex. The start is written
// first and the end last, and flags and refs may each be null.
NavMeshStatus NavMeshQuery::BuildStraightPath(const float* startPos, const float* endPos, const NavRef* path,
                                              int pathSize, float* points, uint8_t* flags, NavRef* refs, int* count,
                                              int maxPoints) const
{
    *count = 0;
    if (path == nullptr || pathSize <= 0 || path[0] == 0 || points == nullptr || maxPoints < 1)
        return kNavMeshFailure | kNavMeshInvalidParam;
    int n = 0;
    // Does not check for room: each later call tests n against maxPoints first, and the start
    // point relies on maxPoints being at least 1.
    auto append = [&](const float* point, uint8_t flag, NavRef ref)
    {
        memcpy(&points[n * 3], point, sizeof(float) * 3);
        if (flags != nullptr)
            flags[n] = flag;
        if (refs != nullptr)
            refs[n] = ref;
        ++n;
    };
    append(startPos, kNavStraightPathStart, path[0]);
    if (pathSize >= 2)
    {
        float apex[3], portalLeft[3], portalRight[3];
        memcpy(apex, startPos, sizeof(apex));
        memcpy(portalLeft, startPos, sizeof(portalLeft));
        memcpy(portalRight, startPos, sizeof(portalRight));
        // Each side remembers the portal that set it, the polygon entered there and whether that
        // is an off-mesh link, because a corner is reported with the data of its own portal, not
        // of the portal that revealed it.
        int leftIndex = 0, rightIndex = 0, leftType = 0, rightType = 0;
        NavRef leftRef = path[0], rightRef = path[0];
        // Every restart moves the apex forward; the bound guards against
        // geometry (NaN) that would not.
        long long budget = (long long)pathSize * pathSize + 16;
        for (int i = 0; i < pathSize && budget-- > 0; ++i)
        {
            float left[3], right[3];
            int type = 0;
            if (i + 1 < pathSize)
            {
                // The two polygons no longer share a usable portal, so the path ends early at the
                // point of path[i]'s boundary nearest the target, marked partial. If even path[i]
                // cannot be used, the points gathered so far are dropped and the call fails.
                if (NavMeshStatusFailed(PortalPoints(path[i], path[i + 1], left, right)))
                {
                    float closest[3];
                    if (NavMeshStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, closest)))
                    {
                        *count = 0;
                        return kNavMeshFailure | kNavMeshInvalidParam;
                    }
                    if (n < maxPoints)
                        append(closest, 0, path[i]);
                    *count = n;
                    return kNavMeshSuccess | kNavMeshPartialResult | (n >= maxPoints ? kNavMeshBufferTooSmall : 0u);
                }
                type = NavRefKind(path[i + 1]) == kNavRefOffMeshLink ? 1 : 0;
                float t;
                // A start within 0.001 of the first portal gives a funnel with no usable width, so
                // that portal is skipped. If it leads to an off-mesh link, its entry still has to
                // appear in the output, and it takes the place of the start point when the two
                // coincide.
                if (i == 0 && PointSegmentDistanceSqr2D(apex, left, right, t) < 0.000001f)
                {
                    if (type == 1)
                    {
                        if (n > 0 && NavPointsEqual(&points[(n - 1) * 3], left))
                            --n;
                        if (n < maxPoints)
                            append(left, kNavStraightPathOffMeshLink, path[1]);
                    }
                    continue;
                }
            }
            else
            {
                // The last turn treats the end position as a portal of zero width, so the same
                // tests find any corner still hiding it.
                memcpy(left, endPos, sizeof(left));
                memcpy(right, endPos, sizeof(right));
            }
            const NavRef nextRef = i + 1 < pathSize ? path[i + 1] : 0;
            // Not positive means the new right end narrows the funnel or leaves it alone. With
            // apex (0,0), left (-1,1) and right (1,1) in xz, a new right of (0,2) gives -2 here
            // and 2 against the left side, so the funnel tightens. A new right of (-3,2) gives -5
            // and -1: it has crossed the left side, and (-1,1) becomes a corner.
            if (NavTriArea2D(apex, portalRight, right) <= 0.0f)
            {
                // Right after a restart both sides lie on the apex and the area says nothing, so a
                // side equal to the apex is simply replaced.
                if (NavPointsEqual(apex, portalRight) || NavTriArea2D(apex, portalLeft, right) > 0.0f)
                {
                    memcpy(portalRight, right, sizeof(portalRight));
                    rightRef = nextRef;
                    rightType = type;
                    rightIndex = i;
                }
                else
                {
                    memcpy(apex, portalLeft, sizeof(apex));
                    // The side's reference is 0 only when it was set on the last turn, so the
                    // corner is then the end position itself.
                    const uint8_t flag =
                        leftRef == 0 ? kNavStraightPathEnd : (leftType == 1 ? kNavStraightPathOffMeshLink : 0);
                    *count = n;
                    if (const NavMeshStatus done =
                            StraightPathPoint(apex, flag, leftRef, points, flags, refs, count, maxPoints))
                        return done;
                    n = *count;
                    memcpy(portalLeft, apex, sizeof(portalLeft));
                    memcpy(portalRight, apex, sizeof(portalRight));
                    rightIndex = leftIndex;
                    // The loop's ++i continues with the portal after the one that gave the corner:
                    // a left side set at portal 2 and crossed at portal 5 restarts at portal 3.
                    // Portals between them must be seen again from the new apex.
                    i = leftIndex;
                    continue;
                }
            }
            // The mirror image of the right side, with the signs reversed.
            if (NavTriArea2D(apex, portalLeft, left) >= 0.0f)
            {
                if (NavPointsEqual(apex, portalLeft) || NavTriArea2D(apex, portalRight, left) < 0.0f)
                {
                    memcpy(portalLeft, left, sizeof(portalLeft));
                    leftRef = nextRef;
                    leftType = type;
                    leftIndex = i;
                }
                else
                {
                    memcpy(apex, portalRight, sizeof(apex));
                    const uint8_t flag =
                        rightRef == 0 ? kNavStraightPathEnd : (rightType == 1 ? kNavStraightPathOffMeshLink : 0);
                    *count = n;
                    if (const NavMeshStatus done =
                            StraightPathPoint(apex, flag, rightRef, points, flags, refs, count, maxPoints))
                        return done;
                    n = *count;
                    memcpy(portalLeft, apex, sizeof(portalLeft));
                    memcpy(portalRight, apex, sizeof(portalRight));
                    leftIndex = rightIndex;
                    i = rightIndex;
                    continue;
                }
            }
        }
    }
    // A last point equal to the end is dropped and written again, so that the end carries the end
    // flag and reference 0. When start and end coincide, this leaves a single point flagged as the
    // end.
    if (n > 0 && NavPointsEqual(&points[(n - 1) * 3], endPos))
        --n;
    if (n < maxPoints)
        append(endPos, kNavStraightPathEnd, 0);
    *count = n;
    return Finished(n, maxPoints);
}

// Breadth-first search from the start polygon for the one containing the end position. If none is
// found, the result is the point nearest the end, in xz, on an edge the search could not pass. The
// polygons from the start to the result are then listed through the nodes' parent links. This
// clears the small pool, so nodes held from an earlier walk become invalid.
NavMeshStatus NavMeshQuery::WalkAlongSurface(NavRef startRef, const float* startPos, const float* endPos,
                                             const NavQueryFilter& filter, float* resultPos, NavRef* visited,
                                             int* visitedCount, int maxVisited)
{
    *visitedCount = 0;
    if (startRef == 0 || !m_Store->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (!filter.Passes(m_Store->PolyFlags(startRef)))
        return kNavMeshFailure;
    m_SmallPool.Clear();
    NavSearchNode* list[kWorkListSize];
    int head = 0, tail = 0;
    NavSearchNode* start = m_SmallPool.GetNode(startRef);
    // A plain assignment, so it also clears the parent bits: the start must be the end of every
    // parent chain.
    start->flags = kNavNodeClosed;
    list[tail++] = start;

    float bestPos[3];
    memcpy(bestPos, startPos, sizeof(bestPos));
    float bestDistance = FLT_MAX;
    NavSearchNode* bestNode = nullptr;
    float centre[3];
    NavLerp3(centre, startPos, endPos, 0.5f);
    // The search stays in a disc around the midpoint that just covers start and end: for points 4
    // apart the radius is 2.001. The small margin keeps edges passing exactly through either point
    // inside it.
    const float reach = std::sqrt(NavDistanceSqr3(startPos, endPos)) * 0.5f + 0.001f;
    const float reachSqr = reach * reach;

    while (head < tail)
    {
        NavSearchNode* current = list[head++];
        float verts[kNavMaxPolyVerts * 3];
        NavRef neighbours[kNavMaxPolyVerts * kNeighboursPerEdge];
        const int vertCount = m_Store->PolyVertsAndNeighbours(current->ref, verts, neighbours, kNeighboursPerEdge);
        if (vertCount == 0)
            continue;
        if (PointInConvexPoly(endPos, verts, vertCount))
        {
            memcpy(bestPos, endPos, sizeof(bestPos));
            bestNode = current;
            break;
        }
        for (int e = 0; e < vertCount; ++e)
        {
            // The edges come in the order last, first, second and so on: 3, 0, 1, 2 for four
            // corners. The distance test below is strict, so on a tie the edge seen earlier is
            // kept.
            const int j = e == 0 ? vertCount - 1 : e - 1;
            const float* vj = &verts[j * 3];
            const float* vk = &verts[((j + 1) % vertCount) * 3];
            int counted = 0;
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                const NavRef ref = neighbours[j * kNeighboursPerEdge + k];
                // The neighbours of an edge are packed from the front, and the first 0 ends them.
                if (ref == 0)
                    break;
                NavSearchNode* node = m_SmallPool.GetNode(ref);
                if (node == nullptr || (node->flags & kNavNodeClosed) != 0 || !filter.Passes(m_Store->PolyFlags(ref)))
                    continue;
                float t;
                if (PointSegmentDistanceSqr2D(centre, vj, vk, t) > reachSqr)
                    continue;
                // Counted before the check for room, so an edge leading to a polygon that cannot
                // be queued is still not treated as a place to stop.
                ++counted;
                if (tail < kWorkListSize)
                {
                    node->flags |= kNavNodeClosed;
                    m_SmallPool.SetParent(node, current);
                    list[tail++] = node;
                }
            }
            // No neighbour qualified through this edge, so the walk may end on it; the point
            // nearest the end slides along the edge.
            if (counted == 0)
            {
                float t;
                const float d = PointSegmentDistanceSqr2D(endPos, vj, vk, t);
                if (d < bestDistance)
                {
                    NavLerp3(bestPos, vj, vk, t);
                    bestDistance = d;
                    bestNode = current;
                }
            }
        }
    }

    NavMeshStatus status = kNavMeshSuccess;
    if (bestNode != nullptr)
    {
        // Parent links lead from the result back to the start, so they are turned round in place:
        // C to B to A becomes A to B to C, and the second loop can write start first without a
        // temporary array. The guard limits the turning to the number of nodes in the pool.
        NavSearchNode* previous = nullptr;
        NavSearchNode* node = bestNode;
        for (int guard = m_SmallPool.GetNodeCount(); node != nullptr && guard > 0; --guard)
        {
            NavSearchNode* next = m_SmallPool.ParentOf(node);
            m_SmallPool.SetParent(node, previous);
            previous = node;
            node = next;
        }
        int n = 0;
        for (node = previous; node != nullptr; node = m_SmallPool.ParentOf(node))
        {
            if (n >= maxVisited || visited == nullptr)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            visited[n++] = node->ref;
            // Filling the array exactly also sets the flag, as in Finished.
            if (n >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
        }
        *visitedCount = n;
        memcpy(resultPos, bestPos, sizeof(bestPos));
    }
    else
    {
        // No polygon gave any corners to work with, so the position stays at the start and the
        // visited list stays empty.
        memcpy(resultPos, startPos, sizeof(float) * 3);
    }
    return status;
}

// Follows the segment from polygon to polygon: clip it against the current one, find the edge it
// leaves by, then the link on that edge covering the crossing point. It stops when the segment
// ends inside a polygon, when the edge has no link the filter lets through, or when the walk loses
// its way. All tests are in xz; only the length used for the cost includes height.
NavMeshStatus NavMeshQuery::CastRay(NavRef startRef, const float* startPos, const float* endPos,
                                    const NavQueryFilter& filter, NavRaycastHit* hit, NavRef* path, int* pathCount,
                                    int maxPath) const
{
    memset(hit, 0, sizeof(*hit));
    if (pathCount != nullptr)
        *pathCount = 0;
    if (startRef == 0 || !m_Store->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavRef current = startRef, previous = startRef;
    float t = 0.0f, costSum = 0.0f;
    int n = 0;
    NavMeshStatus status = kNavMeshSuccess;
    enum
    {
        kEndInside,
        kWall,
        kLost
    } stop = kLost;
    NavRef next = 0;
    int wallEdge = -1;
    float verts[kNavMaxPolyVerts * 3];
    int vertCount = 0;
    for (int step = 0; step < kMaxRayPolygons; ++step)
    {
        vertCount = m_Store->PolyVertsAndNeighbours(current, verts, nullptr, 0);
        if (vertCount == 0)
        {
            stop = kLost;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        const bool clipped = ClipSegmentToPoly2D(startPos, endPos, verts, vertCount, tmin, tmax, segMin, segMax);
        if (segMax != -1 && !clipped)
        {
            stop = kLost;
            break;
        }
        // Only progress beyond the furthest t so far is charged, so a polygon touched at a corner
        // adds nothing and no stretch is paid for twice.
        if (tmax > t)
            costSum += (tmax - t) * filter.AreaCost(m_Store->PolyArea(current));
        // A null or full path does not stop the ray; it only sets the flag, and the hit is still
        // worked out.
        if (n < maxPath && path != nullptr)
            path[n++] = current;
        else
            status |= kNavMeshBufferTooSmall;
        if (segMax == -1)
        {
            stop = kEndInside;
            break;
        }
        // Kept from falling back when rounding makes a polygon's exit come slightly before the
        // previous one.
        t = t > tmax ? t : tmax;
        const float* va = &verts[segMax * 3];
        const float* vb = &verts[((segMax + 1) % vertCount) * 3];
        const NavPolyLink* chosen = nullptr;
        for (const NavPolyLink* link = m_Store->FirstLink(current); link != nullptr;
             link = m_Store->GetLink(link->next))
        {
            if (NavRefKind(link->ref) == kNavRefOffMeshLink || link->edge != segMax)
                continue;
            // An internal link, or one spanning the full 0 to 255, covers the whole edge, so no
            // position check is needed.
            if (link->side == kNavLinkInternalSide || (link->bmin == 0 && link->bmax == 255))
            {
                chosen = link;
                break;
            }
            // A partial link lies on a tile border, where one horizontal coordinate is constant;
            // the other one is compared, z for sides 0 and 4 and x for sides 2 and 6.
            int axis = -1;
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            if (axis < 0)
                continue;
            const float s = 1.0f / 255.0f;
            // The covered range is stored in 1/255 steps of the edge. On an edge from z 0 to z 51,
            // bmin 50 and bmax 100 cover z 10 to 20. An edge can also run towards smaller
            // coordinates, hence the swap.
            float lo = va[axis] + (vb[axis] - va[axis]) * link->bmin * s;
            float hi = va[axis] + (vb[axis] - va[axis]) * link->bmax * s;
            if (lo > hi)
                std::swap(lo, hi);
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (lo <= at && at <= hi)
            {
                chosen = link;
                break;
            }
        }
        // Leaving here before current advances matters: verts still holds the polygon that owns
        // wallEdge, and the normal is computed from it below.
        if (chosen == nullptr || !filter.Passes(m_Store->PolyFlags(chosen->ref)))
        {
            stop = kWall;
            // Tells the two kinds of wall apart: a reference when the filter refused the polygon
            // behind the edge, 0 when no link covers the crossing point.
            next = chosen != nullptr ? chosen->ref : 0;
            wallEdge = segMax;
            break;
        }
        previous = current;
        current = chosen->ref;
    }
    switch (stop)
    {
        case kEndInside:
            hit->t = 1.0f;
            hit->lastRef = current;
            hit->nextRef = current;
            break;
        case kWall:
        {
            hit->t = t;
            const float* va = &verts[wallEdge * 3];
            const float* vb = &verts[((wallEdge + 1) % vertCount) * 3];
            // The edge direction turned by a quarter in xz: an edge from (0,0) to (0,2) gives the
            // normal (1,0). An edge of no length leaves the zeros from the memset.
            const float nx = vb[2] - va[2], nz = -(vb[0] - va[0]);
            const float length = std::sqrt(nx * nx + nz * nz);
            if (length > 0.0f)
            {
                hit->normalX = nx / length;
                hit->normalZ = nz / length;
            }
            hit->lastRef = current;
            hit->nextRef = next;
            break;
        }
        case kLost:
            hit->t = t;
            hit->lastRef = previous;
            hit->nextRef = current;
            break;
    }
    // The sum holds fractions of the segment weighted by area cost, so the length is applied once
    // here. On a segment of length 10 with 0.4 in cost 1 and 0.6 in cost 3, it is 2.2 and the cost
    // is 22.
    hit->cost = costSum * std::sqrt(NavDistanceSqr3(endPos, startPos));
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}

// Breadth-first search over links whose portal comes within the radius of the centre in xz.
// Results come in the order found, each with the polygon it was reached from, and the start has
// parent 0. A polygon overlapping an earlier result in xz is left out, so the result can be
// treated as one flat layer. This clears the small pool.
NavMeshStatus NavMeshQuery::CollectLocalNeighbourhood(NavRef startRef, const float* centre, float radius,
                                                      const NavQueryFilter& filter, NavRef* refs, NavRef* parents,
                                                      int* count, int maxResult)
{
    *count = 0;
    if (startRef == 0 || !m_Store->IsValidRef(startRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_SmallPool.Clear();
    NavSearchNode* start = m_SmallPool.GetNode(startRef);
    start->flags = kNavNodeClosed;
    const float radiusSqr = radius * radius;
    int n = 0;
    NavMeshStatus status = kNavMeshSuccess;
    if (maxResult >= 1 && refs != nullptr)
    {
        refs[0] = startRef;
        if (parents != nullptr)
            parents[0] = 0;
        n = 1;
    }
    else
    {
        status |= kNavMeshBufferTooSmall;
    }
    NavSearchNode* list[kWorkListSize];
    int head = 0, tail = 0;
    list[tail++] = start;
    while (head < tail)
    {
        NavSearchNode* current = list[head++];
        const NavRef currentRef = current->ref;
        for (const NavPolyLink* link = m_Store->FirstLink(currentRef); link != nullptr;
             link = m_Store->GetLink(link->next))
        {
            const NavRef target = link->ref;
            if (target == 0 || NavRefKind(target) == kNavRefOffMeshLink)
                continue;
            NavSearchNode* node = m_SmallPool.GetNode(target);
            if (node == nullptr || (node->flags & kNavNodeClosed) != 0 || !filter.Passes(m_Store->PolyFlags(target)))
                continue;
            float left[3], right[3], t;
            if (NavMeshStatusFailed(PortalPoints(currentRef, target, left, right)) ||
                PointSegmentDistanceSqr2D(centre, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon rejected there is not tried again
            // through another link.
            node->flags |= kNavNodeClosed;
            m_SmallPool.SetParent(node, current);

            float targetVerts[kNavMaxPolyVerts * 3];
            const int targetCount = m_Store->PolyVertsAndNeighbours(target, targetVerts, nullptr, 0);
            bool overlaps = false;
            for (int k = 0; k < n && !overlaps; ++k)
            {
                bool connected = false;
                for (const NavPolyLink* own = m_Store->FirstLink(currentRef); own != nullptr;
                     own = m_Store->GetLink(own->next))
                {
                    // Results linked directly to the current polygon are skipped, as neighbours on
                    // the same surface; only the others are tested for overlap.
                    if (own->ref == refs[k])
                    {
                        connected = true;
                        break;
                    }
                }
                if (connected)
                    continue;
                float pastVerts[kNavMaxPolyVerts * 3];
                const int pastCount = m_Store->PolyVertsAndNeighbours(refs[k], pastVerts, nullptr, 0);
                overlaps = PolysOverlap2D(targetVerts, targetCount, pastVerts, pastCount);
            }
            if (overlaps)
                continue;
            if (n < maxResult && refs != nullptr)
            {
                refs[n] = target;
                if (parents != nullptr)
                    parents[n] = currentRef;
                ++n;
            }
            else
            {
                // Polygons that do not fit are still queued, so the search goes on. Unlike in
                // WalkAlongSurface, an exact fit does not set the flag.
                status |= kNavMeshBufferTooSmall;
            }
            if (tail < kWorkListSize)
                list[tail++] = node;
        }
    }
    *count = n;
    return status;
}

// Writes six floats per segment, its two end points. Without segmentRefs only walls are written;
// with it, stretches leading to another polygon are written too, along with that polygon's
// reference. The count covers what was stored, not what was found.
NavMeshStatus NavMeshQuery::PolyWallSegments(NavRef ref, const NavQueryFilter& filter, float* segments,
                                             NavRef* segmentRefs, int* count, int maxSegments) const
{
    *count = 0;
    const NavTile* tile;
    const NavPoly* poly;
    if (NavRefKind(ref) == kNavRefOffMeshLink || NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int vertCount = poly->vertCount;
    const NavRef base = m_Store->TileBaseRef(tile);
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    auto emit = [&](const float* va, const float* vb, float tFrom, float tTo, NavRef segmentRef)
    {
        if (n >= maxSegments || segments == nullptr)
        {
            status |= kNavMeshBufferTooSmall;
            return;
        }
        float* segment = &segments[n * 6];
        NavLerp3(segment, va, vb, tFrom);
        NavLerp3(segment + 3, va, vb, tTo);
        if (segmentRefs != nullptr)
            segmentRefs[n] = segmentRef;
        ++n;
    };
    for (int e = 0; e < vertCount; ++e)
    {
        const int j = e == 0 ? vertCount - 1 : e - 1;
        const float* va = NavQueryPolyVertex(*tile, *poly, j);
        const float* vb = NavQueryPolyVertex(*tile, *poly, (j + 1) % vertCount);
        const uint16_t nei = poly->neis[j];
        // A border edge may touch several polygons of the next tile, each covering part of it, so
        // the walls are whatever their intervals leave open.
        if (nei & kNavBorderEdge)
        {
            PortalInterval intervals[kMaxIntervals];
            int intervalCount = 0;
            for (const NavPolyLink* link = m_Store->FirstLink(ref); link != nullptr;
                 link = m_Store->GetLink(link->next))
            {
                if (link->edge != j || link->ref == 0 || NavRefKind(link->ref) != kNavRefPolygon)
                    continue;
                const NavTile* neighbourTile;
                const NavPoly* neighbour;
                // A neighbour that cannot be resolved or entered adds no interval, so its stretch
                // comes out below as wall.
                if (NavMeshStatusFailed(m_Store->ResolveRef(link->ref, &neighbourTile, &neighbour)) ||
                    !filter.Passes(neighbour->flags))
                    continue;
                InsertInterval(intervals, intervalCount, link->bmin, link->bmax, link->ref);
            }
            // Markers just outside both ends, so that gaps at the ends are found like those in the
            // middle. With links over 0 to 100 and 150 to 255, the only gap is 100 to 150, a wall
            // from about 0.39 to 0.59 of the edge. With no links, the gap is 0 to 255, the whole
            // edge.
            InsertInterval(intervals, intervalCount, -1, 0, 0);
            InsertInterval(intervals, intervalCount, 255, 256, 0);
            for (int k = 1; k < intervalCount; ++k)
            {
                if (segmentRefs != nullptr && intervals[k].ref != 0)
                    emit(va, vb, intervals[k].tmin / 255.0f, intervals[k].tmax / 255.0f, intervals[k].ref);
                if (intervals[k - 1].tmax != intervals[k].tmin)
                    emit(va, vb, intervals[k - 1].tmax / 255.0f, intervals[k].tmin / 255.0f, 0);
            }
            continue;
        }
        if (nei == 0)
        {
            emit(va, vb, 0.0f, 1.0f, 0);
            continue;
        }
        // Inside a tile, neis holds the neighbour's index plus 1, so that 0 can mean a wall: 5 is
        // polygon 4 of this tile.
        const NavRef neighbourRef = base | NavRef(nei - 1);
        if (segmentRefs != nullptr)
            emit(va, vb, 0.0f, 1.0f, neighbourRef);
        else if (!filter.Passes(m_Store->PolyFlags(neighbourRef)))
            emit(va, vb, 0.0f, 1.0f, 0);
    }
    *count = n;
    return status;
}
