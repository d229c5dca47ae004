#pragma once

#include <cstdint>

// A spatial hash of the crowd's agents and obstacles over square-ish cells in
// x and z, rebuilt every update. Each item is entered once per cell its
// rectangle covers; buckets chain items through 16-bit links, so one grid
// holds at most 65535 items. Its memory is allocated by Init alone.
class NeighbourGrid
{
public:
    static constexpr uint16_t kEmpty = 0xFFFF;
    static constexpr int kMaxItems = 65535;
    // A query wider than this many cells per side visits only the cells
    // nearest its centre: the walk stays bounded whatever the agents' sizes.
    static constexpr int kMaxQuerySide = 511;

    struct Item
    {
        uint16_t id;
        uint16_t next;
        int16_t x;
        int16_t z;
    };

    NeighbourGrid() = default;
    NeighbourGrid(const NeighbourGrid&) = delete;
    NeighbourGrid& operator=(const NeighbourGrid&) = delete;
    ~NeighbourGrid() { Release(); }

    // False (and the grid as it was) when the memory cannot be had.
    bool Init(int maxItems);
    void Release();
    void Clear(float cellSizeX, float cellSizeZ);
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int GetItemCapacity() const { return m_PoolSize; }
    int GetItemCount() const { return m_PoolUsed; }
    int GetBucketCount() const { return m_BucketCount; }
    int CellX(float x) const { return CellOf(x * m_InvCellSizeX); }
    int CellZ(float z) const { return CellOf(z * m_InvCellSizeZ); }
    // The bucket of a cell; the products wrap as unsigned 32-bit values: the
    // signed products would overflow for far cells.
    uint32_t HashCell(int x, int z) const
    {
        return ((uint32_t(int16_t(x)) * 73856093u) ^ (uint32_t(int16_t(z)) * 19349663u)) & uint32_t(m_BucketCount - 1);
    }

private:
    static int CellOf(float scaled);
    int CollectCell(int x, int z, uint16_t* ids, int count, int maxIds, bool unique) const;

    float m_InvCellSizeX = 1.0f;
    float m_InvCellSizeZ = 1.0f;
    Item* m_Pool = nullptr;
    int m_PoolSize = 0;
    int m_PoolUsed = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    int m_Bounds[4] = {0xFFFF, 0xFFFF, -0xFFFF, -0xFFFF};
};
