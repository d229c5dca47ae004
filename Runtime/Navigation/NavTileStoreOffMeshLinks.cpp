// Off-mesh links: connections between two surface points that no polygon
// edge joins, kept in a pool of their own so they can come and go at run
// time. Each end attaches to the nearest polygon within reach, or waits for
// a tile at its coordinate.
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavPoolGrowth.h"
#include "Runtime/Navigation/NavTileStore.h"

// Packs the slot's current salt with its index, so the ref stops resolving once RemoveOffMeshLink
// steps the salt. The slot must already lie within the pool, as no range test is made here.
NavRef NavTileStore::OffMeshLinkRef(int slot) const
{
    return NavEncodeRef(uint32_t(m_OffMeshLinks[slot].salt), 0, uint32_t(slot), kNavRefOffMeshLink);
}

// The writable twin of OffMeshLinkByRef, with the same checks; the cast is sound because this
// overload is called on a non-const store.
NavOffMeshLink* NavTileStore::OffMeshLinkAt(NavRef ref)
{
    return const_cast<NavOffMeshLink*>(OffMeshLinkByRef(ref));
}

const NavOffMeshLink* NavTileStore::OffMeshLinkByRef(NavRef ref) const
{
    // The kind comes first: the index of a polygon ref could otherwise fall on some slot of this
    // pool.
    if (NavRefKind(ref) != kNavRefOffMeshLink)
        return nullptr;
    const uint32_t slot = NavRefIndex(ref);
    if (slot >= uint32_t(m_OffMeshCapacity))
        return nullptr;
    const NavOffMeshLink& link = m_OffMeshLinks[slot];
    // An old ref to a reused slot fails on the salt. The inUse test covers a free slot, whose salt
    // has already moved on to the value its next link will carry.
    if (uint32_t(link.salt) != NavRefSalt(ref) || !link.inUse)
        return nullptr;
    return &link;
}

void NavTileStore::BumpChangeStamp()
{
    m_ChangeStamp = NavNextChangeStamp(m_ChangeStamp);
}

int NavTileStore::AllocOffMeshSlot()
{
    // A new record starts at salt 1, the same floor that RemoveOffMeshLink keeps when the salt
    // wraps, so a live link's salt is not 0.
    return TakeNavPoolRecord(m_OffMeshLinks, m_OffMeshCapacity, m_OffMeshFreeList, kNavMaxOffMeshSlots,
                             [](NavOffMeshLink& link)
                             {
                                 memset(&link, 0, sizeof(link));
                                 link.salt = 1;
                             });
}

// The bucket is worked out again from the end's tile coordinate, so that must not change while the
// end is chained. The end must be in a bucket: a bucketPrev of -1 is read as being the head, and
// the head is then overwritten.
void NavTileStore::UnlinkOffMeshEndFromBucket(int id)
{
    NavOffMeshLinkEnd& end = OffMeshEnd(id);
    if (end.bucketPrev == -1)
        m_OffMeshBuckets[NavTileBucket(end.tileX, end.tileY)] = end.bucketNext;
    else
        OffMeshEnd(end.bucketPrev).bucketNext = end.bucketNext;
    if (end.bucketNext != -1)
        OffMeshEnd(end.bucketNext).bucketPrev = end.bucketPrev;
    end.bucketNext = end.bucketPrev = -1;
}

void NavTileStore::UnlinkOffMeshEndFromTile(int id)
{
    // An unattached end also has a tilePrev of -1 and would pass for a list head, hence the early
    // return on attachedTile.
    NavOffMeshLinkEnd& end = OffMeshEnd(id);
    if (end.attachedTile < 0)
        return;
    if (end.tilePrev == -1)
        m_Tiles[end.attachedTile].firstOffMeshEnd = end.tileNext;
    else
        OffMeshEnd(end.tilePrev).tileNext = end.tileNext;
    if (end.tileNext != -1)
        OffMeshEnd(end.tileNext).tilePrev = end.tilePrev;
    end.tileNext = end.tilePrev = -1;
    end.attachedTile = -1;
}

