/*
 * Sorts item rectangles into hashed cells and answers a query with the ids found in the cells it
 * touches, so results are candidates rather than exact overlaps. Init must succeed before items
 * are added; Clear then empties the grid and sets the cell size for the AddItem calls that follow.
 * The bounds widened by AddItem clip each query to the occupied cells.
 */
#include "Runtime/Navigation/NeighbourGrid.h"

#include <cmath>
#include <cstring>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

namespace
{
// Items keep their cells in 16 bits: cells past that range (a far or broken
// coordinate) are held at its edge rather than wrapped onto cells near the
// origin, where they would join every query there.
constexpr float kCellLimit = 32767.0f;
}  // namespace

bool NeighbourGrid::Init(int maxItems)
{
    if (maxItems > kMaxItems)
        maxItems = kMaxItems;
    if (maxItems < 1)
        maxItems = 1;
    // HashCell masks with the count minus one, which needs a power of two: 100 items give 128
    // buckets.
    int buckets = 1;
    while (buckets < maxItems)
        buckets *= 2;
    Item* pool = static_cast<Item*>(NavMeshTileAlloc(sizeof(Item) * size_t(maxItems)));
    uint16_t* bucketArray = static_cast<uint16_t*>(NavMeshTileAlloc(sizeof(uint16_t) * size_t(buckets)));
    if (pool == nullptr || bucketArray == nullptr)
    {
        NavMeshTileFree(pool);
        NavMeshTileFree(bucketArray);
        return false;
    }
    // The old arrays go only after both new ones exist, which keeps the grid intact on failure.
    Release();
    m_Pool = pool;
    m_PoolSize = maxItems;
    m_Buckets = bucketArray;
    m_BucketCount = buckets;
    Clear(1.0f, 1.0f);
    return true;
}

void NeighbourGrid::Release()
{
    NavMeshTileFree(m_Pool);
    NavMeshTileFree(m_Buckets);
    m_Pool = nullptr;
    m_Buckets = nullptr;
    m_PoolSize = 0;
    m_PoolUsed = 0;
    m_BucketCount = 0;
}

void NeighbourGrid::Clear(float cellSizeX, float cellSizeZ)
{
    // Filling with 0xFF bytes sets each 16-bit bucket to kEmpty.
    if (m_Buckets != nullptr)
        memset(m_Buckets, 0xFF, sizeof(uint16_t) * size_t(m_BucketCount));
    m_PoolUsed = 0;
    // Inverted bounds lie outside the range of cells, so the first item replaces all four, and a
    // query on an empty grid finds x0 > x1 and returns 0.
    m_Bounds[0] = 0xFFFF;
    m_Bounds[1] = 0xFFFF;
    m_Bounds[2] = -0xFFFF;
    m_Bounds[3] = -0xFFFF;
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeZ = 1.0f / cellSizeZ;
}

int NeighbourGrid::CellOf(float scaled)
{
    // Floor sends -0.5 to cell -1; truncation would put it in cell 0 and make that cell twice as
    // wide.
    const float cell = std::floor(scaled);
    if (!(cell > -kCellLimit))  // also a NaN
        return -int(kCellLimit);
    if (cell > kCellLimit)
        return int(kCellLimit);
    return int(cell);
}

void NeighbourGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = CellX(minX), z0 = CellZ(minZ), x1 = CellX(maxX), z1 = CellZ(maxZ);
    if (x0 < m_Bounds[0])
        m_Bounds[0] = x0;
    if (z0 < m_Bounds[1])
        m_Bounds[1] = z0;
    if (x1 > m_Bounds[2])
        m_Bounds[2] = x1;
    if (z1 > m_Bounds[3])
        m_Bounds[3] = z1;
    for (int z = z0; z <= z1; ++z)
    {
        for (int x = x0; x <= x1; ++x)
        {
            // A full pool drops the item's remaining cells. The last index is at most 65534, so it
            // cannot be mistaken for kEmpty.
            if (m_PoolUsed >= m_PoolSize)
                return;
            const uint32_t bucket = HashCell(x, z);
            Item& item = m_Pool[m_PoolUsed];
            item.id = id;
            item.next = m_Buckets[bucket];
            item.x = int16_t(x);
            item.z = int16_t(z);
            m_Buckets[bucket] = uint16_t(m_PoolUsed);
            ++m_PoolUsed;
        }
    }
}

int NeighbourGrid::CollectCell(int x, int z, uint16_t* ids, int count, int maxIds, bool unique) const
{
    const int16_t cx = int16_t(x), cz = int16_t(z);
    for (uint16_t i = m_Buckets[HashCell(x, z)]; i != kEmpty && count < maxIds; i = m_Pool[i].next)
    {
        const Item& item = m_Pool[i];
        // Several cells can share a bucket, so the stored cell decides.
        if (item.x != cx || item.z != cz)
            continue;
        bool seen = false;
        // An item covering several cells turns up in each of them; the ids gathered so far are
        // searched to report it once.
        for (int k = 0; unique && k < count && !seen; ++k)
            seen = ids[k] == item.id;
        if (!seen)
            ids[count++] = item.id;
    }
    return count;
}

int NeighbourGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    if (m_Buckets == nullptr || maxIds <= 0)
        return 0;
    int x0 = CellX(minX), z0 = CellZ(minZ), x1 = CellX(maxX), z1 = CellZ(maxZ);
    x0 = x0 > m_Bounds[0] ? x0 : m_Bounds[0];
    z0 = z0 > m_Bounds[1] ? z0 : m_Bounds[1];
    x1 = x1 < m_Bounds[2] ? x1 : m_Bounds[2];
    z1 = z1 < m_Bounds[3] ? z1 : m_Bounds[3];
    if (x0 > x1 || z0 > z1)
        return 0;
    // One AddItem call enters an id once per cell, so a single cell needs no search for repeats.
    if (x0 == x1 && z0 == z1)
        return CollectCell(x0, z0, ids, 0, maxIds, false);

    // A square spiral from the centre cell, so that the cap keeps the nearest ids.
    const int cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    const int64_t extent = int64_t(x1 - x0 + 1) > int64_t(z1 - z0 + 1) ? int64_t(x1 - x0 + 1) : int64_t(z1 - z0 + 1);
    // An odd side lets the square centre on a cell: an extent of 4 becomes 5 and still covers both
    // edges.
    int side = int(extent > kMaxQuerySide ? kMaxQuerySide : extent);
    if ((side & 1) == 0)
        ++side;
    int count = 0;
    int dx = 0, dz = 0, sx = 0, sz = -1;
    const int steps = side * side;
    for (int i = 0; i < steps && count < maxIds; ++i)
    {
        const int x = cx + dx, z = cz + dz;
        // The square can overrun a narrow rectangle; cells outside it use up a step but are not
        // read.
        if (x >= x0 && x <= x1 && z >= z0 && z <= z1)
            count = CollectCell(x, z, ids, count, maxIds, true);
        // Turns at the corners: from (0,0) the walk goes to (1,0), (1,1), (0,1), (-1,1) and so on,
        // finishing the 3 by 3 ring after nine steps.
        if (dx == dz || (dx < 0 && dx == -dz) || (dx > 0 && dx == 1 - dz))
        {
            const int t = sx;
            sx = -sz;
            sz = t;
        }
        dx += sx;
        dz += sz;
    }
    return count;
}
