/*
 * Keeps navigation tiles in a growable slot array, finds them by coordinate through hashed slot
 * chains, and joins their polygons into a graph of pooled links. AddTile validates a blob, points
 * a slot into it, links the edges inside the tile and then those across its borders in both
 * directions; RemoveTile undoes the links before it lets go of the blob. References carry a slot
 * number and its salt, so they go stale once the salt moves on. Box queries pick tiles by
 * coordinate and hand polygons to a callback in batches. Init has to succeed before AddTile will
 * accept anything.
 */
#include "Runtime/Navigation/NavTileStore.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavPoolGrowth.h"

namespace
{
// Sides count eighths of a turn in tile steps: 0 is +x, 2 is +y, 4 is -x, 6 is -y, and the odd
// ones are the diagonals.
const int kSideOffsetX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kSideOffsetY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Detail points kept along one border edge while it is matched.
const int kMaxEdgePoints = 16;
// Points gathered for one edge, both ends included, before EdgeDetailPolyline thins them out.
// Detail vertices met once this many are held are passed over.
const int kMaxEdgeCandidates = 64;
// Polygons of a neighbouring tile one border edge links to.
const int kMaxBorderLinks = 4;
// Doubling from 4 lands exactly on this cap, 2 to the 30th, which leaves link indices well inside
// a signed int.
const int kMaxLinkCapacity = 1 << 30;

inline int OppositeSide(int side)
{
    // Half a turn: 0 and 4 trade places, and 6 + 4 = 10 wraps to 2.
    return (side + 4) & 7;
}

// A side with more border edges than this is searched through a span index.
const int kIndexedBorderEdges = 32;

// A tile coordinate from a world coordinate. NaN lands on the upper clamp,
// never in an undefined conversion.
inline int TileCoordinate(float value, float tileSize)
{
    // The limit is 2 to the 24th, up to which a float holds every whole number. Rounding is by
    // floor, not truncation, so -0.5 belongs to tile -1 and not to tile 0.
    const float limit = 16777216.0f;
    const float q = std::fmax(-limit, std::fmin(limit, value / tileSize));
    return int(std::floor(q));
}

// A quantised BV coordinate, kept inside the 16 bits the nodes store.
inline int Quantise(float value)
{
    // Written as a negation so that NaN takes this branch too.
    if (!(value > 0.0f))
        return 0;
    return value >= 65535.0f ? 65535 : int(value);
}

// Maps a fraction of an edge to 0..255 by truncation, so 0.5 gives 127. Negative values and NaN
// give 0, values above 1 give 255.
inline uint8_t PortalByte(float t)
{
    if (!(t >= 0.0f))
        return 0;
    if (t > 1.0f)
        return 255;
    return uint8_t(t * 255.0f);
}

inline bool IsFinite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// One (u, y) pair of a border polyline along its slab.
struct SlabPoint
{
    float u;
    float y;
};

// For sides 0 and 4 u runs along z, for 2 and 6 along x, ascending; odd
// sides collapse to (0, 0), so they never link.
void SlabPolyline(const float* points, int count, int side, SlabPoint* out)
{
    int uAxis = -1;
    if (side == 0 || side == 4)
        uAxis = 2;
    else if (side == 2 || side == 6)
        uAxis = 0;
    if (uAxis < 0)
    {
        for (int i = 0; i < count; ++i)
            out[i] = SlabPoint{0.0f, 0.0f};
        return;
    }
    // Only the two end points decide the direction. A line whose u runs from 7 down to 3 is read
    // back to front and comes out as 3 up to 7. FindBorderPolys depends on this order when it
    // takes the first and last u as the span.
    const bool ascending = points[uAxis] < points[(count - 1) * 3 + uAxis];
    for (int i = 0; i < count; ++i)
    {
        const float* p = &points[(ascending ? i : count - 1 - i) * 3];
        out[i] = SlabPoint{p[uAxis], p[1]};
    }
}

// The coordinate that stays fixed along a border: x for sides 0 and 4, z for sides 2 and 6. Two
// edges can meet only when theirs agree within the tolerance in FindBorderPolys.
float SlabCoordinate(const float* point, int side)
{
    if (side == 0 || side == 4)
        return point[0];
    if (side == 2 || side == 6)
        return point[2];
    return 0.0f;
}

// Plain comparisons: the library's fmin and fmax are calls on this hot path.
inline float MinOf(float a, float b)
{
    return a < b ? a : b;
}

inline float MaxOf(float a, float b)
{
    return a > b ? a : b;
}

// Height at u of the line through two slab points. It divides by their distance in u, so they must
// differ there. FindBorderPolys calls it only after lo <= hi has held, which takes segments about
// 0.02 long in u or longer.
inline float SlabHeightAt(const SlabPoint& p0, const SlabPoint& p1, float u)
{
    const float d = (p1.y - p0.y) / (p1.u - p0.u);
    const float k = p0.y - d * p0.u;
    return k + d * u;
}

inline const float* PolyVertex(const NavTile& tile, const NavPoly& poly, int k)
{
    return &tile.verts[poly.verts[k] * 3];
}

inline const float* DetailTriVertex(const NavTile& tile, const NavPoly& poly, const NavPolyDetail& detail, int index)
{
    // Triangle indices below the polygon's vertex count name its own corners, and higher ones run
    // on into its slice of the detail vertices. For a polygon of 5 corners, index 6 is the detail
    // vertex at vertBase + 1.
    return index < poly.vertCount ? PolyVertex(tile, poly, index)
                                  : &tile.detailVerts[(detail.vertBase + uint32_t(index - poly.vertCount)) * 3];
}
// The border edges of one side of a tile by their span along the border: a
// tree over the edges in the tile's order, each node holding the smallest
// low end and the largest high end of the spans under it. The edges whose
// span meets a query are handed over one at a time in the tile's order, so
// a search that stops after its first few links costs as many steps as it
// takes, however many edges of a side (tens of thousands) share the stretch.
}  // namespace

// Build comes first, and only when it returned true may Start be called, followed by Next until it
// gives -1. The tree is numbered like a heap: the root is node 1, the children of n are 2n and 2n
// + 1, and the leaves begin at m_Leaves. The positions handed out index the tile's borderEdges.
class NavBorderSpanIndex
{
public:
    NavBorderSpanIndex() = default;
    // Copying is barred because the destructor frees both arrays, and a copy would free the same
    // blocks again.
    NavBorderSpanIndex(const NavBorderSpanIndex&) = delete;
    NavBorderSpanIndex& operator=(const NavBorderSpanIndex&) = delete;
    ~NavBorderSpanIndex()
    {
        NavMeshTileFree(m_Low);
        NavMeshTileFree(m_High);
    }

    // False when the memory cannot be had: the side is then scanned whole.
    bool Build(const NavTile& tile, int side)
    {
        const int begin = tile.borderEdgeStart[side / 2], end = tile.borderEdgeStart[side / 2 + 1];
        m_Begin = begin;
        m_Count = end - begin;
        // Rounding up to a power of two puts edge i at node m_Leaves + i. 40 edges give 64 leaves
        // and 128 entries per array, of which entry 0 is unused.
        m_Leaves = 1;
        while (m_Leaves < m_Count)
            m_Leaves *= 2;
        m_Low = static_cast<float*>(NavMeshTileAlloc(sizeof(float) * size_t(2 * m_Leaves)));
        m_High = static_cast<float*>(NavMeshTileAlloc(sizeof(float) * size_t(2 * m_Leaves)));
        // If just one block was obtained, it stays in its member until the destructor frees it.
        if (m_Low == nullptr || m_High == nullptr)
            return false;
        const int uAxis = (side == 0 || side == 4) ? 2 : 0;
        for (int i = 0; i < m_Leaves; ++i)
        {
            // The padding leaves keep this inverted span. It meets no finite query and leaves the
            // minimum and maximum of its parents as they are.
            float low = FLT_MAX, high = -FLT_MAX;
            if (i < m_Count)
            {
                const int k = begin + i;
                // An entry packs the polygon above the low three bits and the edge into them: 43
                // is polygon 5, edge 3.
                const NavPoly& poly = tile.polys[tile.borderEdges[k] >> 3];
                const int edge = tile.borderEdges[k] & 7;
                const float* v0 = PolyVertex(tile, poly, edge);
                const float* v1 = PolyVertex(tile, poly, (edge + 1) % poly.vertCount);
                low = MinOf(v0[uAxis], v1[uAxis]);
                high = MaxOf(v0[uAxis], v1[uAxis]);
            }
            m_Low[m_Leaves + i] = low;
            m_High[m_Leaves + i] = high;
        }
        // A parent reads both its children, so the pass runs from the last inner node down to the
        // root.
        for (int i = m_Leaves - 1; i >= 1; --i)
        {
            m_Low[i] = MinOf(m_Low[2 * i], m_Low[2 * i + 1]);
            m_High[i] = MaxOf(m_High[2 * i], m_High[2 * i + 1]);
        }
        return true;
    }

