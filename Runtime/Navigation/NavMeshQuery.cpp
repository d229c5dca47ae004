/*
 * Runs an A* path search in slices over nav-mesh polygons and off-mesh links, and answers point
 * questions (nearest polygon, closest point, height) straight from the tile store. A search goes
 * through BeginPathSearch, repeated StepPathSearch, then EndPathSearch or EndPathSearchPartial,
 * then CopyPathResult, and m_Search carries its state between those calls. Each reached polygon or
 * link gets one node in a hashed pool; a binary heap orders the open nodes by total cost and
 * refers to them by pool index, so pool and heap are set up and cleared together. The finished
 * path is the chain of parent links in the pool, turned round so that it can be read from the
 * start.
 */
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshQueryCommon.h"

namespace
{
// Mixes all 64 bits of a ref down into 32. The pool picks a bucket from the low bits alone, so
// refs that differ just in their high bits must still give different low bits.
uint32_t HashRef(NavRef ref)
{
    uint64_t a = ref;
    a = ~a + (a << 18);
    a = a ^ (a >> 31);
    a = a * 21;
    a = a ^ (a >> 11);
    a = a + (a << 6);
    a = a ^ (a >> 22);
    return uint32_t(a);
}

// Doubles from 1 until the value is reached: 250 gives 256, 256 stays 256, and 0 gives 1. The
// result is a bucket count, which has to be a power of two because FindNode and GetNode mask with
// count - 1.
int NextPow2(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Raw memory from the tile allocator: no constructors run and nothing is zeroed, so each caller
// fills what it reads. Release it with NavMeshTileFree.
template <typename T>
T* AllocArray(int count)
{
    return static_cast<T*>(NavMeshTileAlloc(sizeof(T) * size_t(count)));
}

// Shrinks the straight-line estimate slightly, 100 units to 99.9, so that rounding does not lift
// it above the distance itself.
const float kHeuristicScale = 0.999f;
}  // namespace

// Node pool.

bool NavSearchNodePool::Init(int maxNodes, int bucketCount)
{
    // Releasing first lets a pool be initialised again with other sizes. A failed allocation
    // further down releases the rest, so the pool is either complete or empty.
    Release();
    m_Nodes = AllocArray<NavSearchNode>(maxNodes);
    m_Buckets = AllocArray<uint16_t>(bucketCount);
    m_Next = AllocArray<uint16_t>(maxNodes);
    m_Heuristics = AllocArray<float>(maxNodes);
    if (m_Nodes == nullptr || m_Buckets == nullptr || m_Next == nullptr || m_Heuristics == nullptr)
    {
        Release();
        return false;
    }
    memset(m_Nodes, 0, sizeof(NavSearchNode) * size_t(maxNodes));
    // All bits set is the end-of-chain mark for the 16-bit indices, here and in the buckets.
    memset(m_Next, 0xFF, sizeof(uint16_t) * size_t(maxNodes));
    m_MaxNodes = maxNodes;
    m_BucketCount = bucketCount;
    Clear();
    return true;
}

void NavSearchNodePool::Release()
{
    NavMeshTileFree(m_Nodes);
    NavMeshTileFree(m_Buckets);
    NavMeshTileFree(m_Next);
    NavMeshTileFree(m_Heuristics);
    m_Heuristics = nullptr;
    m_Nodes = nullptr;
    m_Buckets = nullptr;
    m_Next = nullptr;
    // With the counts at zero and no buckets, FindNode and GetNode both return null on a released
    // pool.
    m_MaxNodes = m_BucketCount = m_NodeCount = 0;
}

// Empties the pool by resetting the bucket heads and the count. The nodes and their next indices
// keep old values, which GetNode overwrites as it hands each slot out again; node pointers from an
// earlier search therefore must not be kept.
void NavSearchNodePool::Clear()
{
    if (m_Buckets != nullptr)
        memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_NodeCount = 0;
}

NavSearchNode* NavSearchNodePool::FindNode(NavRef ref) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    // The mask replaces a modulo: with 256 buckets it keeps the low 8 bits of the hash.
    for (uint16_t i = m_Buckets[HashRef(ref) & uint32_t(m_BucketCount - 1)]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].ref == ref)
            return &m_Nodes[i];
    return nullptr;
}

// Returns the ref's node or takes the next unused slot, and null once the pool is full. A new node
// has flags 0, neither open nor closed, which is how ExpandNeighbour recognises a first visit; its
// position is left for the caller to set.
NavSearchNode* NavSearchNodePool::GetNode(NavRef ref)
{
    if (NavSearchNode* found = FindNode(ref))
        return found;
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint32_t bucket = HashRef(ref) & uint32_t(m_BucketCount - 1);
    const uint16_t index = uint16_t(m_NodeCount++);
    NavSearchNode& node = m_Nodes[index];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.flags = 0;
    node.ref = ref;
    // The new node goes in front of its bucket's chain. Its next index has to take the old head
    // before the head is replaced, or the rest of the chain would be lost.
    m_Next[index] = m_Buckets[bucket];
    m_Buckets[bucket] = index;
    return &node;
}

