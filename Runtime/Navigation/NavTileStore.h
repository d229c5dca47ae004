#pragma once

#include <cstdint>

#include "Runtime/Navigation/NavMeshParams.h"
#include "Runtime/Navigation/NavMeshStatus.h"
#include "Runtime/Navigation/NavTileFormat.h"

// A reference to a polygon or an off-mesh link; 0 is none.
//   bits 0-15  polygon index in its tile, or the off-mesh link's slot
//   bits 16-19 kind (kNavRefPolygon, kNavRefOffMeshLink)
//   bits 20-47 tile slot (0 for off-mesh links)
//   bits 48-63 salt of the tile slot or off-mesh slot
// A salt changes whenever its slot is freed, so references to removed tiles
// and links stop resolving, also after the slot is used again.
typedef uint64_t NavRef;

enum : uint32_t
{
    kNavRefPolygon = 0,
    kNavRefOffMeshLink = 1,
};

constexpr int kNavTileHashSize = 1024;

// The hash bucket of a tile coordinate. The multiplies leave the low bits of
// a coordinate's multiple of 1,024 at 0: the high bits are folded down
// before the mask keeps ten.
inline uint32_t NavTileBucket(int x, int y)
{
    uint32_t h = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h & uint32_t(kNavTileHashSize - 1);
}
constexpr int kNavMaxTileSlots = 1 << 28;
constexpr int kNavMaxOffMeshSlots = 1 << 16;
// Tiles stacked at one coordinate (one per surface) that adding and queries visit.
constexpr int kNavMaxTilesAtCoordinate = 32;
// Polygons handed to a callback at once.
constexpr int kNavPolyBatchSize = 32;
// The side of links inside a tile and of links to and from off-mesh links.
constexpr uint8_t kNavLinkInternalSide = 255;

inline NavRef NavEncodeRef(uint32_t salt, uint32_t tileSlot, uint32_t index, uint32_t kind)
{
    return (NavRef(salt & 0xFFFF) << 48) | (NavRef(tileSlot & 0x0FFFFFFF) << 20) | (NavRef(kind & 0xF) << 16) |
           NavRef(index & 0xFFFF);
}
inline uint32_t NavRefSalt(NavRef ref)
{
    return uint32_t(ref >> 48) & 0xFFFF;
}
inline uint32_t NavRefTileSlot(NavRef ref)
{
    return uint32_t(ref >> 20) & 0x0FFFFFFF;
}
inline uint32_t NavRefKind(NavRef ref)
{
    return uint32_t(ref >> 16) & 0xF;
}
inline uint32_t NavRefIndex(NavRef ref)
{
    return uint32_t(ref) & 0xFFFF;
}

// One directed connection from its owner (a polygon or an off-mesh link).
struct NavPolyLink
{
    NavRef ref;  // the target
    int next;    // the owner's next link, -1 at the end
    // The edge the link leaves through; for links of or to an off-mesh link, its end (0 start, 1 end).
    uint8_t edge;
    uint8_t side;  // 0-7 across a tile border, kNavLinkInternalSide otherwise
    // A border link's part of its edge, in 255ths from the edge's first vertex.
    uint8_t bmin;
    uint8_t bmax;
};
static_assert(sizeof(NavPolyLink) == 16, "a link is 16 bytes");

// One tile slot of the store. The section pointers point into the blob.
struct NavTile
{
    uint32_t surfaceId;
    uint32_t salt;                // low 16 bits, never 0
    const NavTileHeader* header;  // null while the slot is free
    int* linkHeads;               // per polygon: its first link, -1 for none
    const NavPoly* polys;
    const float* verts;
    const NavPolyDetail* details;
    const float* detailVerts;
    const NavDetailTri* detailTris;
    const NavBVNode* bvNodes;  // null without a tree
    unsigned char* data;
    int dataSize;
    uint32_t flags;  // kNavTileFreeData: the store owns the blob
    int next;        // the next slot of the bucket while in use, of the free list while free
    // The tile's border edges, per side 0, 2, 4 and 6, in polygon order
    // (polygon << 3 | edge): their neighbours are searched through these.
    const int* borderEdges;
    int borderEdgeStart[5];
    // The first off-mesh link end attached to one of its polygons (slot * 2
    // + end), -1 for none.
    int firstOffMeshEnd;
};

enum : uint32_t
{
    kNavTileFreeData = 1,
};

// The creation record of an off-mesh link.
struct NavOffMeshLinkParams
{
    float startPos[3];
    float endPos[3];
    float radius;
    float costOverride;       // -1: none
    uint32_t directionFlags;  // bit 0: the link may also be entered at its end
    uint32_t polyFlags;
    uint16_t area;
    uint16_t linkType;
    int32_t userId;
};
static_assert(sizeof(NavOffMeshLinkParams) == 48, "the off-mesh creation record is 48 bytes");

