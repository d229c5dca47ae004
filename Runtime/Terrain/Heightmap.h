#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class Heightmap;
class TerrainCollider;
class TerrainData;

// A terrain among its neighbours, as the terrain's renderer sees it: the
// samples of a patch's border normals come from the adjacent terrains.
class TerrainNeighbourLinks
{
public:
    enum Side
    {
        kLeft,    // toward -X
        kRight,   // toward +X
        kBottom,  // toward -Z
        kTop,     // toward +Z
    };
    virtual ~TerrainNeighbourLinks() {}
    // The neighbour on that side whose asset resolves, or null.
    virtual const TerrainNeighbourLinks* GetNeighbour(Side side) const = 0;
    virtual const Heightmap* GetNeighbourHeightmap() const = 0;
};

// Where one vertex attribute goes in a vertex buffer: the first vertex and
// the bytes from one vertex to the next.
struct HeightmapVertexStream
{
    uint8_t* data;
    size_t stride;
};

// The height grid of a terrain asset: 16-bit samples (sample (x, z) is
// element x * height + z, x along world X), the error and height range of
// every patch of every level, and the physics height field the asset's
// colliders share. Positions are local to the terrain.
class Heightmap
{
public:
    static constexpr int kPatchSize = 16;
    static constexpr int kMaxLevels = 10;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // (scale.x * (width - 1), scale.y, scale.z * (height - 1)): the terrain's extent in world units.
    Vector3f GetSize() const;

    // The world height of one sample, its coordinates clamped to the grid;
    // 0 for an empty grid.
    float GetHeight(int x, int z) const;
    // The world height at normalised coordinates (0 to 1 across the
    // terrain), over the two triangles of the cell split along its diagonal
    // from (x, z) to (x + 1, z + 1).
    float GetInterpolatedHeight(float u, float v) const;
    // The unit normal of one sample (a Sobel operator over clamped samples).
    Vector3f CalculateNormal(int x, int z) const;
    // The sample normals around (u, v) blended bilinearly, then normalised
    // (left as it is when its length is 0).
    Vector3f GetInterpolatedNormal(float u, float v) const;

    // The position of a patch in the error table, half its position in the
    // height-range table: levels are stored finest first; -1 outside the grid.
    int GetPatchIndex(int px, int pz, int level) const;
    // The stored error of a patch; 0 outside the table.
    float GetPrecomputedError(int px, int pz, int level) const;
    // A patch's box in terrain space; its height extent is at least 0.0001.
    AABB GetPatchBounds(int px, int pz, int level) const;
    // The root patch's box.
    AABB GetBounds() const;
    // Writes the 17 x 17 vertices of a patch (i along X outer, j along Z
    // inner): positions, normals across terrain borders and coordinates.
    // A patch outside the grid writes nothing.
    void FillPatchVertices(HeightmapVertexStream positions, HeightmapVertexStream normals, HeightmapVertexStream uvs,
                           int px, int pz, int level, const TerrainNeighbourLinks* neighbours) const;

    // The physics height field, made on first use; null without a physics module.
    void* GetPhysicsHeightField();
    // A new height field from the samples, replacing the old one.
    void CreatePhysicsHeightField();
    // A new height field, then every collider built on it is made again.
    void UpdatePhysicsHeightField();
    void AddCollider(TerrainCollider& collider);
    void RemoveCollider(TerrainCollider& collider);

    // Whether the grid holds its invariants: width = height = 16 * 2^levels + 1
    // with levels 0 to 10, as many samples, and full patch tables.
    bool IsValid() const;
    // Whether every scale component is finite, above 0 and at most kMaxScale:
    // past that the terrain's size, bounds and normals leave float's range,
    // and a zero spacing divides by zero in every normal.
    static constexpr float kMaxScale = 1e6f;
    bool HasUsableScale() const;
    // No samples, no patches and no height field (heights read 0).
    void MakeEmpty();

    TerrainData* GetOwner() const { return m_Owner; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const Vector3f& GetScale() const { return m_Scale; }
    const int16_t* GetRawHeights() const { return m_Heights.data(); }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

    // A grid of width x height samples, all at zero height, without patch tables.
    void SetResolution(int width, int height);
    // A whole grid of 16 * 2^levels + 1 samples per side at zero height with
    // its patch tables (all errors 0, every patch flat at 0).
    void SetLevels(int levels);
    void SetScale(const Vector3f& scale) { m_Scale = scale; }
    void SetThickness(float thickness) { m_Thickness = thickness; }
    // Sets one raw sample (32766 is the full height); outside the grid, nothing.
    void SetRawHeight(int x, int z, int16_t sample);
    // Recomputes every patch's height range from the samples (errors stay).
    void RecalculateMinMaxHeights();
    void SetPrecomputedError(int index, float error);

    // The stored fields only (not the owner, colliders or height field).
    void CopyStoredFields(const Heightmap& other);
    void SwapStoredFields(Heightmap& other);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "Heightmap"; }

private:
    int16_t RawHeight(int x, int z) const { return m_Heights[(size_t)x * (size_t)m_Height + (size_t)z]; }
    float GetHeightWithNeighbours(const TerrainNeighbourLinks* links, int x, int z) const;
    Vector3f CalculateNormalWithNeighbours(const TerrainNeighbourLinks* links, int x, int z) const;
    void ReleasePhysicsHeightField();

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    dynamic_array<TerrainCollider*> m_Colliders;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    void* m_PhysicsHeightField = nullptr;
};

// A sample coordinate inside [-1, last + 1] (NaN gives -1).
inline float ClampSampleCoordinate(float f, int last)
{
    return f >= -1.0f ? (f <= (float)last + 1.0f ? f : (float)last + 1.0f) : -1.0f;
}

// Inline: the hottest query of the terrain (trees, details, navigation and
// scripts ask it for every point they place).
inline float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    if (m_Width < 1 || m_Height < 1)
        return 0.0f;
    const int lastX = m_Width - 1, lastZ = m_Height - 1;
    // Kept where the conversion to int is defined: anything past the grid's
    // edge reads the edge.
    const float fx = ClampSampleCoordinate((float)lastX * u, lastX);
    const float fz = ClampSampleCoordinate((float)lastZ * v, lastZ);
    const int ix = (int)fx, iz = (int)fz;
    const float dx = fx - (float)ix, dz = fz - (float)iz;
    // Each coordinate clamped once, as GetHeight would clamp it at each read.
    const int x0 = ix < 0 ? 0 : (ix > lastX ? lastX : ix), x1 = ix + 1 > lastX ? lastX : (ix + 1 < 0 ? 0 : ix + 1);
    const int z0 = iz < 0 ? 0 : (iz > lastZ ? lastZ : iz), z1 = iz + 1 > lastZ ? lastZ : (iz + 1 < 0 ? 0 : iz + 1);
    const int16_t* heights = m_Heights.data();
    const size_t column = (size_t)m_Height;
    const float h00 = (float)heights[(size_t)x0 * column + (size_t)z0];
    const float h11 = (float)heights[(size_t)x1 * column + (size_t)z1];
    float raw;
    if (dx > dz)
    {
        const float h10 = (float)heights[(size_t)x1 * column + (size_t)z0];
        raw = h00 + dx * (h10 - h00) + dz * (h11 - h10);
    }
    else
    {
        const float h01 = (float)heights[(size_t)x0 * column + (size_t)z1];
        raw = h00 + dx * (h11 - h01) + dz * (h01 - h00);
    }
    // 32766, not 32767: stored samples never reach the top value.
    return raw * (m_Scale.y / 32766.0f);
}