// Heap.

bool NavSearchNodeHeap::Init(int capacity, NavSearchNodePool& pool)
{
    // The pool must be initialised before the heap, because its node array and size are taken over
    // here. Initialising the pool again leaves this heap pointing at freed nodes until it too is
    // initialised again.
    Release();
    m_Heap = AllocArray<Entry>(capacity);
    m_Places = AllocArray<int>(pool.GetMaxNodes());
    if (m_Heap == nullptr || m_Places == nullptr)
    {
        Release();
        return false;
    }
    m_Nodes = pool.Nodes();
    m_NodeCapacity = pool.GetMaxNodes();
    m_Capacity = capacity;
    return true;
}

void NavSearchNodeHeap::Release()
{
    NavMeshTileFree(m_Heap);
    NavMeshTileFree(m_Places);
    m_Heap = nullptr;
    m_Places = nullptr;
    m_Nodes = nullptr;
    m_Capacity = m_Count = m_NodeCapacity = 0;
}

// Moves larger parents down into the hole and writes the entry once, where the hole stops. The
// parent of slots 5 and 6 is slot 2. Entries carry their own copy of the total, so comparing them
// does not touch the nodes.
void NavSearchNodeHeap::BubbleUp(int i, Entry entry)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent].total > entry.total)
    {
        Place(i, m_Heap[parent]);
        i = parent;
        parent = (i - 1) / 2;
    }
    Place(i, entry);
}

// The hole goes down to a leaf along the smaller children, then the entry
// rises from there.
void NavSearchNodeHeap::TrickleDown(int i, Entry entry)
{
    int child = i * 2 + 1;
    while (child < m_Count)
    {
        // The bound is tested first because the last parent may have a single child.
        if (child + 1 < m_Count && m_Heap[child].total > m_Heap[child + 1].total)
            ++child;
        Place(i, m_Heap[child]);
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, entry);
}

void NavSearchNodeHeap::Push(NavSearchNode* node)
{
    // A full heap drops the node silently. The query avoids this by giving the heap one slot more
    // than the pool has nodes and by pushing a node only while it is not open, so none is in the
    // heap twice.
    if (m_Count >= m_Capacity)
        return;
    ++m_Count;
    BubbleUp(m_Count - 1, Entry{node->total, uint32_t(node - m_Nodes)});
}

NavSearchNode* NavSearchNodeHeap::Pop()
{
    if (m_Count == 0)
        return nullptr;
    // The top is read before the last entry is sifted into its slot. The node's open flag is left
    // alone here; StepPathSearch changes it after the pop.
    NavSearchNode* top = m_Nodes + m_Heap[0].index;
    --m_Count;
    if (m_Count > 0)
        TrickleDown(0, m_Heap[m_Count]);
    return top;
}

// Restores the order after a node's total has dropped. The entry can only rise, so a node whose
// total grew would end up misplaced; ExpandNeighbour calls this just for cheaper routes.
void NavSearchNodeHeap::Update(NavSearchNode* node)
{
    const ptrdiff_t index = node - m_Nodes;
    if (index < 0 || index >= m_NodeCapacity)
        return;
    // The recorded place may be out of date, since popping a node does not reset it. The range
    // test and the index match make sure the slot still belongs to this node.
    const int i = m_Places[index];
    if (i >= 0 && i < m_Count && m_Heap[i].index == uint32_t(index))
        BubbleUp(i, Entry{node->total, uint32_t(index)});
}

// Query life.

NavMeshQuery* NavMeshQuery::Create(const NavTileStore* store, int maxNodes)
{
    // The object is built inside a block from the tile allocator, so it has to go back through
    // Destroy and not through delete.
    void* block = NavMeshTileAlloc(sizeof(NavMeshQuery));
    if (block == nullptr)
        return nullptr;
    NavMeshQuery* query = new (block) NavMeshQuery();
    if (NavMeshStatusFailed(query->Init(store, maxNodes)))
    {
        Destroy(query);
        return nullptr;
    }
    return query;
}

void NavMeshQuery::Destroy(NavMeshQuery* query)
{
    if (query == nullptr)
        return;
    query->Release();
    query->~NavMeshQuery();
    NavMeshTileFree(query);
}

void NavMeshQuery::Release()
{
    m_SmallPool.Release();
    m_NodePool.Release();
    m_Heap.Release();
}