    // Starts handing over the border-edge positions whose span, widened by
    // the margin, meets [low, high] (a superset of those the exact test
    // accepts), in their order in the tile.
    void Start(float low, float high, float margin)
    {
        m_ReachLow = low - margin;
        m_ReachHigh = high + margin;
        // Discards whatever an earlier search left pending, so one index can serve edge after edge
        // even when a search stopped early.
        m_Depth = 0;
        m_Stack[m_Depth++] = 1;
    }

    // The next such position, or -1 when there is none.
    int Next()
    {
        while (m_Depth > 0)
        {
            const int node = m_Stack[--m_Depth];
            // A subtree is dropped whole when its combined span misses the query. The negated
            // comparisons drop a node on NaN as well.
            if (!(m_High[node] >= m_ReachLow) || !(m_Low[node] <= m_ReachHigh))
                continue;
            if (node >= m_Leaves)
                return m_Begin + (node - m_Leaves);
            // The right child waits under the left: lower positions first.
            m_Stack[m_Depth++] = 2 * node + 1;
            m_Stack[m_Depth++] = 2 * node;
        }
        return -1;
    }

private:
    float* m_Low = nullptr;
    float* m_High = nullptr;
    // Offset of the side's first entry in borderEdges. Next adds it to the leaf number.
    int m_Begin = 0;
    int m_Count = 0;
    int m_Leaves = 1;
    float m_ReachLow = 0, m_ReachHigh = 0;
    // Depth-first: one pending sibling per level at most.
    int m_Stack[80];
    int m_Depth = 0;
};

// One index per even side of the target, made when first needed.
struct NavBorderSpanIndexes
{
    NavBorderSpanIndex side[4];
    // Set before the build is attempted, so a failed allocation is not repeated for each further
    // edge. built then says whether the index may be used.
    bool tried[4] = {false, false, false, false};
    bool built[4] = {false, false, false, false};
};

// Starts with empty pools and an inverted tile range. The first tile added therefore sets all four
// limits, and a query on an empty store ends before it looks at any cell.
NavTileStore::NavTileStore()
    : m_TileHashSize(0),
      m_TileHashMask(0),
      m_TileBuckets(nullptr),
      m_TileFreeList(-1),
      m_TileCapacity(0),
      m_Tiles(nullptr),
      m_TileCount(0),
      m_LinkFreeList(-1),
      m_LinkCapacity(0),
      m_Links(nullptr),
      m_LinkPrev(nullptr),
      m_LinkPrevCapacity(0),
      m_OffMeshFreeList(-1),
      m_OffMeshCapacity(0),
      m_OffMeshLinks(nullptr),
      m_OffMeshListHead(-1),
      m_OffMeshBuckets(nullptr),
      m_ChangeStamp(1),
      m_MinTileX(INT_MAX),
      m_MinTileY(INT_MAX),
      m_MaxTileX(INT_MIN),
      m_MaxTileY(INT_MIN),
      m_Params()
{
}

NavTileStore* NavTileStore::Create()
{
    // The store itself lives in memory from the tile allocator, hence the placement new here and
    // the explicit destructor call in Destroy.
    void* block = NavMeshTileAlloc(sizeof(NavTileStore));
    return block != nullptr ? new (block) NavTileStore() : nullptr;
}

void NavTileStore::Destroy(NavTileStore* store)
{
    if (store == nullptr)
        return;
    // The arrays have to be released while the object still holds their pointers, and the block
    // under the object goes last.
    store->Release();
    store->~NavTileStore();
    NavMeshTileFree(store);
}

void NavTileStore::Release()
{
    for (int i = 0; i < m_TileCapacity; ++i)
    {
        NavTile& tile = m_Tiles[i];
        // A null header marks a free slot. A used one owns its linkHeads block, but the blob only
        // if it was added with kNavTileFreeData. This loop has to finish before m_Tiles is freed,
        // as it reads both pointers from there.
        if (tile.header == nullptr)
            continue;
        if (tile.flags & kNavTileFreeData)
            NavMeshTileFree(tile.data);
        NavMeshTileFree(tile.linkHeads);
    }
    NavMeshTileFree(m_Tiles);
    NavMeshTileFree(m_Links);
    NavMeshTileFree(m_LinkPrev);
    NavMeshTileFree(m_OffMeshLinks);
    NavMeshTileFree(m_OffMeshBuckets);
    NavMeshTileFree(m_TileBuckets);
    m_Tiles = nullptr;
    m_Links = nullptr;
    m_LinkPrev = nullptr;
    m_LinkPrevCapacity = 0;
    m_OffMeshBuckets = nullptr;
    m_OffMeshLinks = nullptr;
    m_TileBuckets = nullptr;
}

