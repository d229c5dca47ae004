#pragma once

#include <cstdint>

#include "Runtime/Navigation/NavMeshStatus.h"
#include "Runtime/Navigation/NavTileStore.h"

constexpr int kNavAreaCount = 32;

// Which polygons and off-mesh links a query may enter, and what travel in
// each area costs.
struct NavQueryFilter
{
    float areaCosts[kNavAreaCount];  // multiplies the distance travelled in the area
    uint32_t includeFlags;           // passes a polygon sharing a bit with its flags

    NavQueryFilter() : includeFlags(0xFFFFFFFFu)
    {
        for (float& cost : areaCosts)
            cost = 1.0f;
    }
    bool Passes(uint32_t polyFlags) const { return (polyFlags & includeFlags) != 0; }
    // Areas past the table (a hostile tile can store any byte) wrap into it.
    float AreaCost(uint32_t area) const { return areaCosts[area & (kNavAreaCount - 1)]; }
};

enum : uint32_t
{
    kNavNodeParentMask = 0x3FFFFFFFu,  // the parent's index in its pool plus 1; 0 for none
    kNavNodeOpen = 1u << 30,
    kNavNodeClosed = 1u << 31,
};

struct NavSearchNode
{
    float pos[3];
    float cost;   // from the start
    float total;  // cost plus heuristic
    uint32_t flags;
    NavRef ref;
};
static_assert(sizeof(NavSearchNode) == 32, "a search node is 32 bytes");

// Nodes by reference: a fixed array, hashed into buckets chained through
// 16-bit links. Allocated once; a search only reuses it.
class NavSearchNodePool
{
public:
    static constexpr uint16_t kNullIndex = 0xFFFF;

    bool Init(int maxNodes, int bucketCount);
    void Release();
    void Clear();
    NavSearchNode* GetNode(NavRef ref);
    NavSearchNode* FindNode(NavRef ref) const;
    NavSearchNode* NodeAt(uint32_t index) const { return index < uint32_t(m_NodeCount) ? &m_Nodes[index] : nullptr; }
    uint32_t IndexOf(const NavSearchNode* node) const { return uint32_t(node - m_Nodes); }
    NavSearchNode* ParentOf(const NavSearchNode* node) const
    {
        const uint32_t parent = node->flags & kNavNodeParentMask;
        return parent != 0 ? NodeAt(parent - 1) : nullptr;
    }
    void SetParent(NavSearchNode* node, const NavSearchNode* parent) const
    {
        node->flags = (node->flags & ~kNavNodeParentMask) | (parent != nullptr ? IndexOf(parent) + 1 : 0);
    }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetNodeCount() const { return m_NodeCount; }
    const NavSearchNode* Nodes() const { return m_Nodes; }
    NavSearchNode* Nodes() { return m_Nodes; }
    // The heuristic a search computed for a node: fixed for one end
    // position, so a node reached again need not compute it again.
    float& HeuristicOf(const NavSearchNode* node) const { return m_Heuristics[node - m_Nodes]; }

private:
    NavSearchNode* m_Nodes = nullptr;
    uint16_t* m_Buckets = nullptr;
    uint16_t* m_Next = nullptr;
    float* m_Heuristics = nullptr;
    int m_MaxNodes = 0;
    int m_BucketCount = 0;
    int m_NodeCount = 0;
};

// A binary min-heap of nodes on their total. Each entry carries its node's
// total beside the node's index, so sifting compares entries without
// touching the nodes; the total is copied in on push and update, the only
// times a search changes it. The heap keeps each node's place by the node's
// index in its pool, so updating an open node needs no search.
class NavSearchNodeHeap
{
public:
    bool Init(int capacity, NavSearchNodePool& pool);
    void Release();
    void Clear() { m_Count = 0; }
    bool Empty() const { return m_Count == 0; }
    void Push(NavSearchNode* node);
    NavSearchNode* Pop();
    void Update(NavSearchNode* node);

private:
    struct Entry
    {
        float total;
        uint32_t index;
    };
    void BubbleUp(int i, Entry entry);
    void TrickleDown(int i, Entry entry);
    void Place(int i, Entry entry)
    {
        m_Heap[i] = entry;
        m_Places[entry.index] = i;
    }

    Entry* m_Heap = nullptr;
    int* m_Places = nullptr;  // per pool node: its entry while it is in the heap
    NavSearchNode* m_Nodes = nullptr;
    int m_NodeCapacity = 0;
    int m_Capacity = 0;
    int m_Count = 0;
};

// Where a ray along the surface stopped.
struct NavRaycastHit
{
    float t;  // the part of the segment travelled, 0 to 1
    float normalX;
    float normalZ;  // the xz normal of the wall edge that stopped it, 0 when none
    float cost;     // the area cost of the travelled part
    NavRef lastRef;
    NavRef nextRef;
};
static_assert(sizeof(NavRaycastHit) == 32, "a ray-cast hit is 32 bytes");