NavMeshStatus NavMeshQuery::Init(const NavTileStore* store, int maxNodes)
{
    // Zero nodes is allowed and gives a query for point questions only, which BeginPathSearch
    // refuses. The upper limit comes from the 16-bit node indices: 65535 nodes use 0 to 65534 and
    // leave 65535 as the end mark.
    if (store == nullptr || maxNodes < 0 || (maxNodes != 0 && maxNodes < 4) || maxNodes > 65535)
        return kNavMeshFailure | kNavMeshInvalidParam;
    Release();
    m_Store = store;
    ClearSearch();
    if (!m_SmallPool.Init(kSmallPoolNodes, kSmallPoolBuckets))
        return kNavMeshFailure | kNavMeshOutOfMemory;
    if (maxNodes == 0)
        return kNavMeshSuccess;
    // Aims at about four nodes a bucket: 1000 nodes give 250, rounded up to 256 buckets. The order
    // of the two calls matters, as the heap takes the pool's node array.
    if (!m_NodePool.Init(maxNodes, NextPow2(maxNodes / 4)) || !m_Heap.Init(maxNodes + 1, m_NodePool))
        return kNavMeshFailure | kNavMeshOutOfMemory;
    return kNavMeshSuccess;
}

// Zeroing drops the in-progress bit too, so a later StepPathSearch returns at once, and it forgets
// the borrowed filter and the node pointers.
void NavMeshQuery::ClearSearch()
{
    memset(&m_Search, 0, sizeof(m_Search));
}

// Points on polygons.

namespace
{
// The point of a polygon's outline nearest the position; an inside position as it is.
void BoundaryPointInTile(const NavTile& tile, const NavPoly& poly, const float* position, float* closest)
{
    float verts[kNavMaxPolyVerts * 3];
    float dist[kNavMaxPolyVerts], t[kNavMaxPolyVerts];
    const int count = poly.vertCount;
    for (int k = 0; k < count; ++k)
        memcpy(&verts[k * 3], NavQueryPolyVertex(tile, poly, k), sizeof(float) * 3);
    memcpy(closest, position, sizeof(float) * 3);
    // An inside position leaves with its own height unchanged. For an outside one, each edge has a
    // squared distance and a fraction along it, and the nearest edge gives the point, height
    // included.
    if (count > 0 && !PointPolyEdgeDistances(position, verts, count, dist, t))
    {
        int nearest = 0;
        for (int i = 1; i < count; ++i)
            if (dist[i] < dist[nearest])
                nearest = i;
        // The remainder closes the outline: in a polygon of four vertices, edge 3 runs from vertex
        // 3 back to vertex 0.
        NavLerp3(closest, &verts[nearest * 3], &verts[((nearest + 1) % count) * 3], t[nearest]);
    }
}

// The part of a polygon's edge a link to another polygon passes through.
void LinkPortal(const NavTile& tile, const NavPoly& poly, const NavPolyLink& link, float* left, float* right)
{
    // The caller must have checked that the link's edge is below the vertex count, because it
    // indexes the polygon's vertices directly.
    const float* va = NavQueryPolyVertex(tile, poly, link.edge);
    const float* vb = NavQueryPolyVertex(tile, poly, (link.edge + 1) % poly.vertCount);
    if (link.side == kNavLinkInternalSide || (link.bmin == 0 && link.bmax == 255))
    {
        memcpy(left, va, sizeof(float) * 3);
        memcpy(right, vb, sizeof(float) * 3);
        return;
    }
    // The link covers a part of the edge stored in 255ths: bmin 51 and bmax 204 on an edge 10
    // units long open it from 2 to 8.
    NavLerp3(left, va, vb, std::fmax(link.bmin / 255.0f, 0.0f));
    NavLerp3(right, va, vb, std::fmin(link.bmax / 255.0f, 1.0f));
}
}  // namespace

float NavMeshQuery::AreaCostOf(const NavQueryFilter& filter, NavRef ref) const
{
    // A link's own cost wins over the filter's unless it is exactly -1, which stands for no
    // override. The area is masked to 0 to 255 before it indexes the filter's costs. A ref that no
    // longer resolves costs 0.
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        const NavOffMeshLink* link = m_Store->OffMeshLinkByRef(ref);
        if (link == nullptr)
            return 0.0f;
        return link->costOverride != -1.0f ? link->costOverride : filter.AreaCost(link->area & 0xFFu);
    }
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
        return 0.0f;
    return filter.AreaCost(poly->area);
}