// Besides storing the parameters, this provides the buckets without which AddTile refuses to work.
// Later cellSize sets the height tolerance between border edges, and tileSize turns positions into
// tile coordinates.
NavMeshStatus NavTileStore::Init(const NavMeshParams& params)
{
    m_Params = params;
    if (m_TileBuckets == nullptr)
        m_TileBuckets = static_cast<int*>(NavMeshTileAlloc(sizeof(int) * kNavTileHashSize));
    if (m_TileBuckets == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    m_TileHashSize = kNavTileHashSize;
    m_TileHashMask = kNavTileHashSize - 1;
    // -1 ends a chain, so each bucket starts out empty.
    for (int i = 0; i < kNavTileHashSize; ++i)
        m_TileBuckets[i] = -1;
    return kNavMeshSuccess;
}

// Beyond the magic, version, duplicate and size checks a tile from a data
// file must keep every index inside its sections: the store and the queries
// follow them without further checks.
uint32_t NavTileStore::ValidateTile(const unsigned char* data, int dataSize, uint32_t surfaceId,
                                    int* borderEdgeCounts) const
{
    // The records are read in place, so the blob must start on a 4-byte boundary. The header and
    // every section are multiples of 4 bytes long, which carries that alignment through to the
    // last one.
    if (data == nullptr || dataSize < int(sizeof(NavTileHeader)) || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kNavMeshFailure;
    const NavTileHeader& header = *reinterpret_cast<const NavTileHeader*>(data);
    if (header.magic != kNavTileMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (header.version != kNavTileVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    // A surface holds at most one tile per coordinate, while tiles of other surfaces may be
    // stacked at the same place.
    if (FindTile(surfaceId, header.x, header.y) != nullptr)
        return kNavMeshFailure;
    NavTileLayout layout;
    // The sizes must match exactly, so a blob with trailing bytes is turned down just like a short
    // one.
    if (!ComputeNavTileLayout(header, layout) || layout.end != dataSize)
        return kNavMeshFailure;

    // One detail record per polygon lets details be indexed by polygon number without a lookup.
    // The BV factor is used only with a tree, so it is checked only when there is one.
    if (header.polyCount > kNavMaxTilePolys || header.detailMeshCount != header.polyCount || !IsFinite3(header.bmin) ||
        !IsFinite3(header.bmax) || (header.bvNodeCount > 0 && !std::isfinite(header.bvQuantFactor)))
        return kNavMeshFailure;
    const NavPoly* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const NavPolyDetail* details = reinterpret_cast<const NavPolyDetail*>(data + layout.details);
    const NavDetailTri* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    const NavBVNode* nodes = reinterpret_cast<const NavBVNode*>(data + layout.bvNodes);
    // One count per even side. AddTile sizes and divides its border-edge list by these.
    for (int s = 0; s < 4; ++s)
        borderEdgeCounts[s] = 0;
    for (int i = 0; i < header.polyCount; ++i)
    {
        const NavPoly& poly = polys[i];
        if (poly.vertCount < 3 || poly.vertCount > kNavMaxPolyVerts)
            return kNavMeshFailure;
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= header.vertCount)
                return kNavMeshFailure;
            // Neighbour codes count from 1, so in a tile of 8 polygons the code 8 names the last
            // one and is accepted, while 9 is refused.
            const uint16_t nei = poly.neis[j];
            if (nei & kNavBorderEdge)
            {
                // Only the four straight sides are accepted, so halving the low byte yields a slot
                // from 0 to 3.
                if (nei != (kNavBorderEdge | 0) && nei != (kNavBorderEdge | 2) && nei != (kNavBorderEdge | 4) &&
                    nei != (kNavBorderEdge | 6))
                    return kNavMeshFailure;
                ++borderEdgeCounts[(nei & 0xFF) / 2];
            }
            else if (nei > header.polyCount)
                return kNavMeshFailure;
        }
        const NavPolyDetail& detail = details[i];
        // Widened to 64 bits because a 32-bit base near its maximum plus a count would wrap round
        // to a small number and pass.
        if (int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header.detailTriCount)
            return kNavMeshFailure;
        // Corners and extra vertices share one index range, the numbering that DetailTriVertex
        // follows.
        const int localVerts = poly.vertCount + detail.vertCount;
        for (int t = 0; t < detail.triCount; ++t)
        {
            const NavDetailTri& tri = tris[detail.triBase + uint32_t(t)];
            if (tri.index[0] >= localVerts || tri.index[1] >= localVerts || tri.index[2] >= localVerts)
                return kNavMeshFailure;
        }
    }
    for (int i = 0; i < header.bvNodeCount; ++i)
    {
        const int32_t index = nodes[i].i;
        // A negative index is a jump that may land on the end of the nodes but not beyond it.
        // Among 10 nodes, node 4 may hold -6 (4 + 6 = 10) but not -7.
        if (index >= 0 ? index >= header.polyCount : (index == INT32_MIN || int64_t(i) - index > header.bvNodeCount))
            return kNavMeshFailure;
    }
    return kNavMeshSuccess;
}

// Growing the pool may move m_Tiles, so pointers to tiles taken before this call must not be used
// after it. The initialiser runs on newly grown records only, and a reused slot keeps the salt
// that RemoveTile gave it.
int NavTileStore::AllocTileSlot()
{
    const int slot = TakeNavPoolRecord(m_Tiles, m_TileCapacity, m_TileFreeList, kNavMaxTileSlots,
                                       [](NavTile& tile)
                                       {
                                           memset(&tile, 0, sizeof(tile));
                                           tile.salt = 1;
                                       });
    if (slot >= 0)
        m_Tiles[slot].next = -1;
    return slot;
}

// Takes a link record and sees to it that the parallel m_LinkPrev array covers it. The two arrays
// grow in separate allocations. If the second one fails, the record goes back and
// m_LinkPrevCapacity stays behind, which makes the next call try again. Growth may move m_Links,
// so pointers into it do not outlive this call.
int NavTileStore::AllocLink()
{
    const int index = TakeNavPoolRecord(m_Links, m_LinkCapacity, m_LinkFreeList, kMaxLinkCapacity,
                                        [](NavPolyLink& link) { memset(&link, 0, sizeof(link)); });
    if (index < 0 || m_LinkPrevCapacity >= m_LinkCapacity)
        return index;
    const size_t bytes = sizeof(int) * size_t(m_LinkCapacity);
    void* block = m_LinkPrev == nullptr ? NavMeshTileAlloc(bytes) : NavMeshTileRealloc(m_LinkPrev, bytes);
    if (block == nullptr)
    {
        FreeLink(index);
        return -1;
    }
    m_LinkPrev = static_cast<int*>(block);
    m_LinkPrevCapacity = m_LinkCapacity;
    return index;
}

// The link must already be out of its list, because next is reused here to chain the free records.
void NavTileStore::FreeLink(int index)
{
    m_Links[index].next = m_LinkFreeList;
    m_LinkFreeList = index;
}

// A link that cannot be allocated is left out; the edge then has no link.
int NavTileStore::PushLink(int* head, NavRef target, int edge, int side, int bmin, int bmax)
{
    // This comes before any reference into m_Links is formed, since taking a record may move the
    // array.
    const int index = AllocLink();
    if (index < 0)
        return -1;
    NavPolyLink& link = m_Links[index];
    link.ref = target;
    link.edge = uint8_t(edge);
    link.side = uint8_t(side);
    link.bmin = uint8_t(bmin);
    link.bmax = uint8_t(bmax);
    // The new link goes to the front, so it has no predecessor and the old head is pointed back at
    // it. Those back indices let UnlinkLinkAt work without walking the list.
    link.next = *head;
    m_LinkPrev[index] = -1;
    if (*head != -1)
        m_LinkPrev[*head] = index;
    *head = index;
    return index;
}

// Takes a link out of its list in constant time but does not free it. The record's own fields stay
// readable until FreeLink, and RemoveLink makes use of that.
void NavTileStore::UnlinkLinkAt(int* head, int index)
{
    const int next = m_Links[index].next, prev = m_LinkPrev[index];
    if (prev == -1)
        *head = next;
    else
        m_Links[prev].next = next;
    if (next != -1)
        m_LinkPrev[next] = prev;
}

// Every failure is returned before the tile enters its bucket, so a failed call adds no tile. On
// success the store goes on reading the blob in place, so the bytes must stay put and unchanged
// until RemoveTile. A link that finds no memory does not fail the call.
NavMeshStatus NavTileStore::AddTile(unsigned char* data, int dataSize, uint32_t flags, uint32_t surfaceId,
                                    NavRef* tileRef)
{
    if (m_TileBuckets == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    int borderEdgeCounts[4];
    const uint32_t valid = ValidateTile(data, dataSize, surfaceId, borderEdgeCounts);
    if (NavMeshStatusFailed(valid))
        return valid;
    const NavTileHeader* header = reinterpret_cast<const NavTileHeader*>(data);

    const int slot = AllocTileSlot();
    if (slot < 0)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    const int borderEdgeCount = borderEdgeCounts[0] + borderEdgeCounts[1] + borderEdgeCounts[2] + borderEdgeCounts[3];
    // One block holds a link head per polygon and then the border-edge list. The extra int keeps
    // the size above zero for a tile without polygons.
    const size_t linkBytes = sizeof(int) * (size_t(header->polyCount) + size_t(borderEdgeCount) + 1);
    int* linkHeads = static_cast<int*>(NavMeshTileAlloc(linkBytes));
    if (linkHeads == nullptr)
    {
        // Only the slot has been taken so far, so putting it back at the head of the free list
        // undoes the step.
        m_Tiles[slot].next = m_TileFreeList;
        m_TileFreeList = slot;
        return kNavMeshFailure | kNavMeshOutOfMemory;
    }

    // Taken only now, because AllocTileSlot may have moved the array.
    NavTile& tile = m_Tiles[slot];
    const uint32_t bucket = NavTileBucket(header->x, header->y);
    // From here on TilesAt can report the new tile itself, which is why the loop over stacked
    // tiles skips it. The header is filled in below before anything walks this chain.
    tile.next = m_TileBuckets[bucket];
    m_TileBuckets[bucket] = slot;

    NavTileLayout layout;
    ComputeNavTileLayout(*header, layout);
    tile.surfaceId = surfaceId;
    tile.header = header;
    tile.verts = reinterpret_cast<const float*>(data + layout.verts);
    tile.polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    tile.details = reinterpret_cast<const NavPolyDetail*>(data + layout.details);
    tile.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    tile.bvNodes = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvNodes) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.linkHeads = linkHeads;
    tile.firstOffMeshEnd = -1;

    // The border edges by side, in polygon order.
    int* borderEdges = linkHeads + header->polyCount;
    int written[4];
    // A running sum turns the counts into starts: counts 3, 0, 2, 1 give 0, 3, 3, 5, with the
    // total 6 stored as the fifth entry. written begins as a copy and moves on as each side fills
    // up.
    for (int side = 0, start = 0; side < 4; start += borderEdgeCounts[side++])
    {
        tile.borderEdgeStart[side] = start;
        written[side] = start;
    }
    if (borderEdgeCount > 0)
    {
        for (int i = 0; i < header->polyCount; ++i)
        {
            const NavPoly& poly = tile.polys[i];
            for (int j = 0; j < poly.vertCount; ++j)
                if (poly.neis[j] & kNavBorderEdge)
                    borderEdges[written[(poly.neis[j] & 0xFF) / 2]++] = (i << 3) | j;
        }
    }
    tile.borderEdgeStart[4] = borderEdgeCount;
    tile.borderEdges = borderEdges;

    // This also sets each list head to -1, so it has to run before the first border link is
    // pushed.
    LinkInternalEdges(tile);

    const NavTile* stacked[kNavMaxTilesAtCoordinate];
    const int stackedCount = TilesAt(header->x, header->y, stacked, kNavMaxTilesAtCoordinate);
    for (int i = 0; i < stackedCount; ++i)
    {
        if (stacked[i] == &tile)
            continue;
        // Lookups return const pointers. The slot number worked out from one leads back to the
        // writable record.
        NavTile& other = m_Tiles[stacked[i] - m_Tiles];
        // The two directions are separate one-way links, each made from the edges of its own tile.
        // Side -1 offers every border edge, as tiles at the same coordinate do not face each other
        // across one particular side.
        LinkTileBorder(tile, other, -1);
        LinkTileBorder(other, tile, -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        const NavTile* neighbours[kNavMaxTilesAtCoordinate];
        const int count = NeighbourTilesAt(header->x, header->y, side, neighbours, kNavMaxTilesAtCoordinate);
        for (int i = 0; i < count; ++i)
        {
            NavTile& neighbour = m_Tiles[neighbours[i] - m_Tiles];
            // A neighbour beyond side 0 of this tile meets it with its own side 4, so the return
            // call names the opposite side.
            LinkTileBorder(tile, neighbour, side);
            LinkTileBorder(neighbour, tile, OppositeSide(side));
        }
    }

    // The range must hold the new tile before waiting off-mesh ends look for
    // polygons in it.
    m_MinTileX = header->x < m_MinTileX ? header->x : m_MinTileX;
    m_MinTileY = header->y < m_MinTileY ? header->y : m_MinTileY;
    m_MaxTileX = header->x > m_MaxTileX ? header->x : m_MaxTileX;
    m_MaxTileY = header->y > m_MaxTileY ? header->y : m_MaxTileY;
    AttachPendingOffMeshLinks(tile);

    if (tileRef != nullptr)
        *tileRef = TileBaseRef(&tile);
    ++m_TileCount;
    return kNavMeshSuccess;
}

void NavTileStore::LinkInternalEdges(NavTile& tile)
{
    const NavRef base = TileBaseRef(&tile);
    for (int i = 0; i < tile.header->polyCount; ++i)
    {
        tile.linkHeads[i] = -1;
        const NavPoly& poly = tile.polys[i];
        // PushLink inserts at the front, so going through the edges backwards leaves the list in
        // ascending edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            // Read as a signed 16-bit value a border code is negative, so this one test skips
            // border edges as well as 0, the solid edge.
            if (int16_t(poly.neis[j]) < 1)
                continue;
            // Codes count from 1, so the code 5 links to polygon 4.
            PushLink(&tile.linkHeads[i], base | NavRef(poly.neis[j] - 1), j, kNavLinkInternalSide, 0, 0);
        }
    }
}

void NavTileStore::LinkTileBorder(NavTile& tile, const NavTile& target, int side)
{
    // Tiles of different surfaces are not joined, even where they share a coordinate or a border.
    if (tile.surfaceId != target.surfaceId)
        return;
    // Each side of the target is indexed once, when first searched.
    NavBorderSpanIndexes indexes;
    if (side < 0)
    {
        // The last of the five starts is the total, so this covers all four sides.
        for (int k = 0; k < tile.borderEdgeStart[4]; ++k)
            LinkBorderEdge(tile, tile.borderEdges[k] >> 3, tile.borderEdges[k] & 7, target, indexes);
        return;
    }
    if (side & 1)
        return;  // a tile holds border edges of even sides only
    for (int k = tile.borderEdgeStart[side / 2]; k < tile.borderEdgeStart[side / 2 + 1]; ++k)
        LinkBorderEdge(tile, tile.borderEdges[k] >> 3, tile.borderEdges[k] & 7, target, indexes);
}

// Links one border edge to the polygons of target that touch it. It gathers the edge's outline,
// has FindBorderPolys match it against the facing side, and pushes one link per match with the
// shared stretch stored as two bytes.
void NavTileStore::LinkBorderEdge(NavTile& tile, int polyIndex, int edge, const NavTile& target,
                                  NavBorderSpanIndexes& indexes)
{
    const NavPoly& poly = tile.polys[polyIndex];
    const int side = poly.neis[edge] & 0xFF;
    float points[kMaxEdgePoints * 3];
    const int pointCount = EdgeDetailPolyline(tile, polyIndex, edge, points, kMaxEdgePoints);
    NavRef refs[kMaxBorderLinks];
    float ranges[kMaxBorderLinks * 2];
    const int targetSide = OppositeSide(side);
    NavBorderSpanIndex* index = nullptr;
    if ((targetSide & 1) == 0 &&
        target.borderEdgeStart[targetSide / 2 + 1] - target.borderEdgeStart[targetSide / 2] > kIndexedBorderEdges)
    {
        const int slot = targetSide / 2;
        if (!indexes.tried[slot])
        {
            indexes.tried[slot] = true;
            indexes.built[slot] = indexes.side[slot].Build(target, targetSide);
        }
        // A null index makes FindBorderPolys scan the side from start to end. That finds the same
        // links in the same order, just more slowly on a long side.
        index = indexes.built[slot] ? &indexes.side[slot] : nullptr;
    }
    const int found = FindBorderPolys(points, pointCount, target, targetSide, refs, ranges, kMaxBorderLinks, index);
    const float* va = PolyVertex(tile, poly, edge);
    const float* vb = PolyVertex(tile, poly, (edge + 1) % poly.vertCount);
    for (int k = 0; k < found; ++k)
    {
        int bmin = 0, bmax = 0;
        const int axis = (side == 0 || side == 4) ? 2 : ((side == 2 || side == 6) ? 0 : -1);
        if (axis >= 0)
        {
            // Turns the shared stretch into fractions of the way from va to vb. An edge running
            // against the axis yields them in reverse, hence the swap. With va at 10, vb at 0 and
            // a stretch of 2 to 5 they are 0.8 and 0.5, stored as 127 and 204. The divisor is not
            // zero, since a match needs an overlap along this axis.
            float tmin = (ranges[k * 2] - va[axis]) / (vb[axis] - va[axis]);
            float tmax = (ranges[k * 2 + 1] - va[axis]) / (vb[axis] - va[axis]);
            if (tmin > tmax)
            {
                const float swap = tmin;
                tmin = tmax;
                tmax = swap;
            }
            bmin = PortalByte(tmin);
            bmax = PortalByte(tmax);
        }
        PushLink(&tile.linkHeads[polyIndex], refs[k], edge, side, bmin, bmax);
    }
}

// Gives the edge as a polyline from its first corner to its second, with the detail vertices that
// lie on it put in between in order. The ends are always part of the result, so points needs room
// for at least two.
int NavTileStore::EdgeDetailPolyline(const NavTile& tile, int polyIndex, int edge, float* points, int maxPoints) const
{
    const NavPoly& poly = tile.polys[polyIndex];
    const NavPolyDetail& detail = tile.details[polyIndex];
    const float* a = PolyVertex(tile, poly, edge);
    const float* b = PolyVertex(tile, poly, (edge + 1) % poly.vertCount);
    if (detail.vertCount == 0 && maxPoints >= 2)
    {
        memcpy(points, a, sizeof(float) * 3);
        memcpy(points + 3, b, sizeof(float) * 3);
        return 2;
    }
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // An edge without length gets 0 here, which makes each t below 0 and leaves out every detail
    // vertex.
    const float inv = length > 0.0f ? 1.0f / length : 0.0f;

    float ts[kMaxEdgeCandidates];
    const float* ps[kMaxEdgeCandidates];
    int count = 2;
    ts[0] = 0.0f;
    ps[0] = a;
    ts[1] = 1.0f;
    ps[1] = b;
    for (int k = 0; k < detail.vertCount; ++k)
    {
        const float* p = &tile.detailVerts[(detail.vertBase + uint32_t(k)) * 3];
        float segmentT;
        // The limit is a squared distance, so vertices within 0.01 of the edge count as lying on
        // it. FindBorderPolys relies on this figure when it widens an edge's span by 0.01, so the
        // two have to change together.
        if (PointSegmentDistanceSqr2D(p, a, b, segmentT) >= 1e-4f)
            continue;
        const float px = p[0] - a[0], pz = p[2] - a[2];
        // The distance from the first corner as a share of the edge length. Points practically on
        // a corner are dropped below, because the corners are in the list already.
        const float t = inv * std::sqrt(px * px + pz * pz);
        if (t < 1e-4f || t > 0.9999f || count >= kMaxEdgeCandidates)
            continue;
        // Insertion keeps the list sorted by t. Into 0, 0.3, 1 a new 0.6 goes at index 2, and the
        // 1 moves to index 3.
        int at = 0;
        while (at < count && ts[at] < t)
            ++at;
        for (int m = count; m > at; --m)
        {
            ts[m] = ts[m - 1];
            ps[m] = ps[m - 1];
        }
        ts[at] = t;
        ps[at] = p;
        ++count;
    }
    // Too many points: drop the inner ones that bend the line least.
    while (count > maxPoints)
    {
        int weakest = 1;
        float weakestDistance = FLT_MAX;
        // The loop leaves out the first and last point, so the corners survive. Each point is
        // measured against the segment between its present neighbours, and since a removal changes
        // those, every round measures afresh.
        for (int k = 1; k < count - 1; ++k)
        {
            float segmentT;
            const float d = PointSegmentDistanceSqr(ps[k], ps[k - 1], ps[k + 1], segmentT);
            if (d < weakestDistance)
            {
                weakestDistance = d;
                weakest = k;
            }
        }
        for (int m = weakest; m < count - 1; ++m)
        {
            ts[m] = ts[m + 1];
            ps[m] = ps[m + 1];
        }
        --count;
    }
    for (int k = 0; k < count; ++k)
        memcpy(&points[k * 3], ps[k], sizeof(float) * 3);
    return count;
}

// Writes up to maxPolys references to polygons of target that touch the given polyline, and for
// each the low and high u of the stretch they share. side is the side of target that faces the
// polyline, not the side the polyline itself is on.
int NavTileStore::FindBorderPolys(const float* points, int pointCount, const NavTile& target, int side, NavRef* refs,
                                  float* ranges, int maxPolys, NavBorderSpanIndex* index) const
{
    if (target.header == nullptr || pointCount < 2)
        return 0;
    // This comes to the square of the cell size, the height gap still counted as touching. A cell
    // size of 0.3 gives 0.09, and the gaps below are squared before they are compared.
    const float threshold = (2.0f * (m_Params.cellSize * 0.5f)) * (2.0f * (m_Params.cellSize * 0.5f));
    SlabPoint a[kMaxEdgePoints];
    SlabPolyline(points, pointCount, side, a);
    const float apos = SlabCoordinate(points, side);
    const NavRef base = TileBaseRef(&target);
    if (side & 1)
        return 0;  // odd sides collapse: no pair of segments can overlap
    const int uAxis = (side == 0 || side == 4) ? 2 : 0;
    float aLow = a[0].u, aHigh = a[0].u;
    for (int i = 1; i < pointCount; ++i)
    {
        aLow = MinOf(aLow, a[i].u);
        aHigh = MaxOf(aHigh, a[i].u);
    }
    int n = 0;
    int lastPoly = -1;
    // Only edges whose span meets this one can touch it: an index hands
    // those over in the side's order, which the scan below keeps. The first
    // maxPolys polygons that touch are the links: the search ends there.
    if (index != nullptr)
        index->Start(aLow, aHigh, 0.05f);
    const int last = target.borderEdgeStart[side / 2 + 1];
    // at steers the plain scan only. With an index, Next supplies the position and its -1 ends the
    // loop.
    for (int at = target.borderEdgeStart[side / 2]; n < maxPolys; ++at)
    {
        const int k = index != nullptr ? index->Next() : (at < last ? at : -1);
        if (k < 0)
            break;
        const int polyIndex = target.borderEdges[k] >> 3;
        const int edge = target.borderEdges[k] & 7;
        // The edges of one polygon are neighbours in the side's order, so comparing with the last
        // match is enough to keep a polygon from being listed twice.
        if (polyIndex == lastPoly)
            continue;  // the polygon already touched through an earlier edge
        const NavPoly& poly = target.polys[polyIndex];
        const float* v0 = PolyVertex(target, poly, edge);
        // The two edges must lie on the same border line to within 0.01, measured across the
        // border.
        if (std::fabs(apos - SlabCoordinate(v0, side)) > 0.01f)
            continue;
        // The edge's polyline stays within 0.01 of the edge: when even that
        // widened span cannot overlap this one by the margins below, no pair
        // of segments touches, and the polyline need not be built.
        const float* v1 = PolyVertex(target, poly, (edge + 1) % poly.vertCount);
        const float bLow = MinOf(v0[uAxis], v1[uAxis]) - 0.01f;
        const float bHigh = MaxOf(v0[uAxis], v1[uAxis]) + 0.01f;
        // With this edge spanning 0 to 4 and the other 5 to 8, the widened low end is 4.99, and
        // 5.00 > 3.99 skips it.
        if (MaxOf(aLow, bLow) + 0.01f > MinOf(aHigh, bHigh) - 0.01f)
            continue;
        float targetPoints[kMaxEdgePoints * 3];
        const int targetCount = EdgeDetailPolyline(target, polyIndex, edge, targetPoints, kMaxEdgePoints);
        SlabPoint b[kMaxEdgePoints];
        SlabPolyline(targetPoints, targetCount, side, b);
        bool touches = false;
        for (int i = 0; i + 1 < pointCount && !touches; ++i)
        {
            for (int j = 0; j + 1 < targetCount && !touches; ++j)
            {
                // Trimming 0.01 off both ends of the overlap keeps edges that meet only at a
                // corner from linking: spans 0 to 2 and 2 to 4 give lo 2.01 and hi 1.99.
                const float lo = MaxOf(a[i].u, b[j].u) + 0.01f;
                const float hi = MinOf(a[i + 1].u, b[j + 1].u) - 0.01f;
                if (lo > hi)
                    continue;
                const float dmin = SlabHeightAt(b[j], b[j + 1], lo) - SlabHeightAt(a[i], a[i + 1], lo);
                const float dmax = SlabHeightAt(b[j], b[j + 1], hi) - SlabHeightAt(a[i], a[i + 1], hi);
                // The height gap is taken at both ends of the overlap. Opposite signs mean that
                // the lines cross; otherwise one of the gaps must be within the tolerance. Gaps of
                // 0.5 and -0.2 touch by crossing, while 0.5 and 0.4 with a cell size of 0.3 do
                // not.
                touches = dmin * dmax < 0.0f || dmin * dmin <= threshold || dmax * dmax <= threshold;
            }
        }
        if (!touches)
            continue;
        // The stretch is taken from the whole polylines, not from the pair of segments that
        // touched. Spans 0 to 4 and 3 to 9 give 3 to 4.
        ranges[n * 2] = MaxOf(a[0].u, b[0].u);
        ranges[n * 2 + 1] = MinOf(a[pointCount - 1].u, b[targetCount - 1].u);
        refs[n] = base | NavRef(polyIndex);
        ++n;
        lastPoly = polyIndex;
    }
    return n;
}

// Takes out the tile named by tileRef, whatever polygon index the reference carries. When the
// reference is refused, nothing changes and data and dataSize are not written.
NavMeshStatus NavTileStore::RemoveTile(NavRef tileRef, unsigned char** data, int* dataSize)
{
    if (tileRef == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t slot = NavRefTileSlot(tileRef);
    // The slot is compared with the capacity before the array is read. The salt then rejects
    // references to an earlier tile in this slot, and the header rejects a slot that is free.
    if (slot >= uint32_t(m_TileCapacity) || m_Tiles[slot].salt != NavRefSalt(tileRef) ||
        m_Tiles[slot].header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavTile& tile = m_Tiles[slot];

    // Holding the address of the link instead of the tile lets the bucket head and an entry
    // further down the chain be replaced by the same assignment.
    int* link = &m_TileBuckets[NavTileBucket(tile.header->x, tile.header->y)];
    while (*link != -1 && *link != int(slot))
        link = &m_Tiles[*link].next;
    if (*link == int(slot))
        *link = tile.next;

    // The links have to go while the header, the polygons and the salt are still in place:
    // UnlinkTile builds this tile's references from them, and the first two lie in the blob that
    // may be freed below.
    UnlinkTile(tile);
    DetachOffMeshLinksAt(tile);

    // A blob the store owns is freed and reported as null with size 0. Any other blob stays
    // allocated and is handed back through data and dataSize.
    if (tile.flags & kNavTileFreeData)
    {
        NavMeshTileFree(tile.data);
        if (data != nullptr)
            *data = nullptr;
        if (dataSize != nullptr)
            *dataSize = 0;
    }
    else
    {
        if (data != nullptr)
            *data = tile.data;
        if (dataSize != nullptr)
            *dataSize = tile.dataSize;
    }

    NavMeshTileFree(tile.linkHeads);
    // The salt is carried across the wipe and moved on by one, so references to the old tile no
    // longer match the slot. It wraps within 16 bits and skips 0: 0xFFFF is followed by 1. The
    // wipe also nulls the header, which marks the slot as free.
    const uint32_t salt = tile.salt;
    memset(&tile, 0, sizeof(tile));
    tile.salt = (salt + 1) & 0xFFFF;
    if (tile.salt == 0)
        tile.salt = 1;
    tile.next = m_TileFreeList;
    m_TileFreeList = int(slot);
    --m_TileCount;
    return kNavMeshSuccess;
}

// Frees the links of each polygon of the tile together with the links that lead back to them from
// their targets. The tile must still resolve by reference, because RemoveLink may be sent to other
// polygons of this same tile.
void NavTileStore::UnlinkTile(NavTile& tile)
{
    const NavRef base = TileBaseRef(&tile);
    for (int i = 0; i < tile.header->polyCount; ++i)
    {
        // The list leaves the polygon first: a polygon named as its own
        // neighbour must not see its links removed twice.
        int index = tile.linkHeads[i];
        tile.linkHeads[i] = -1;
        while (index != -1)
        {
            // Read first, because FreeLink overwrites next with the free list.
            const int next = m_Links[index].next;
            // A link back from an off-mesh link names its end: both ends
            // may sit on this polygon.
            const NavRef target = m_Links[index].ref;
            RemoveLink(target, base | NavRef(i), NavRefKind(target) == kNavRefOffMeshLink ? m_Links[index].edge : -1);
            FreeLink(index);
            index = next;
        }
    }
}

// Frees the first link that leads from one reference to the other, and with end >= 0 only one that
// carries that end. It does nothing when from no longer resolves or has no such link, so links
// that exist in one direction only cause no trouble.
void NavTileStore::RemoveLink(NavRef from, NavRef to, int end)
{
    int* head = nullptr;
    NavOffMeshLink* offMesh = nullptr;
    if (NavRefKind(from) == kNavRefOffMeshLink)
    {
        offMesh = OffMeshLinkAt(from);
        if (offMesh == nullptr)
            return;
        head = &offMesh->firstLink;
    }
    else
    {
        const NavTile* tile;
        const NavPoly* poly;
        if (NavMeshStatusFailed(ResolveRef(from, &tile, &poly)))
            return;
        // ResolveRef gives const pointers. The tile and polygon numbers worked out from them reach
        // the writable list head.
        head = &m_Tiles[tile - m_Tiles].linkHeads[poly - tile->polys];
    }
    for (int index = *head; index != -1; index = m_Links[index].next)
    {
        if (m_Links[index].ref != to || (end >= 0 && m_Links[index].edge != end))
            continue;
        UnlinkLinkAt(head, index);
        // For an off-mesh link, edges 0 and 1 name its two ends. The id numbers the ends across
        // the whole pool, two per record, so end 1 of record 3 is 7. The link is out of its list
        // by now, but its edge can still be read because FreeLink comes last.
        if (offMesh != nullptr && m_Links[index].edge < 2)
        {
            // Its polygon is going (or the link leaves it): the link back
            // from there is freed by whoever removes it.
            const int id = int(offMesh - m_OffMeshLinks) * 2 + m_Links[index].edge;
            UnlinkOffMeshEndFromTile(id);
            offMesh->ends[m_Links[index].edge].attached = 0;
            offMesh->ends[m_Links[index].edge].backLink = -1;
        }
        FreeLink(index);
        return;
    }
}

// Where no tile is found, the null pointer turns into reference 0.
NavRef NavTileStore::TileRefAt(uint32_t surfaceId, int x, int y) const
{
    return TileBaseRef(FindTile(surfaceId, x, y));
}

const NavTile* NavTileStore::FindTile(uint32_t surfaceId, int x, int y) const
{
    if (m_TileBuckets == nullptr)
        return nullptr;
    // A chain may mix coordinates that share a bucket, so both coordinates and the surface are
    // compared. Tiles are chained only while they have a header, hence the unchecked read.
    for (int slot = m_TileBuckets[NavTileBucket(x, y)]; slot != -1; slot = m_Tiles[slot].next)
    {
        const NavTile& tile = m_Tiles[slot];
        if (tile.header->x == x && tile.header->y == y && tile.surfaceId == surfaceId)
            return &tile;
    }
    return nullptr;
}

// Collects tiles of any surface at one coordinate, most recently added first, and stops once
// maxTiles are found. The pointers lead into m_Tiles and hold only until that array grows.
int NavTileStore::TilesAt(int x, int y, const NavTile** tiles, int maxTiles) const
{
    if (m_TileBuckets == nullptr)
        return 0;
    int count = 0;
    for (int slot = m_TileBuckets[NavTileBucket(x, y)]; slot != -1 && count < maxTiles; slot = m_Tiles[slot].next)
    {
        const NavTile& tile = m_Tiles[slot];
        if (tile.header->x == x && tile.header->y == y)
            tiles[count++] = &tile;
    }
    return count;
}

int NavTileStore::NeighbourTilesAt(int x, int y, int side, const NavTile** tiles, int maxTiles) const
{
    if (side < 0 || side > 7)
        return 0;
    // Coordinates come from tile headers: step without signed overflow.
    return TilesAt(int(uint32_t(x) + uint32_t(kSideOffsetX[side])), int(uint32_t(y) + uint32_t(kSideOffsetY[side])),
                   tiles, maxTiles);
}

void NavTileStore::TileCoordOf(const float* position, int& x, int& y) const
{
    // x gives the column and z the row, while height plays no part. With a tile size of 10, a
    // position at x 25 and z -3 is in tile (2, -1).
    x = TileCoordinate(position[0], m_Params.tileSize);
    y = TileCoordinate(position[2], m_Params.tileSize);
}

// Goes by slot and salt alone; the kind and the polygon index are left to ResolveRef.
const NavTile* NavTileStore::TileByRef(NavRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t slot = NavRefTileSlot(ref);
    if (slot >= uint32_t(m_TileCapacity) || m_Tiles[slot].salt != NavRefSalt(ref))
        return nullptr;
    return &m_Tiles[slot];
}

NavRef NavTileStore::TileBaseRef(const NavTile* tile) const
{
    if (tile == nullptr)
        return 0;
    // The slot number comes from the pointer, so tile must be an element of m_Tiles. The index
    // part is 0, which lets callers add a polygon by OR-ing its number in, and makes this the
    // reference of polygon 0 as well.
    return NavEncodeRef(tile->salt, uint32_t(tile - m_Tiles), 0, kNavRefPolygon);
}

bool NavTileStore::IsValidRef(NavRef ref) const
{
    if (ref == 0)
        return false;
    // Off-mesh links live in a pool of their own, and ResolveRef would refuse their kind.
    if (NavRefKind(ref) == kNavRefOffMeshLink)
        return OffMeshLinkByRef(ref) != nullptr;
    const NavTile* tile;
    const NavPoly* poly;
    return !NavMeshStatusFailed(ResolveRef(ref, &tile, &poly));
}

// Each check makes the next read valid: the slot range comes before the salt, and the header
// before the polygon count. The outputs are written only on success, so callers must look at the
// status before using them.
NavMeshStatus NavTileStore::ResolveRef(NavRef ref, const NavTile** tile, const NavPoly** poly) const
{
    if (ref == 0)
        return kNavMeshFailure;
    const uint32_t slot = NavRefTileSlot(ref);
    if (NavRefKind(ref) != kNavRefPolygon || slot >= uint32_t(m_TileCapacity) ||
        m_Tiles[slot].salt != NavRefSalt(ref) || m_Tiles[slot].header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavTile& found = m_Tiles[slot];
    if (NavRefIndex(ref) >= uint32_t(found.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = &found;
    *poly = &found.polys[NavRefIndex(ref)];
    return kNavMeshSuccess;
}

// For references already known to be good, as slot and index go straight into the arrays. An
// off-mesh link has neither tile nor polygon, so both outputs become null and the caller has to
// allow for that.
void NavTileStore::ResolveRefUnchecked(NavRef ref, const NavTile** tile, const NavPoly** poly) const
{
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    const NavTile& found = m_Tiles[NavRefTileSlot(ref)];
    *tile = &found;
    *poly = &found.polys[NavRefIndex(ref)];
}

uint32_t NavTileStore::PolyFlags(NavRef ref) const
{
    uint32_t flags;
    PolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavTileStore::PolyArea(NavRef ref) const
{
    uint8_t area;
    PolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

void NavTileStore::PolyFlagsAndArea(NavRef ref, uint32_t* flags, uint8_t* area) const
{
    // Cleared first, so every early return below leaves 0 behind. PolyFlags and PolyArea rely on
    // this, as they pass in uninitialised variables.
    if (flags != nullptr)
        *flags = 0;
    if (area != nullptr)
        *area = 0;
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        if (const NavOffMeshLink* link = OffMeshLinkByRef(ref))
        {
            if (flags != nullptr)
                *flags = link->polyFlags;
            if (area != nullptr)
                *area = uint8_t(link->area & 0xFF);
        }
        return;
    }
    const NavTile* tile;
    const NavPoly* poly;
    if (NavMeshStatusFailed(ResolveRef(ref, &tile, &poly)))
        return;
    if (flags != nullptr)
        *flags = poly->flags;
    if (area != nullptr)
        *area = poly->area;
}

// Returns the corner count, or 0 with nothing written when the reference is not a live polygon. A
// polygon has at most 6 corners, so 18 floats for verts and 6 * perEdge entries for neighbours are
// enough.
int NavTileStore::PolyVertsAndNeighbours(NavRef ref, float* verts, NavRef* neighbours, int perEdge) const
{
    const NavTile* tile;
    const NavPoly* poly;
    if (NavRefKind(ref) != kNavRefPolygon || NavMeshStatusFailed(ResolveRef(ref, &tile, &poly)))
        return 0;
    const int vertCount = poly->vertCount;
    if (verts != nullptr)
        for (int k = 0; k < vertCount; ++k)
            memcpy(&verts[k * 3], PolyVertex(*tile, *poly, k), sizeof(float) * 3);
    if (neighbours != nullptr && perEdge > 0)
    {
        for (int k = 0; k < vertCount * perEdge; ++k)
            neighbours[k] = 0;
        for (int index = tile->linkHeads[poly - tile->polys]; index != -1; index = m_Links[index].next)
        {
            const NavPolyLink& link = m_Links[index];
            if (NavRefKind(link.ref) == kNavRefOffMeshLink || link.edge >= vertCount)
                continue;
            // The slots of one edge are adjacent: with perEdge 4, edge 2 fills entries 8 to 11.
            // Links beyond perEdge are left out, and unused slots stay 0.
            NavRef* slots = &neighbours[link.edge * perEdge];
            for (int k = 0; k < perEdge; ++k)
            {
                if (slots[k] == 0)
                {
                    slots[k] = link.ref;
                    break;
                }
            }
        }
    }
    return vertCount;
}

// Null stands both for a reference that does not resolve and for one without links. The pointer
// leads into m_Links, so adding links may invalidate it.
const NavPolyLink* NavTileStore::FirstLink(NavRef ref) const
{
    int head = -1;
    if (NavRefKind(ref) == kNavRefOffMeshLink)
    {
        const NavOffMeshLink* link = OffMeshLinkByRef(ref);
        head = link != nullptr ? link->firstLink : -1;
    }
    else
    {
        const NavTile* tile;
        const NavPoly* poly;
        if (NavMeshStatusFailed(ResolveRef(ref, &tile, &poly)))
            return nullptr;
        head = tile->linkHeads[poly - tile->polys];
    }
    return head != -1 ? &m_Links[head] : nullptr;
}

NavMeshStatus NavTileStore::CollectPolys(const float* centre, const float* halfExtents, NavPolyCallback& callback) const
{
    const float bmin[3] = {centre[0] - halfExtents[0], centre[1] - halfExtents[1], centre[2] - halfExtents[2]};
    const float bmax[3] = {centre[0] + halfExtents[0], centre[1] + halfExtents[1], centre[2] + halfExtents[2]};
    int x0, y0, x1, y1;
    TileCoordOf(bmin, x0, y0);
    TileCoordOf(bmax, x1, y1);
    // Clamping to the range of the tiles added so far keeps a huge box from being walked cell by
    // cell. RemoveTile does not shrink that range, so it can be wider than the tiles now present.
    // In a store that never held a tile it is inverted, and the test below returns.
    x0 = x0 > m_MinTileX ? x0 : m_MinTileX;
    y0 = y0 > m_MinTileY ? y0 : m_MinTileY;
    x1 = x1 < m_MaxTileX ? x1 : m_MaxTileX;
    y1 = y1 < m_MaxTileY ? y1 : m_MaxTileY;
    if (x1 < x0 || y1 < y0)
        return kNavMeshSuccess;
    const auto collectAt = [&](int x, int y)
    {
        const NavTile* tiles[kNavMaxTilesAtCoordinate];
        const int count = TilesAt(x, y, tiles, kNavMaxTilesAtCoordinate);
        for (int i = 0; i < count; ++i)
            CollectPolysInTile(*tiles[i], bmin, bmax, callback);
    };
    // Chooses between looking up each cell and going through the tiles: with 10 tiles, a box of up
    // to 40 cells is looked up directly. The product is formed in 64 bits because a wide box can
    // exceed an int.
    const int64_t cells = (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
    if (cells <= int64_t(m_TileCount) * 4)
    {
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x)
                collectAt(int(x), int(y));
        return kNavMeshSuccess;
    }
    // Tiles far apart (headers may hold any coordinates) leave a box with
    // more cells than tiles: visit the occupied cells alone, in the same
    // row order, rather than every empty cell between them. One pass finds
    // them; each is then read through the hash.
    const auto key = [](int x, int y) { return (int64_t(y) << 32) | (int64_t(x) - INT_MIN); };
    // Every slot is looked at: a tile being added is in its slot before the
    // count takes it in.
    int64_t* keys =
        static_cast<int64_t*>(NavMeshTileAlloc(sizeof(int64_t) * size_t(m_TileCapacity > 0 ? m_TileCapacity : 1)));
    if (keys == nullptr)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    int keyCount = 0;
    for (int i = 0; i < m_TileCapacity; ++i)
    {
        const NavTileHeader* header = m_Tiles[i].header;
        if (header == nullptr || header->x < x0 || header->x > x1 || header->y < y0 || header->y > y1)
            continue;
        // The row fills the high half and the column, shifted to be non-negative, the low half.
        // Sorting therefore orders by row and then by column: column 9 of row 0 comes before
        // column 3 of row 1.
        keys[keyCount++] = key(header->x, header->y);
    }
    std::sort(keys, keys + keyCount);
    // Stacked tiles share a key. One per cell must remain, because collectAt visits all tiles of a
    // cell and a repeated key would report their polygons twice.
    const int64_t* end = std::unique(keys, keys + keyCount);
    for (const int64_t* k = keys; k != end; ++k)
        collectAt(int((*k & 0xFFFFFFFFLL) + INT_MIN), int(*k >> 32));
    NavMeshTileFree(keys);
    return kNavMeshSuccess;
}

namespace
{
// Groups the polygons of one tile into callback calls of at most kNavPolyBatchSize. The destructor
// delivers the remainder, so results are complete only once the batch has gone out of scope.
// Without any polygon the callback is not called.
class PolyBatch
{
public:
    PolyBatch(const NavTile& tile, NavPolyCallback& callback) : m_Tile(tile), m_Callback(callback), m_Count(0) {}
    ~PolyBatch()
    {
        if (m_Count > 0)
            m_Callback.Process(&m_Tile, m_Refs, m_Polys, m_Count);
    }
    void Add(NavRef ref, const NavPoly* poly)
    {
        // A full batch is sent when the next polygon arrives, so one that is exactly full at the
        // end waits for the destructor.
        if (m_Count == kNavPolyBatchSize)
        {
            m_Callback.Process(&m_Tile, m_Refs, m_Polys, m_Count);
            m_Count = 0;
        }
        m_Refs[m_Count] = ref;
        m_Polys[m_Count] = poly;
        ++m_Count;
    }

private:
    const NavTile& m_Tile;
    NavPolyCallback& m_Callback;
    int m_Count;
    NavRef m_Refs[kNavPolyBatchSize];
    const NavPoly* m_Polys[kNavPolyBatchSize];
};
}  // namespace

void NavTileStore::CollectPolysInTile(const NavTile& tile, const float* qmin, const float* qmax,
                                      NavPolyCallback& callback) const
{
    const NavRef base = TileBaseRef(&tile);
    PolyBatch batch(tile, callback);
    const NavTileHeader& header = *tile.header;
    if (tile.bvNodes != nullptr)
    {
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
            // The query is first clamped to the tile's bounds and then quantised outwards, lo down
            // to an even number and hi up to an odd one. A scaled value of 3.7 gives lo 2 and hi
            // 5, so rounding can widen the box but does not lose a polygon at its rim.
            const float cmin = std::fmax(header.bmin[k], std::fmin(header.bmax[k], qmin[k]));
            const float cmax = std::fmax(header.bmin[k], std::fmin(header.bmax[k], qmax[k]));
            lo[k] = Quantise(header.bvQuantFactor * (cmin - header.bmin[k])) & 0xFFFE;
            hi[k] = Quantise(header.bvQuantFactor * (cmax - header.bmin[k]) + 1.0f) | 1;
        }
        const NavBVNode* node = tile.bvNodes;
        const NavBVNode* end = tile.bvNodes + header.bvNodeCount;
        while (node < end)
        {
            const bool overlap = node->bmin[0] <= hi[0] && node->bmax[0] >= lo[0] && node->bmin[1] <= hi[1] &&
                                 node->bmax[1] >= lo[1] && node->bmin[2] <= hi[2] && node->bmax[2] >= lo[2];
            const bool leaf = node->i >= 0;
            // A leaf is taken on its quantised box alone, so the callback may receive polygons
            // that narrowly miss the query.
            if (leaf && overlap)
                batch.Add(base | NavRef(node->i), &tile.polys[node->i]);
            // An overlapping node leads on to the one right after it, and so does a leaf. An inner
            // node that misses jumps over its subtree, five nodes on for an i of -5. Each step is
            // at least 1, so the walk ends.
            node += (overlap || leaf) ? 1 : -node->i;
        }
        return;
    }
    for (int i = 0; i < header.polyCount; ++i)
    {
        const NavPoly& poly = tile.polys[i];
        float pmin[3], pmax[3];
        // Without a tree, the bounds of each polygon are built from its corners. Boxes that merely
        // touch the query count as overlapping.
        memcpy(pmin, PolyVertex(tile, poly, 0), sizeof(pmin));
        memcpy(pmax, pmin, sizeof(pmax));
        for (int j = 1; j < poly.vertCount; ++j)
        {
            const float* v = PolyVertex(tile, poly, j);
            for (int k = 0; k < 3; ++k)
            {
                pmin[k] = v[k] < pmin[k] ? v[k] : pmin[k];
                pmax[k] = v[k] > pmax[k] ? v[k] : pmax[k];
            }
        }
        if (qmin[0] <= pmax[0] && qmax[0] >= pmin[0] && qmin[1] <= pmax[1] && qmax[1] >= pmin[1] &&
            qmin[2] <= pmax[2] && qmax[2] >= pmin[2])
            batch.Add(base | NavRef(i), &poly);
    }
}

// Tries each detail triangle and keeps the point with the smallest squared distance in three
// dimensions. A polygon without triangles gives false and leaves closest unwritten. poly must
// belong to tile, since its number comes from the pointer difference.
bool NavTileStore::ClosestPointOnDetailTris(const NavTile* tile, const NavPoly* poly, const float* position,
                                            float* closest) const
{
    const NavPolyDetail& detail = tile->details[poly - tile->polys];
    float best = FLT_MAX;
    bool found = false;
    for (int t = 0; t < detail.triCount; ++t)
    {
        const NavDetailTri& tri = tile->detailTris[detail.triBase + uint32_t(t)];
        float candidate[3];
        ClosestPointOnTriangle(candidate, position, DetailTriVertex(*tile, *poly, detail, tri.index[0]),
                               DetailTriVertex(*tile, *poly, detail, tri.index[1]),
                               DetailTriVertex(*tile, *poly, detail, tri.index[2]));
        const float dx = candidate[0] - position[0], dy = candidate[1] - position[1], dz = candidate[2] - position[2];
        const float d = dx * dx + dy * dy + dz * dz;
        // found lets the first candidate in whatever its distance is, so a polygon with triangles
        // yields a point in any case.
        if (!found || d < best)
        {
            best = d;
            found = true;
            memcpy(closest, candidate, sizeof(candidate));
        }
    }
    return found;
}

namespace
{
// Carries the best polygon from one batch to the next, so the distance is compared across tiles as
// well.
class NearestQuery : public NavPolyCallback
{
public:
    NearestQuery(const NavTileStore& store, const float* centre)
        : m_Store(store), m_Centre(centre), m_Nearest(0), m_NearestDistance(FLT_MAX), m_Point{0.0f, 0.0f, 0.0f}
    {
    }
    void Process(const NavTile* tile, const NavRef* refs, const NavPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float closest[3];
            if (!m_Store.ClosestPointOnDetailTris(tile, polys[i], m_Centre, closest))
                continue;
            const float dx = closest[0] - m_Centre[0], dy = closest[1] - m_Centre[1], dz = closest[2] - m_Centre[2];
            const float d = dx * dx + dy * dy + dz * dz;
            // The strict comparison lets the first polygon reached win a tie, which makes the
            // result depend on the order of the visit.
            if (d < m_NearestDistance)
            {
                m_NearestDistance = d;
                m_Nearest = refs[i];
                memcpy(m_Point, closest, sizeof(closest));
            }
        }
    }
    NavRef Nearest() const { return m_Nearest; }
    const float* Point() const { return m_Point; }

private:
    const NavTileStore& m_Store;
    const float* m_Centre;
    NavRef m_Nearest;
    float m_NearestDistance;
    float m_Point[3];
};
}  // namespace

// The box only selects candidates. The distance then runs from the centre to the whole polygon, so
// the point returned may lie outside the box. When no polygon qualifies the result is 0 and
// nearestPoint is set to the origin, so test the reference, not the point.
NavRef NavTileStore::FindNearestPoly(const float* centre, const float* halfExtents, float* nearestPoint) const
{
    NearestQuery query(*this, centre);
    CollectPolys(centre, halfExtents, query);
    if (nearestPoint != nullptr)
        memcpy(nearestPoint, query.Point(), sizeof(float) * 3);
    return query.Nearest();
}