// Returns 0 when there are no tiles, no memory or no free slot. A link whose ends reach no polygon
// still gets a ref and waits in its buckets.
NavRef NavTileStore::AddOffMeshLink(const NavOffMeshLinkParams& params)
{
    if (m_TileCount == 0)
        return 0;
    if (m_OffMeshBuckets == nullptr)
    {
        m_OffMeshBuckets = static_cast<int*>(NavMeshTileAlloc(sizeof(int) * kNavTileHashSize));
        if (m_OffMeshBuckets == nullptr)
            return 0;
        // Empty has to be -1, since 0 is a real end id: the start of slot 0.
        for (int i = 0; i < kNavTileHashSize; ++i)
            m_OffMeshBuckets[i] = -1;
    }
    const int slot = AllocOffMeshSlot();
    if (slot < 0)
        return 0;
    NavOffMeshLink& link = m_OffMeshLinks[slot];
    // The salt is carried over the memset; zeroing it would undo the count that tells this link
    // from the slot's earlier ones.
    const int32_t salt = link.salt;
    memset(&link, 0, sizeof(link));
    link.salt = salt;
    link.inUse = 1;
    link.prev = -1;
    link.next = m_OffMeshListHead;
    if (m_OffMeshListHead != -1)
        m_OffMeshLinks[m_OffMeshListHead].prev = slot;
    m_OffMeshListHead = slot;

    memcpy(link.ends[0].pos, params.startPos, sizeof(params.startPos));
    memcpy(link.ends[1].pos, params.endPos, sizeof(params.endPos));
    link.radius = params.radius;
    link.costOverride = params.costOverride;
    link.directionFlags = params.directionFlags;
    link.polyFlags = params.polyFlags;
    link.area = params.area;
    link.linkType = params.linkType;
    link.userId = params.userId;
    // Index 0 is a valid link record, so the zero left by the memset would not mean an empty
    // chain.
    link.firstLink = -1;
    for (int e = 0; e < 2; ++e)
    {
        NavOffMeshLinkEnd& end = link.ends[e];
        // An end's id is slot * 2 + e: end 1 of slot 5 is 11, and 11 >> 1 gives 5 back, 11 & 1
        // gives 1. The coordinate comes from the end's own position, not from the polygon it later
        // attaches to.
        TileCoordOf(end.pos, end.tileX, end.tileY);
        end.tileNext = end.tilePrev = end.attachedTile = end.backLink = -1;
        // Newest first in each bucket, as in the store's list.
        int& bucket = m_OffMeshBuckets[NavTileBucket(end.tileX, end.tileY)];
        end.bucketPrev = -1;
        end.bucketNext = bucket;
        if (bucket != -1)
            OffMeshEnd(bucket).bucketPrev = slot * 2 + e;
        bucket = slot * 2 + e;
    }

    // Attaching reads the positions, the direction flags and the -1 markers, so it follows the
    // whole set-up.
    AttachOffMeshLink(slot);
    BumpChangeStamp();
    return OffMeshLinkRef(slot);
}

