// Off-mesh links: connections between two surface points that no polygon
// edge joins, kept in a pool of their own so they can come and go at run
// time. Each end attaches to the nearest polygon within reach, or waits for
// a tile at its coordinate.
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavPoolGrowth.h"
#include "Runtime/Navigation/NavTileStore.h"

NavRef NavTileStore::OffMeshLinkRef(int slot) const
{
    return NavEncodeRef(uint32_t(m_OffMeshLinks[slot].salt), 0, uint32_t(slot), kNavRefOffMeshLink);
}

NavOffMeshLink* NavTileStore::OffMeshLinkAt(NavRef ref)
{
    return const_cast<NavOffMeshLink*>(OffMeshLinkByRef(ref));
}

const NavOffMeshLink* NavTileStore::OffMeshLinkByRef(NavRef ref) const
{
    if (NavRefKind(ref) != kNavRefOffMeshLink)
        return nullptr;
    const uint32_t slot = NavRefIndex(ref);
    if (slot >= uint32_t(m_OffMeshCapacity))
        return nullptr;
    const NavOffMeshLink& link = m_OffMeshLinks[slot];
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
    return TakeNavPoolRecord(m_OffMeshLinks, m_OffMeshCapacity, m_OffMeshFreeList, kNavMaxOffMeshSlots,
                             [](NavOffMeshLink& link)
                             {
                                 memset(&link, 0, sizeof(link));
                                 link.salt = 1;
                             });
}

NavRef NavTileStore::AddOffMeshLink(const NavOffMeshLinkParams& params)
{
    if (m_TileCount == 0)
        return 0;
    const int slot = AllocOffMeshSlot();
    if (slot < 0)
        return 0;
    NavOffMeshLink& link = m_OffMeshLinks[slot];
    const int32_t salt = link.salt;
    memset(&link, 0, sizeof(link));
    link.salt = salt;
    link.inUse = 1;
    link.next = m_OffMeshListHead;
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
    link.firstLink = -1;
    for (NavOffMeshLinkEnd& end : link.ends)
        TileCoordOf(end.pos, end.tileX, end.tileY);

    AttachOffMeshLink(slot);
    BumpChangeStamp();
    return OffMeshLinkRef(slot);
}

void NavTileStore::AttachOffMeshLink(int slot)
{
    const float extents[3] = {m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius};
    const NavRef self = OffMeshLinkRef(slot);
    for (int e = 0; e < 2; ++e)
    {
        NavOffMeshLink& link = m_OffMeshLinks[slot];
        NavOffMeshLinkEnd& end = link.ends[e];
        if (end.attached)
            continue;
        float point[3];
        const NavRef target = FindNearestPoly(end.pos, extents, point);
        if (target == 0)
            continue;
        const float dx = point[0] - end.pos[0], dz = point[2] - end.pos[2];
        if (dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
            std::fabs(point[1] - end.pos[1]) > m_Params.walkableClimb)
            continue;
        const NavTile* tile;
        const NavPoly* poly;
        if (NavMeshStatusFailed(ResolveRef(target, &tile, &poly)))
            continue;
        memcpy(end.attachedPos, point, sizeof(point));
        PushLink(&link.firstLink, target, e, kNavLinkInternalSide, 0, 0);
        // A one-way link is entered at its start only.
        if (e == 0 || (link.directionFlags & 1))
            PushLink(&m_Tiles[tile - m_Tiles].linkHeads[poly - tile->polys], self, e, kNavLinkInternalSide, 0, 0);
        end.attached = 1;
    }
}

void NavTileStore::AttachPendingOffMeshLinks(const NavTile& tile)
{
    const int x = tile.header->x, y = tile.header->y;
    for (int slot = m_OffMeshListHead; slot != -1; slot = m_OffMeshLinks[slot].next)
    {
        const NavOffMeshLink& link = m_OffMeshLinks[slot];
        bool waiting = false;
        for (const NavOffMeshLinkEnd& end : link.ends)
            waiting = waiting || (!end.attached && end.tileX == x && end.tileY == y);
        if (waiting)
            AttachOffMeshLink(slot);
    }
}

void NavTileStore::DetachOffMeshLinksAt(const NavTile& tile)
{
    const int x = tile.header->x, y = tile.header->y;
    const uint32_t tileSlot = uint32_t(&tile - m_Tiles);
    for (int slot = m_OffMeshListHead; slot != -1; slot = m_OffMeshLinks[slot].next)
    {
        const NavRef self = OffMeshLinkRef(slot);
        for (int e = 0; e < 2; ++e)
        {
            NavOffMeshLink& link = m_OffMeshLinks[slot];
            if (!link.ends[e].attached)
                continue;
            // An end that entered a neighbouring tile one way (no link back
            // from the polygon) is detached with that tile too, so that it
            // never keeps a link into a removed tile.
            bool underTile = link.ends[e].tileX == x && link.ends[e].tileY == y;
            for (int index = link.firstLink; index != -1 && !underTile; index = m_Links[index].next)
                underTile = m_Links[index].edge == e && NavRefKind(m_Links[index].ref) == kNavRefPolygon &&
                            NavRefTileSlot(m_Links[index].ref) == tileSlot &&
                            NavRefSalt(m_Links[index].ref) == tile.salt;
            if (!underTile)
                continue;
            for (;;)
            {
                int index = m_OffMeshLinks[slot].firstLink;
                while (index != -1 && m_Links[index].edge != e)
                    index = m_Links[index].next;
                if (index == -1)
                    break;
                const NavRef target = m_Links[index].ref;
                RemoveLink(self, target);
                RemoveLink(target, self);
            }
            m_OffMeshLinks[slot].ends[e].attached = 0;
        }
    }
}

void NavTileStore::DetachOffMeshLink(int slot)
{
    const NavRef self = OffMeshLinkRef(slot);
    int index = m_OffMeshLinks[slot].firstLink;
    m_OffMeshLinks[slot].firstLink = -1;
    while (index != -1)
    {
        const int next = m_Links[index].next;
        RemoveLink(m_Links[index].ref, self);
        FreeLink(index);
        index = next;
    }
}

NavMeshStatus NavTileStore::RemoveOffMeshLink(NavRef ref)
{
    if (OffMeshLinkByRef(ref) == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int slot = int(NavRefIndex(ref));
    DetachOffMeshLink(slot);

    int* at = &m_OffMeshListHead;
    while (*at != -1 && *at != slot)
        at = &m_OffMeshLinks[*at].next;
    if (*at == slot)
        *at = m_OffMeshLinks[slot].next;

    NavOffMeshLink& link = m_OffMeshLinks[slot];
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
    link->costOverride = cost >= 0.0f ? cost : -1.0f;
    BumpChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavTileStore::SetOffMeshLinkFlags(NavRef ref, uint32_t flags)
{
    NavOffMeshLink* link = OffMeshLinkAt(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    link->polyFlags = flags;
    BumpChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavTileStore::OffMeshLinkUserId(NavRef ref, int32_t* userId) const
{
    const NavOffMeshLink* link = OffMeshLinkByRef(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (userId != nullptr)
        *userId = link->userId;
    return kNavMeshSuccess;
}