NavMeshStatus NavMeshQuery::PortalPoints(NavRef from, NavRef to, float* left, float* right) const
{
    // An off-mesh link is entered or left at a single point, so left and right come out equal. The
    // link record's edge says which of the two ends that is, hence the skip of values above 1. On
    // failure neither output is written.
    if (NavRefKind(from) == kNavRefOffMeshLink || NavRefKind(to) == kNavRefOffMeshLink)
    {
        const NavRef linkRef = NavRefKind(from) == kNavRefOffMeshLink ? from : to;
        const NavOffMeshLink* offMesh = m_Store->OffMeshLinkByRef(linkRef);
        if (offMesh == nullptr)
            return kNavMeshFailure;
        for (const NavPolyLink* link = m_Store->FirstLink(from); link != nullptr; link = m_Store->GetLink(link->next))
        {
            if (link->ref != to || link->edge > 1)
                continue;
            memcpy(left, offMesh->ends[link->edge].attachedPos, sizeof(float) * 3);
            memcpy(right, left, sizeof(float) * 3);
            return kNavMeshSuccess;
        }
        return kNavMeshFailure;
    }
    const NavTile* fromTile;
    const NavPoly* fromPoly;
    const NavTile* toTile;
    const NavPoly* toPoly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(from, &fromTile, &fromPoly)) ||
        NavMeshStatusFailed(m_Store->ResolveRef(to, &toTile, &toPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (const NavPolyLink* link = m_Store->FirstLink(from); link != nullptr; link = m_Store->GetLink(link->next))
    {
        // LinkPortal would read outside the polygon's vertices for an edge number beyond its
        // count, so such links are passed over. The first link that fits decides the portal.
        if (link->ref != to || link->edge >= fromPoly->vertCount)
            continue;
        LinkPortal(*fromTile, *fromPoly, *link, left, right);
        return kNavMeshSuccess;
    }
    return kNavMeshFailure | kNavMeshInvalidParam;
}

void NavMeshQuery::ClosestPointOnPolyInTile(NavRef ref, const float* position, float* closest) const
{
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
    {
        memcpy(closest, position, sizeof(float) * 3);
        return;
    }
    // Two steps: the outline fixes x and z, then the detail triangles give the surface height at
    // that spot. If no height can be had, the one from the outline stays.
    BoundaryPointInTile(*tile, *poly, position, closest);
    float height;
    if (!NavMeshStatusFailed(PolyHeight(ref, closest, &height)))
        closest[1] = height;
}

namespace
{
void NearerOffMeshEnd(const NavOffMeshLink& link, const float* position, float* closest)
{
    const float* a = link.ends[0].attachedPos;
    const float* b = link.ends[1].attachedPos;
    // An exact tie goes to the second end.
    memcpy(closest, NavDistanceSqr3(position, a) < NavDistanceSqr3(position, b) ? a : b, sizeof(float) * 3);
}
}  // namespace

NavMeshStatus NavMeshQuery::ClosestPointOnPoly(NavRef ref, const float* position, float* closest) const
{
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        const NavOffMeshLink* link = m_Store->OffMeshLinkByRef(ref);
        if (link == nullptr)
            return kNavMeshFailure;
        NearerOffMeshEnd(*link, position, closest);
        return kNavMeshSuccess;
    }
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The ref was resolved above because this helper reports no error; it just hands back the
    // position for a ref it cannot resolve.
    ClosestPointOnPolyInTile(ref, position, closest);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::ClosestPointOnPolyBoundary(NavRef ref, const float* position, float* closest) const
{
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        const NavOffMeshLink* link = m_Store->OffMeshLinkByRef(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        NearerOffMeshEnd(*link, position, closest);
        return kNavMeshSuccess;
    }
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Unlike ClosestPointOnPoly, this leaves the height off the detail surface, and a position
    // inside the polygon comes back as it was, not moved to an edge. That makes it the cheaper
    // choice for the search heuristic.
    BoundaryPointInTile(*tile, *poly, position, closest);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::PolyHeight(NavRef ref, const float* position, float* height) const
{
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        const NavOffMeshLink* link = m_Store->OffMeshLinkByRef(ref);
        if (link == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        const float* a = link->ends[0].attachedPos;
        const float* b = link->ends[1].attachedPos;
        // The height is blended by the distances to the two ends: with ends at heights 2 and 6,
        // and distances 1 and 3, it is 2 + 1/4 * 4 = 3.
        const float da = std::sqrt(NavDistanceSqr3(position, a));
        const float db = std::sqrt(NavDistanceSqr3(position, b));
        // Both ends on the position: the link has no length to divide.
        *height = da + db > 0.0f ? a[1] + da / (da + db) * (b[1] - a[1]) : a[1];
        return kNavMeshSuccess;
    }
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(m_Store->ResolveRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Details run parallel to the tile's polygons, so the polygon's offset in its array is also
    // the index of its detail.
    const NavPolyDetail& detail = tile->details[poly - tile->polys];
    for (int i = 0; i < detail.triCount; ++i)
    {
        const float* v[3];
        NavQueryDetailTri(*tile, *poly, detail, i, v);
        float h;
        if (TriangleHeightAt(position, v[0], v[1], v[2], h))
        {
            *height = h;
            return kNavMeshSuccess;
        }
    }
    // No triangle lies over the position, as can happen outside the polygon or by rounding on its
    // border. The height is then taken from the triangle edge nearest in the ground plane.
    float best = FLT_MAX;
    float bestHeight = FLT_MAX;
    for (int i = 0; i < detail.triCount; ++i)
    {
        const float* v[3];
        NavQueryDetailTri(*tile, *poly, detail, i, v);
        for (int k = 0; k < 3; ++k)
        {
            // Each edge runs from the previous vertex to this one: 2 to 0, 0 to 1, then 1 to 2.
            const float* from = v[(k + 2) % 3];
            const float* to = v[k];
            float t;
            const float d = PointSegmentDistanceSqr2D(position, from, to, t);
            if (d < best)
            {
                best = d;
                bestHeight = from[1] + t * (to[1] - from[1]);
            }
        }
    }
    *height = bestHeight;
    return kNavMeshSuccess;
}

namespace
{
// Receives the store's polygons in batches and keeps the nearest one over all of them that passes
// the filter. Distance is measured in three dimensions, so a floor at the right height beats one
// straight above or below. On a tie the first found stays. It borrows the query, filter and
// centre, so it must not outlive the call that made it.
class FilteredNearestQuery : public NavPolyCallback
{
public:
    FilteredNearestQuery(const NavMeshQuery& query, const NavQueryFilter& filter, const float* centre)
        : m_Query(query), m_Filter(filter), m_Centre(centre)
    {
    }
    void Process(const NavTile*, const NavRef* refs, const NavPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (!m_Filter.Passes(polys[i]->flags))
                continue;
            float closest[3];
            m_Query.ClosestPointOnPolyInTile(refs[i], m_Centre, closest);
            const float d = NavDistanceSqr3(closest, m_Centre);
            if (d < m_NearestDistance)
            {
                m_NearestDistance = d;
                m_Nearest = refs[i];
                memcpy(m_Point, closest, sizeof(closest));
            }
        }
    }

    const NavMeshQuery& m_Query;
    const NavQueryFilter& m_Filter;
    const float* m_Centre;
    NavRef m_Nearest = 0;
    float m_NearestDistance = FLT_MAX;
    float m_Point[3] = {0.0f, 0.0f, 0.0f};
};
}  // namespace

NavMeshStatus NavMeshQuery::FindNearestPoly(const float* centre, const float* halfExtents, const NavQueryFilter& filter,
                                            NavRef* nearestRef, float* nearestPoint) const
{
    FilteredNearestQuery nearest(*this, filter, centre);
    const NavMeshStatus status = m_Store->CollectPolys(centre, halfExtents, nearest);
    // When nothing passes, the ref is 0 and the point is the origin, while the status still
    // reports just how the collection went. Callers have to test the ref.
    if (nearestRef != nullptr)
        *nearestRef = nearest.m_Nearest;
    if (nearestPoint != nullptr)
        memcpy(nearestPoint, nearest.m_Point, sizeof(float) * 3);
    return status;
}

// The sliced search.

NavMeshStatus NavMeshQuery::BeginPathSearch(NavRef startRef, NavRef endRef, const float* startPos, const float* endPos,
                                            const NavQueryFilter* filter)
{
    ClearSearch();
    // Failure is set before the checks, so a refused search also makes the later step, end and
    // copy calls fail.
    m_Search.status = kNavMeshFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    memcpy(m_Search.startPos, startPos, sizeof(m_Search.startPos));
    memcpy(m_Search.endPos, endPos, sizeof(m_Search.endPos));
    // The filter is borrowed, not copied: it must stay alive and unchanged until the last step is
    // done.
    m_Search.filter = filter;
    if (filter == nullptr || m_NodePool.GetMaxNodes() == 0 || startRef == 0 || endRef == 0 ||
        !m_Store->IsValidRef(startRef) || !m_Store->IsValidRef(endRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Only the start is tested against the filter here. An end that the filter rejects is simply
    // never reached, and the search then yields a partial path.
    if (!filter->Passes(m_Store->PolyFlags(startRef)))
        return kNavMeshFailure;
    // No nodes are needed for a path of one polygon; the end and copy calls recognise this case by
    // the equal refs.
    if (startRef == endRef)
    {
        m_Search.status = kNavMeshSuccess;
        return kNavMeshSuccess;
    }
    m_NodePool.Clear();
    m_Heap.Clear();
    float closest[3];
    ClosestPointOnPoly(startRef, endPos, closest);
    const float h = std::sqrt(NavDistanceSqr3(endPos, closest)) * kHeuristicScale;
    // This cannot return null, as the pool was just emptied and holds at least four nodes.
    NavSearchNode* start = m_NodePool.GetNode(startRef);
    memcpy(start->pos, startPos, sizeof(start->pos));
    start->cost = 0.0f;
    start->total = h;
    start->flags = kNavNodeOpen;
    // Reached again through a neighbour, the start is measured the way every neighbour is.
    float boundary[3];
    ClosestPointOnPolyBoundary(startRef, endPos, boundary);
    m_NodePool.HeuristicOf(start) = std::sqrt(NavDistanceSqr3(endPos, boundary)) * kHeuristicScale;
    m_Heap.Push(start);
    m_Search.endAreaCost = AreaCostOf(*filter, endRef);
    m_Search.status = kNavMeshInProgress;
    // Should no node come nearer to the end, the partial path is the start polygon alone.
    m_Search.lastBestNode = start;
    m_Search.lastBestHeuristic = h;
    return kNavMeshInProgress;
}

NavMeshStatus NavMeshQuery::StepPathSearch(int maxIterations, int* doneIterations)
{
    int iterations = 0;
    if (doneIterations != nullptr)
        *doneIterations = 0;
    // A finished, failed or never begun search does no work and reports its status again, so extra
    // calls do no harm.
    if ((m_Search.status & kNavMeshInProgress) == 0)
        return m_Search.status;
    // Tiles may be replaced between two slices, so refs accepted at the beginning are checked
    // again in each one.
    if (!m_Store->IsValidRef(m_Search.startRef) || !m_Store->IsValidRef(m_Search.endRef))
    {
        m_Search.status = kNavMeshFailure;
        return kNavMeshFailure;
    }
    while (iterations < maxIterations && !m_Heap.Empty())
    {
        NavSearchNode* best = m_Heap.Pop();
        best->flags = (best->flags & ~kNavNodeOpen) | kNavNodeClosed;
        ++iterations;
        // The end counts as reached when it is popped, not when it is first found: while it waits
        // in the heap, a cheaper way to it can still turn up.
        if (best->ref == m_Search.endRef)
        {
            m_Search.lastBestNode = best;
            m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
            if (doneIterations != nullptr)
                *doneIterations = iterations;
            return m_Search.status;
        }
        const NavSearchNode* parent = m_NodePool.ParentOf(best);
        const NavRef parentRef = parent != nullptr ? parent->ref : 0;
        // Tile and polygon stay null for an off-mesh link, and ExpandNeighbour goes by that when
        // it looks for the portal.
        Expansion expansion{best->ref, best, parentRef, nullptr, nullptr, 0.0f};
        const bool polygon = NavRefKind(best->ref) == kNavRefPolygon;
        const bool valid = polygon
                               ? !NavMeshStatusFailed(m_Store->ResolveRef(best->ref, &expansion.tile, &expansion.poly))
                               : m_Store->IsValidRef(best->ref);
        // The parent is checked too, because a path through a vanished parent would be useless
        // even if this node still exists.
        if (!valid || (parent != nullptr && !m_Store->IsValidRef(parentRef)))
        {
            m_Search.status = kNavMeshFailure;
            if (doneIterations != nullptr)
                *doneIterations = iterations;
            return kNavMeshFailure;
        }
        expansion.areaCost =
            polygon ? m_Search.filter->AreaCost(expansion.poly->area) : AreaCostOf(*m_Search.filter, best->ref);
        // A resolved polygon's links start at its tile's head; an off-mesh link's through the store.
        const NavPolyLink* link =
            polygon ? m_Store->GetLink(expansion.tile->linkHeads[expansion.poly - expansion.tile->polys])
                    : m_Store->FirstLink(best->ref);
        for (; link != nullptr; link = m_Store->GetLink(link->next))
            ExpandNeighbour(*link, expansion);
    }
    // Running out of open nodes is also a success: everything reachable was seen, and
    // EndPathSearch compares the best node with the end to mark a partial result.
    if (m_Heap.Empty())
        m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    if (doneIterations != nullptr)
        *doneIterations = iterations;
    return m_Search.status;
}

// Tries to reach one neighbour through one link. It filters the neighbour, gives it a position and
// heuristic on the first visit, and takes over the new route if it is cheaper than the known one.
// Returning early leaves the neighbour's known route as it was.
void NavMeshQuery::ExpandNeighbour(const NavPolyLink& link, const Expansion& expansion)
{
    const NavRef n = link.ref;
    const NavQueryFilter& filter = *m_Search.filter;
    NavSearchNode* best = expansion.node;
    // Stepping straight back to the parent can never shorten a route, so that link is skipped
    // along with empty ones.
    if (n == 0 || n == expansion.parentRef)
        return;
    const NavTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    NavSearchNode* node = m_NodePool.FindNode(n);
    // A polygon's flags live in its tile and never change, so a polygon this
    // search already reached passed the filter then: it needs no second look
    // at the tile.
    const bool reached = node != nullptr && (node->flags & (kNavNodeOpen | kNavNodeClosed)) != 0;
    if (NavRefKind(n) == kNavRefPolygon)
    {
        // Tile and polygon are filled only on a first visit, so further down a non-null polygon
        // means one that still needs its heuristic.
        if (!reached && (NavMeshStatusFailed(m_Store->ResolveRef(n, &tile, &poly)) || !filter.Passes(poly->flags)))
            return;
    }
    else if (!filter.Passes(m_Store->PolyFlags(n)))
    {
        return;
    }
    if (node == nullptr)
        node = m_NodePool.GetNode(n);
    if (node == nullptr)
    {
        // The search goes on with the nodes it has. The bit stays in the status to tell the caller
        // that the path may be partial or not the cheapest.
        m_Search.status |= kNavMeshOutOfNodes;
        return;
    }
    // The position is fixed on the first visit and kept when a cheaper parent is found later, so
    // all routes to this node are measured to the same point.
    if ((node->flags & (kNavNodeOpen | kNavNodeClosed)) == 0)
    {
        float left[3], right[3];
        if (poly != nullptr && expansion.poly != nullptr && link.edge < expansion.poly->vertCount)
            LinkPortal(*expansion.tile, *expansion.poly, link, left, right);
        else if (NavMeshStatusFailed(PortalPoints(expansion.ref, n, left, right)))
            return;
        float edge[3];
        NavSub3(edge, right, left);
        const float length = NavDot3(edge, edge);
        // This is the squared length, so portals up to 0.01 units wide count as a single point;
        // the test also keeps the division below from dividing by zero.
        if (length > 1e-4f)
        {
            float offset[3];
            NavSub3(offset, best->pos, left);
            // Projects the current position onto the portal. On an edge of 10 units with the
            // position 2 along it, t is 20 / 100 = 0.2; a position beyond the right end gives 1.3,
            // say, and is held at 0.95 to stay off the corner.
            float t = NavDot3(edge, offset) / length;
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            NavLerp3(node->pos, left, right, t);
        }
        else
        {
            memcpy(node->pos, left, sizeof(node->pos));
        }
    }
    // The leg up to the portal lies in the polygon being left, so that polygon's area cost
    // applies: 4 units at cost 2 add 8.
    float cost = best->cost + std::sqrt(NavDistanceSqr3(node->pos, best->pos)) * expansion.areaCost;
    float heuristic;
    if (n == m_Search.endRef)
    {
        // The last leg inside the end polygon is known exactly, so it goes into the cost and
        // nothing is left to estimate.
        cost += std::sqrt(NavDistanceSqr3(m_Search.endPos, node->pos)) * m_Search.endAreaCost;
        heuristic = 0.0f;
    }
    else if ((node->flags & (kNavNodeOpen | kNavNodeClosed)) != 0)
    {
        // The heuristic depends on the neighbour and the end position alone, so the value from the
        // first visit still holds.
        heuristic = m_NodePool.HeuristicOf(node);
    }
    else
    {
        float closest[3];
        if (poly != nullptr)
        {
            // A newly reached polygon is soon expanded: start loading its
            // first link while its heuristic is worked out.
            if (const NavPolyLink* first = m_Store->GetLink(tile->linkHeads[poly - tile->polys]))
                __builtin_prefetch(first);
            BoundaryPointInTile(*tile, *poly, m_Search.endPos, closest);
        }
        else if (NavMeshStatusFailed(ClosestPointOnPolyBoundary(n, m_Search.endPos, closest)))
            return;
        heuristic = std::sqrt(NavDistanceSqr3(m_Search.endPos, closest)) * kHeuristicScale;
        m_NodePool.HeuristicOf(node) = heuristic;
    }
    // Remembers the node that came nearest to the end, which is where EndPathSearch stops the path
    // if the end itself was not reached.
    if (heuristic < m_Search.lastBestHeuristic)
    {
        m_Search.lastBestHeuristic = heuristic;
        m_Search.lastBestNode = node;
    }
    const float total = cost + heuristic;
    if ((node->flags & kNavNodeOpen) != 0 && total >= node->total)
        return;
    if ((node->flags & kNavNodeClosed) != 0 && total >= node->total)
        return;
    const bool wasOpen = (node->flags & kNavNodeOpen) != 0;
    m_NodePool.SetParent(node, best);
    // A closed node can be reached more cheaply later, since positions are fixed by the first
    // visit. It is opened again so that its own neighbours get the lower cost.
    node->flags &= ~kNavNodeClosed;
    node->cost = cost;
    // The total must be stored before the heap is touched: Update and Push both copy it from the
    // node.
    node->total = total;
    if (wasOpen)
    {
        m_Heap.Update(node);
    }
    else
    {
        node->flags |= kNavNodeOpen;
        m_Heap.Push(node);
    }
}

// Turns the parent links round so that the path reads from the start. A chain C to B to A becomes
// A to B to C, with A as the head and a count of 3. The search tree is used up by this, so no
// further step may follow.
int NavMeshQuery::ReverseChain(NavSearchNode* from)
{
    NavSearchNode* previous = nullptr;
    NavSearchNode* node = from;
    int count = 0;
    // A chain never holds more nodes than the pool: the bound keeps a damaged
    // chain from looping.
    while (node != nullptr && count < m_NodePool.GetNodeCount())
    {
        NavSearchNode* next = m_NodePool.ParentOf(node);
        m_NodePool.SetParent(node, previous);
        previous = node;
        node = next;
        ++count;
    }
    m_Search.pathHead = previous;
    return count;
}

NavMeshStatus NavMeshQuery::EndPathSearch(int* pathCount)
{
    if (pathCount != nullptr)
        *pathCount = 0;
    if (NavMeshStatusFailed(m_Search.status))
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        if (pathCount != nullptr)
            *pathCount = 1;
        return kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    }
    // The search may be ended while still in progress; the path then leads to the node nearest to
    // the end so far.
    if (m_Search.lastBestNode == nullptr)
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    if (m_Search.lastBestNode->ref != m_Search.endRef)
        m_Search.status |= kNavMeshPartialResult;
    const int count = ReverseChain(m_Search.lastBestNode);
    if (pathCount != nullptr)
        *pathCount = count;
    m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    return m_Search.status;
}

NavMeshStatus NavMeshQuery::EndPathSearchPartial(const NavRef* existing, int existingCount, int* pathCount)
{
    if (pathCount != nullptr)
        *pathCount = 0;
    if (existing == nullptr || existingCount <= 0)
        return kNavMeshFailure;
    if (NavMeshStatusFailed(m_Search.status))
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        if (pathCount != nullptr)
            *pathCount = 1;
        return kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    }
    // Walks the caller's existing path from its far end and stops at the first polygon this search
    // has a node for. If the path is A, B, C, D and the search got as far as C, the result runs
    // from the start to C.
    for (int i = existingCount - 1; i >= 0; --i)
    {
        NavSearchNode* node = m_NodePool.FindNode(existing[i]);
        if (node == nullptr)
            continue;
        const int count = ReverseChain(node);
        if (pathCount != nullptr)
            *pathCount = count;
        m_Search.status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
        return m_Search.status;
    }
    return kNavMeshFailure;
}

// Hands out the path once: the search state is cleared at the end, so a second call finds nothing
// to copy. One of the end calls has to come first, as they set the head of the chain.
NavMeshStatus NavMeshQuery::CopyPathResult(NavRef* path, int* pathCount, int maxPath)
{
    if (pathCount != nullptr)
        *pathCount = 0;
    if (NavMeshStatusFailed(m_Search.status))
    {
        ClearSearch();
        return kNavMeshFailure;
    }
    // The detail bits are saved now because clearing the search would wipe them, and with them the
    // partial-result and out-of-nodes marks.
    NavMeshStatus status = kNavMeshSuccess | (m_Search.status & kNavMeshStatusDetailMask);
    int count = 0;
    if (m_Search.startRef == m_Search.endRef && m_Search.startRef != 0)
    {
        if (maxPath >= 1 && path != nullptr)
            path[count++] = m_Search.startRef;
        else
            status |= kNavMeshBufferTooSmall;
    }
    else
    {
        if (m_Search.pathHead == nullptr)
            return kNavMeshFailure;
        // As in ReverseChain, the node count limits the walk should the chain loop.
        int guard = m_NodePool.GetNodeCount();
        for (const NavSearchNode* node = m_Search.pathHead; node != nullptr && guard-- > 0;
             node = m_NodePool.ParentOf(node))
        {
            if (count >= maxPath || path == nullptr)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            path[count++] = node->ref;
            if (count >= maxPath)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
        }
    }
    // Clearing has to wait until the chain has been walked, because the head is part of the
    // cleared state.
    ClearSearch();
    if (pathCount != nullptr)
        *pathCount = count;
    return status;
}