// Tries both ends independently; one that finds no polygon is left as it was, to be tried again by
// AttachPendingOffMeshLinks.
void NavTileStore::AttachOffMeshLink(int slot)
{
    const float extents[3] = {m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius};
    const NavRef self = OffMeshLinkRef(slot);
    for (int e = 0; e < 2; ++e)
    {
        NavOffMeshLink& link = m_OffMeshLinks[slot];
        NavOffMeshLinkEnd& end = link.ends[e];
        // A second call for the same link must not push its records twice.
        if (end.attached)
            continue;
        float point[3];
        const NavRef target = FindNearestPoly(end.pos, extents, point);
        if (target == 0)
            continue;
        // The search takes a box, but the reach is a circle in x and z. With a radius of 0.5, an
        // offset of 0.4 on both axes gives 0.32 against 0.25 and is refused.
        const float dx = point[0] - end.pos[0], dz = point[2] - end.pos[2];
        if (dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
            std::fabs(point[1] - end.pos[1]) > m_Params.walkableClimb)
            continue;
        const NavTile* tile;
        const NavPoly* poly;
        if (NavMeshStatusFailed(ResolveRef(target, &tile, &poly)))
            continue;
        memcpy(end.attachedPos, point, sizeof(point));
        // The record's edge field holds the end number; DetachOffMeshEnd and OffMeshLinkEndpoints
        // tell the two ends apart by it.
        PushLink(&link.firstLink, target, e, kNavLinkInternalSide, 0, 0);
        // A one-way link is entered at its start only.
        end.backLink = -1;
        // Bit 0 of the flags makes the link two-way. Without it the far polygon gets no record,
        // and backLink stays -1 so that detaching skips that step.
        if (e == 0 || (link.directionFlags & 1))
            end.backLink =
                PushLink(&m_Tiles[tile - m_Tiles].linkHeads[poly - tile->polys], self, e, kNavLinkInternalSide, 0, 0);
        end.attached = 1;
        // Found again when its tile goes.
        const int id = slot * 2 + e;
        // This tile may be a neighbour of the one at tileX, tileY, as the nearest polygon can lie
        // across the border. The two lists therefore have separate link fields.
        end.attachedTile = int(tile - m_Tiles);
        end.attachedPoly = int(poly - tile->polys);
        end.tilePrev = -1;
        end.tileNext = m_Tiles[end.attachedTile].firstOffMeshEnd;
        if (end.tileNext != -1)
            OffMeshEnd(end.tileNext).tilePrev = id;
        m_Tiles[end.attachedTile].firstOffMeshEnd = id;
    }
}

void NavTileStore::AttachPendingOffMeshLinks(const NavTile& tile)
{
    // The links with an end waiting at the tile's coordinate, newest first
    // (a link with both ends there is met twice; its second visit finds
    // nothing waiting).
    if (m_OffMeshBuckets == nullptr)
        return;
    const int x = tile.header->x, y = tile.header->y;
    for (int id = m_OffMeshBuckets[NavTileBucket(x, y)]; id != -1;)
    {
        const NavOffMeshLinkEnd& end = OffMeshEnd(id);
        const int next = end.bucketNext;
        // Different coordinates can share a bucket, so the coordinate is compared too.
        if (!end.attached && end.tileX == x && end.tileY == y)
            AttachOffMeshLink(id >> 1);
        id = next;
    }
}

// Takes one end off its polygon but leaves it in its bucket, where it counts as waiting again.
void NavTileStore::DetachOffMeshEnd(int slot, int e)
{
    NavOffMeshLink& link = m_OffMeshLinks[slot];
    NavOffMeshLinkEnd& end = link.ends[e];
    // The link back from the polygon, found by its index.
    if (end.backLink != -1 && end.attachedTile >= 0)
    {
        // This must precede UnlinkOffMeshEndFromTile, which resets the attachedTile needed here to
        // find the polygon's list.
        UnlinkLinkAt(&m_Tiles[end.attachedTile].linkHeads[end.attachedPoly], end.backLink);
        FreeLink(end.backLink);
    }
    end.backLink = -1;
    UnlinkOffMeshEndFromTile(slot * 2 + e);
    for (int index = link.firstLink; index != -1; index = m_Links[index].next)
    {
        // An attached end has one record in the link's chain, so the walk stops after freeing it
        // and never reads the next index of a freed record.
        if (m_Links[index].edge != e)
            continue;
        UnlinkLinkAt(&link.firstLink, index);
        FreeLink(index);
        break;
    }
    end.attached = 0;
}

void NavTileStore::DetachOffMeshLinksAt(const NavTile& tile)
{
    // The ends attached to the tile's polygons; and the ends at its
    // coordinate that entered a neighbouring tile one way (no link back from
    // the polygon), so that none keeps a link into a removed tile.
    const int tileSlot = int(&tile - m_Tiles);
    // Each pass takes the head off this list, which ends the loop. The tile must be an element of
    // m_Tiles, because the list is changed through that array.
    while (tile.firstOffMeshEnd != -1)
    {
        const int id = tile.firstOffMeshEnd;
        DetachOffMeshEnd(id >> 1, id & 1);
    }
    if (m_OffMeshBuckets == nullptr)
        return;
    const int x = tile.header->x, y = tile.header->y;
    for (int id = m_OffMeshBuckets[NavTileBucket(x, y)]; id != -1; id = OffMeshEnd(id).bucketNext)
    {
        const NavOffMeshLinkEnd& end = OffMeshEnd(id);
        // The direction is not tested, so a two-way end in a neighbour is detached as well.
        // Detaching leaves bucketNext alone, and the walk can go on from the same id.
        if (end.attached && end.tileX == x && end.tileY == y && end.attachedTile != tileSlot)
            DetachOffMeshEnd(id >> 1, id & 1);
    }
}