struct NavOffMeshLinkEnd
{
    float pos[3];          // the point asked for
    float attachedPos[3];  // the surface point it was attached at
    int32_t tileX;
    int32_t tileY;
    uint8_t attached;
    // The ends (slot * 2 + end) of one bucket of the end coordinates' hash,
    // newest first, and of the ends attached to one tile.
    int bucketNext, bucketPrev;
    int tileNext, tilePrev;
    int attachedTile;  // the tile slot while attached
    int attachedPoly;  // and the polygon of that tile
    int backLink;      // the link back from the polygon, -1 for none
};

struct NavOffMeshLink
{
    NavOffMeshLinkEnd ends[2];  // start, end
    float radius;
    float costOverride;
    uint32_t directionFlags;
    uint32_t polyFlags;
    uint16_t area;  // its low byte is the area index
    uint16_t linkType;
    int32_t userId;
    int firstLink;
    int32_t salt;
    int next;  // the store's next link while in use, the next free slot while free
    int prev;  // the store's previous link while in use
    // A forged reference whose salt happens to match a free slot must not reach it.
    uint8_t inUse;
};

// The change stamp after stamp: one more, and after -1 comes 1, so it is never 0.
inline int NavNextChangeStamp(int stamp)
{
    const int next = int(uint32_t(stamp) + 1u);
    return next == 0 ? 1 : next;
}

// The border-edge span indexes of one tile linking (NavTileStore.cpp).
class NavBorderSpanIndex;
struct NavBorderSpanIndexes;

// Receives the polygons of one tile that a box query found, at most
// kNavPolyBatchSize at a time.

class NavPolyCallback
{
public:
    virtual ~NavPolyCallback() = default;
    virtual void Process(const NavTile* tile, const NavRef* refs, const NavPoly* const* polys, int count) = 0;
};

// The in-memory nav mesh of one world: loaded tiles used in place, their
// polygons' links inside and across tiles, and off-mesh links. It takes no
// locks: the main thread mutates it while no query reads it. Pools move when
// they grow, so callers keep references, never record addresses, across any
// operation that adds tiles, links or off-mesh links. Every allocation goes
// through the navigation allocation hooks.
class NavTileStore
{
public:
    static NavTileStore* Create();
    static void Destroy(NavTileStore* store);

    NavMeshStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return m_Params; }

    // The blob stays where it is and must outlive the tile unless flags hand
    // it over (kNavTileFreeData). A refused blob is neither changed nor freed,
    // and the store is unchanged.
    NavMeshStatus AddTile(unsigned char* data, int dataSize, uint32_t flags, uint32_t surfaceId, NavRef* tileRef);
    // An owned blob is freed (outputs null and 0); any other is handed back.
    NavMeshStatus RemoveTile(NavRef tileRef, unsigned char** data, int* dataSize);

    NavRef TileRefAt(uint32_t surfaceId, int x, int y) const;
    const NavTile* FindTile(uint32_t surfaceId, int x, int y) const;
    int TilesAt(int x, int y, const NavTile** tiles, int maxTiles) const;
    int NeighbourTilesAt(int x, int y, int side, const NavTile** tiles, int maxTiles) const;
    void TileCoordOf(const float* position, int& x, int& y) const;
    const NavTile* TileByRef(NavRef ref) const;
    NavRef TileBaseRef(const NavTile* tile) const;
    int GetTileCount() const { return m_TileCount; }
    int GetTileCapacity() const { return m_TileCapacity; }
    const NavTile* GetTile(int slot) const { return slot >= 0 && slot < m_TileCapacity ? &m_Tiles[slot] : nullptr; }

    bool IsValidRef(NavRef ref) const;
    NavMeshStatus ResolveRef(NavRef ref, const NavTile** tile, const NavPoly** poly) const;
    void ResolveRefUnchecked(NavRef ref, const NavTile** tile, const NavPoly** poly) const;
    uint32_t PolyFlags(NavRef ref) const;
    uint8_t PolyArea(NavRef ref) const;
    void PolyFlagsAndArea(NavRef ref, uint32_t* flags, uint8_t* area) const;
    // Vertex positions (3 floats each) and up to perEdge neighbours per edge; the vertex count.
    int PolyVertsAndNeighbours(NavRef ref, float* verts, NavRef* neighbours, int perEdge) const;
    const NavPolyLink* FirstLink(NavRef ref) const;
    const NavPolyLink* GetLink(int index) const
    {
        return index >= 0 && index < m_LinkCapacity ? &m_Links[index] : nullptr;
    }

    NavMeshStatus CollectPolys(const float* centre, const float* halfExtents, NavPolyCallback& callback) const;
    // The polygon whose detail surface comes nearest the centre among those
    // overlapping the box; 0 and the point (0, 0, 0) when there is none.
    NavRef FindNearestPoly(const float* centre, const float* halfExtents, float* nearestPoint) const;
    // The point of the polygon's detail triangles nearest the position; false
    // when the polygon has no triangles.
    bool ClosestPointOnDetailTris(const NavTile* tile, const NavPoly* poly, const float* position,
                                  float* closest) const;

    // Off-mesh links.
    NavRef AddOffMeshLink(const NavOffMeshLinkParams& params);
    NavMeshStatus RemoveOffMeshLink(NavRef ref);
    const NavOffMeshLink* OffMeshLinkByRef(NavRef ref) const;
    NavMeshStatus OffMeshLinkEndpoints(NavRef previous, NavRef ref, float* start, float* end) const;
    NavMeshStatus SetOffMeshLinkCostOverride(NavRef ref, float cost);
    NavMeshStatus SetOffMeshLinkFlags(NavRef ref, uint32_t flags);
    NavMeshStatus OffMeshLinkUserId(NavRef ref, int32_t* userId) const;
    // Bumped by every change to the set of off-mesh links; never 0.
    int ChangeStamp() const { return m_ChangeStamp; }
    int GetOffMeshLinkCapacity() const { return m_OffMeshCapacity; }