// Corner flags of a straight path.
enum : uint8_t
{
    kNavStraightPathStart = 1,
    kNavStraightPathEnd = 2,
    kNavStraightPathOffMeshLink = 4,
};

// Questions about one tile store: polygon paths (an A* over the polygon graph
// run in slices), nearest polygons and points on them, and the walks along
// the surface. It holds search state, so one thread uses it at a time; many
// queries may read one store while nothing changes it. Every reference given
// to it is resolved and its salt checked before use, so a polygon removed
// between two calls gives a failure, never a read of freed memory.
class NavMeshQuery
{
public:
    static constexpr int kSmallPoolNodes = 64;
    static constexpr int kSmallPoolBuckets = 32;

    static NavMeshQuery* Create(const NavTileStore* store, int maxNodes);
    static void Destroy(NavMeshQuery* query);

    // maxNodes 0 makes a query for the surface walks only; otherwise 4 to 65535.
    NavMeshStatus Init(const NavTileStore* store, int maxNodes);
    const NavTileStore* GetStore() const { return m_Store; }

    NavMeshStatus BeginPathSearch(NavRef startRef, NavRef endRef, const float* startPos, const float* endPos,
                                  const NavQueryFilter* filter);
    NavMeshStatus StepPathSearch(int maxIterations, int* doneIterations);
    NavMeshStatus EndPathSearch(int* pathCount);
    NavMeshStatus EndPathSearchPartial(const NavRef* existing, int existingCount, int* pathCount);
    NavMeshStatus CopyPathResult(NavRef* path, int* pathCount, int maxPath);

    NavMeshStatus PortalPoints(NavRef from, NavRef to, float* left, float* right) const;
    float AreaCostOf(const NavQueryFilter& filter, NavRef ref) const;
    NavMeshStatus ClosestPointOnPoly(NavRef ref, const float* position, float* closest) const;
    NavMeshStatus ClosestPointOnPolyBoundary(NavRef ref, const float* position, float* closest) const;
    NavMeshStatus PolyHeight(NavRef ref, const float* position, float* height) const;
    NavMeshStatus FindNearestPoly(const float* centre, const float* halfExtents, const NavQueryFilter& filter,
                                  NavRef* nearestRef, float* nearestPoint) const;
    // The point of a resolved polygon's outline nearest the position, on its detail surface.
    void ClosestPointOnPolyInTile(NavRef ref, const float* position, float* closest) const;

    // The surface walks, over the small pool.
    NavMeshStatus BuildStraightPath(const float* startPos, const float* endPos, const NavRef* path, int pathSize,
                                    float* points, uint8_t* flags, NavRef* refs, int* count, int maxPoints) const;
    NavMeshStatus WalkAlongSurface(NavRef startRef, const float* startPos, const float* endPos,
                                   const NavQueryFilter& filter, float* resultPos, NavRef* visited, int* visitedCount,
                                   int maxVisited);
    NavMeshStatus CastRay(NavRef startRef, const float* startPos, const float* endPos, const NavQueryFilter& filter,
                          NavRaycastHit* hit, NavRef* path, int* pathCount, int maxPath) const;
    NavMeshStatus CollectLocalNeighbourhood(NavRef startRef, const float* centre, float radius,
                                            const NavQueryFilter& filter, NavRef* refs, NavRef* parents, int* count,
                                            int maxResult);
    NavMeshStatus PolyWallSegments(NavRef ref, const NavQueryFilter& filter, float* segments, NavRef* segmentRefs,
                                   int* count, int maxSegments) const;

    // The search's pool, for callers that look at what a search reached.
    const NavSearchNodePool& GetNodePool() const { return m_NodePool; }

private:
    struct SearchState
    {
        NavMeshStatus status;
        NavSearchNode* lastBestNode;
        NavSearchNode* pathHead;
        float lastBestHeuristic;
        NavRef startRef;
        NavRef endRef;
        float startPos[3];
        float endPos[3];
        const NavQueryFilter* filter;
        float endAreaCost;
    };

    NavMeshQuery() = default;
    void Release();
    void ClearSearch();
    // The node being expanded, resolved once for all its links.
    struct Expansion
    {
        NavRef ref;
        NavSearchNode* node;
        NavRef parentRef;
        const NavTile* tile;  // null for an off-mesh link
        const NavPoly* poly;
        float areaCost;
    };
    void ExpandNeighbour(const NavPolyLink& link, const Expansion& best);
    int ReverseChain(NavSearchNode* from);
    NavMeshStatus StraightPathPoint(const float* point, uint8_t flag, NavRef ref, float* points, uint8_t* flags,
                                    NavRef* refs, int* count, int maxPoints) const;

    const NavTileStore* m_Store = nullptr;
    SearchState m_Search{};
    NavSearchNodePool m_SmallPool;
    NavSearchNodePool m_NodePool;
    NavSearchNodeHeap m_Heap;
};