void NavTileStore::DetachOffMeshLink(int slot)
{
    for (int e = 0; e < 2; ++e)
        if (m_OffMeshLinks[slot].ends[e].attached)
            DetachOffMeshEnd(slot, e);
    // Records of ends whose attachment failed half way (none in practice).
    int index = m_OffMeshLinks[slot].firstLink;
    m_OffMeshLinks[slot].firstLink = -1;
    while (index != -1)
    {
        // The next index is read before the record goes back to its pool.
        const int next = m_Links[index].next;
        FreeLink(index);
        index = next;
    }
}

// The link leaves the polygons, the buckets and the store's list before its slot is freed: the
// free list reuses the next field, which the list removal still needs.
NavMeshStatus NavTileStore::RemoveOffMeshLink(NavRef ref)
{
    if (OffMeshLinkByRef(ref) == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int slot = int(NavRefIndex(ref));
    DetachOffMeshLink(slot);
    UnlinkOffMeshEndFromBucket(slot * 2);
    UnlinkOffMeshEndFromBucket(slot * 2 + 1);

    NavOffMeshLink& removed = m_OffMeshLinks[slot];
    if (removed.prev == -1)
        m_OffMeshListHead = removed.next;
    else
        m_OffMeshLinks[removed.prev].next = removed.next;
    if (removed.next != -1)
        m_OffMeshLinks[removed.next].prev = removed.prev;

    NavOffMeshLink& link = m_OffMeshLinks[slot];
    // The salt runs from 1 to 65535: after 65535 the mask gives 0, which is turned into 1.
    // Stepping it makes the refs already handed out fail.
    link.salt = (link.salt + 1) & 0xFFFF;
    if (link.salt == 0)
        link.salt = 1;
    link.inUse = 0;
    link.ends[0].attached = 0;
    link.ends[1].attached = 0;
    link.next = m_OffMeshFreeList;
    m_OffMeshFreeList = slot;
    BumpChangeStamp();
    return kNavMeshSuccess;
}

// Orients the link for a path arriving from the polygon previous: start is the end attached there,
// end is the opposite one. If that polygon is held by end 1, start gets ends[1] and end gets
// ends[0]. A valid link not attached to previous gives a plain failure, without the
// invalid-parameter bit.
NavMeshStatus NavTileStore::OffMeshLinkEndpoints(NavRef previous, NavRef ref, float* start, float* end) const
{
    const NavOffMeshLink* link = OffMeshLinkByRef(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (int index = link->firstLink; index != -1; index = m_Links[index].next)
    {
        if (m_Links[index].ref != previous)
            continue;
        const int from = m_Links[index].edge == 0 ? 0 : 1;
        // These are the positions the link was given, not the attachedPos points found on the
        // polygons.
        memcpy(start, link->ends[from].pos, sizeof(float) * 3);
        memcpy(end, link->ends[1 - from].pos, sizeof(float) * 3);
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

NavMeshStatus NavTileStore::SetOffMeshLinkCostOverride(NavRef ref, float cost)
{
    NavOffMeshLink* link = OffMeshLinkAt(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // A negative cost or a NaN fails the comparison and is stored as -1; zero is kept as a real
    // override.
    link->costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavTileStore::SetOffMeshLinkFlags(NavRef ref, uint32_t flags)
{
    NavOffMeshLink* link = OffMeshLinkAt(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Replaces the whole mask; the attachments are untouched, so no detaching is needed.
    link->polyFlags = flags;
    BumpChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavTileStore::OffMeshLinkUserId(NavRef ref, int32_t* userId) const
{
    const NavOffMeshLink* link = OffMeshLinkByRef(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // A null userId is accepted, and the status alone then tells whether the ref is live.
    if (userId != nullptr)
        *userId = link->userId;
    return kNavMeshSuccess;
}