private:
    NavTileStore();
    void Release();

    uint32_t ValidateTile(const unsigned char* data, int dataSize, uint32_t surfaceId, int* borderEdgeCounts) const;
    int AllocTileSlot();
    int AllocLink();
    void FreeLink(int index);
    int AllocOffMeshSlot();
    // The new link's index, -1 when it cannot be had.
    int PushLink(int* head, NavRef target, int edge, int side, int bmin, int bmax);
    // Takes a link out of the list it is in, the one at head.
    void UnlinkLinkAt(int* head, int index);

    void LinkInternalEdges(NavTile& tile);
    void LinkTileBorder(NavTile& tile, const NavTile& target, int side);
    void LinkBorderEdge(NavTile& tile, int polyIndex, int edge, const NavTile& target, NavBorderSpanIndexes& indexes);
    int FindBorderPolys(const float* points, int pointCount, const NavTile& target, int side, NavRef* refs,
                        float* ranges, int maxPolys, NavBorderSpanIndex* index) const;
    int EdgeDetailPolyline(const NavTile& tile, int polyIndex, int edge, float* points, int maxPoints) const;
    void UnlinkTile(NavTile& tile);
    // The first link of from to to (through that end, for an off-mesh link's
    // own links when end is 0 or 1).
    void RemoveLink(NavRef from, NavRef to, int end = -1);
    void CollectPolysInTile(const NavTile& tile, const float* qmin, const float* qmax, NavPolyCallback& callback) const;

    NavOffMeshLink* OffMeshLinkAt(NavRef ref);
    NavRef OffMeshLinkRef(int slot) const;
    void AttachOffMeshLink(int slot);
    void AttachPendingOffMeshLinks(const NavTile& tile);
    void DetachOffMeshLinksAt(const NavTile& tile);
    void DetachOffMeshLink(int slot);
    void DetachOffMeshEnd(int slot, int end);
    NavOffMeshLinkEnd& OffMeshEnd(int id) { return m_OffMeshLinks[id >> 1].ends[id & 1]; }
    void UnlinkOffMeshEndFromBucket(int id);
    void UnlinkOffMeshEndFromTile(int id);
    void BumpChangeStamp();

    int m_TileHashSize;
    int m_TileHashMask;
    int* m_TileBuckets;

    int m_TileFreeList;
    int m_TileCapacity;
    NavTile* m_Tiles;
    int m_TileCount;

    int m_LinkFreeList;
    int m_LinkCapacity;
    NavPolyLink* m_Links;
    // Per link: the previous one of its list (-1 at the head), so a link
    // whose index is known leaves its list at once.
    int* m_LinkPrev;
    int m_LinkPrevCapacity;

    int m_OffMeshFreeList;
    int m_OffMeshCapacity;
    NavOffMeshLink* m_OffMeshLinks;
    int m_OffMeshListHead;
    // The ends of the off-mesh links by their tile coordinate, in the tile
    // hash's buckets (made with the first link).
    int* m_OffMeshBuckets;
    int m_ChangeStamp;

    int m_MinTileX;
    int m_MinTileY;
    int m_MaxTileX;
    int m_MaxTileY;

    NavMeshParams m_Params;
};
