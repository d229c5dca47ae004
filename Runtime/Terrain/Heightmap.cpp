/*
 * Stores a terrain's height samples with per-patch error and min/max tables, and derives heights,
 * normals, patch vertices, bounds and a physics height field from them. SetLevels sizes the
 * samples and both tables together, and IsValid checks that they still agree before code that
 * reads without clamping runs. Samples lie in one array with z running fastest, an order that the
 * vertex and physics code rely on. Writing samples updates nothing else: RecalculateMinMaxHeights
 * must follow for the bounds, and UpdatePhysicsHeightField for the physics field and the
 * registered colliders.
 */
#include "Runtime/Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/TerrainCollider.h"

namespace
{
// 32766, not 32767: stored samples never reach the top value.
constexpr float kSampleRange = 32766.0f;

// last must not be negative: with last = -1 a value of 0 would come back as -1. Callers rule out
// an empty grid first.
inline int Clamp(int value, int last)
{
    return value < 0 ? 0 : (value > last ? last : value);
}

// Patches of all levels up to and including the root: (4^(levels + 1) - 1) / 3.
inline size_t PatchCount(int levels)
{
    // For levels = 2 this is (64 - 1) / 3 = 21: 16 patches at level 0, 4 at level 1 and the root.
    return (((size_t)1 << (2 * (levels + 1))) - 1) / 3;
}
}  // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner),
      m_Heights(kMemTerrain),
      m_PrecomputedError(kMemTerrain),
      m_MinMaxPatchHeights(kMemTerrain),
      m_Colliders(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // The colliders are let go without being told: they go with the asset.
    m_Colliders.clear();
    ReleasePhysicsHeightField();
}

// Samples sit on the corners of the cells, so the extent is one spacing less than the sample
// count: 65 samples 2 units apart span 128. The y part is the full height range, not a spacing.
Vector3f Heightmap::GetSize() const
{
    return Vector3f(m_Scale.x * (float)std::max(m_Width - 1, 0), m_Scale.y,
                    m_Scale.z * (float)std::max(m_Height - 1, 0));
}

// Leaves both patch tables empty, so IsValid fails until SetLevels has sized them.
void Heightmap::SetResolution(int width, int height)
{
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    // Cleared before the resize so that no old sample is carried over into the new grid.
    m_Heights.clear();
    m_Heights.ResizeFilled((size_t)m_Width * (size_t)m_Height, 0);
    m_PrecomputedError.clear();
    m_MinMaxPatchHeights.clear();
}

// The side is a whole number of patches plus one closing sample: a patch size of 16 at 2 levels
// gives 16 * 4 + 1 = 65. All heights start again at 0.
void Heightmap::SetLevels(int levels)
{
    levels = Clamp(levels, kMaxLevels);
    const int side = (kPatchSize << levels) + 1;
    SetResolution(side, side);
    m_Levels = levels;
    // Has to come after SetResolution, which empties these tables. The min/max table takes two
    // floats per patch.
    m_PrecomputedError.ResizeFilled(PatchCount(levels), 0.0f);
    m_MinMaxPatchHeights.ResizeFilled(PatchCount(levels) * 2, 0.0f);
}

// Frees the storage, after which IsValid fails. The colliders, scale and thickness are kept.
void Heightmap::MakeEmpty()
{
    ReleasePhysicsHeightField();
    m_Heights.ClearAndFree();
    m_PrecomputedError.ClearAndFree();
    m_MinMaxPatchHeights.ClearAndFree();
    m_Width = 0;
    m_Height = 0;
    m_Levels = 0;
}

bool Heightmap::IsValid() const
{
    // The range is checked first because the level is used as a shift count below.
    if (m_Levels < 0 || m_Levels > kMaxLevels)
        return false;
    const int side = (kPatchSize << m_Levels) + 1;
    return m_Width == side && m_Height == side && m_Heights.size() == (size_t)side * (size_t)side &&
           m_PrecomputedError.size() == PatchCount(m_Levels) && m_MinMaxPatchHeights.size() == 2 * PatchCount(m_Levels);
}

bool Heightmap::HasUsableScale() const
{
    for (float component : {m_Scale.x, m_Scale.y, m_Scale.z})
        if (!(component > 0.0f && component <= kMaxScale))
            return false;
    return true;
}

// Coordinates outside the grid read the nearest edge sample, and an empty grid reads 0. With a
// height scale of 600, a sample of 16383 gives 16383 * 600 / 32766 = 300.
float Heightmap::GetHeight(int x, int z) const
{
    if (m_Width < 1 || m_Height < 1)
        return 0.0f;
    return (float)RawHeight(Clamp(x, m_Width - 1), Clamp(z, m_Height - 1)) * m_Scale.y / kSampleRange;
}

// Takes the slope from the eight samples around the point, weighted 1, 2, 1 on each side. At the
// border the clamped indices repeat the edge sample; CalculateNormalWithNeighbours reads across to
// the next terrain instead.
Vector3f Heightmap::CalculateNormal(int x, int z) const
{
    if (m_Width < 1 || m_Height < 1)
        return Vector3f(0.0f, 1.0f, 0.0f);
    const int xl = Clamp(x - 1, m_Width - 1), xc = Clamp(x, m_Width - 1), xr = Clamp(x + 1, m_Width - 1);
    const int zb = Clamp(z - 1, m_Height - 1), zc = Clamp(z, m_Height - 1), zt = Clamp(z + 1, m_Height - 1);
    const float s = m_Scale.y / kSampleRange;
    const float gx = s *
                     (float)((RawHeight(xr, zb) + 2 * RawHeight(xr, zc) + RawHeight(xr, zt)) -
                             (RawHeight(xl, zb) + 2 * RawHeight(xl, zc) + RawHeight(xl, zt))) /
                     m_Scale.x;
    const float gz = s *
                     (float)((RawHeight(xl, zt) + 2 * RawHeight(xc, zt) + RawHeight(xr, zt)) -
                             (RawHeight(xl, zb) + 2 * RawHeight(xc, zb) + RawHeight(xr, zb))) /
                     m_Scale.z;
    // The weights add up to 4 and the two sides are two spacings apart, so gx and gz are 8 times
    // the slope, and 8 is the matching y. A rise of 1 per unit along x gives gx = 8 and a normal
    // of about (-0.707, 0.707, 0).
    return Normalize(Vector3f(-gx, 8.0f, -gz));
}

// Blends the normals of the four samples around the point; u and v run from 0 to 1 over the grid.
// On the last row or column the + 1 neighbours are clamped back by CalculateNormal.
Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    // Clamped to the grid before the conversion to int: far coordinates read
    // the edge's normal (NaN the first sample's).
    const auto clamp = [](float f, int last) { return f >= 0.0f ? std::min(f, (float)std::max(last, 0)) : 0.0f; };
    const float fx = clamp((float)(m_Width - 1) * u, m_Width - 1);
    const float fz = clamp((float)(m_Height - 1) * v, m_Height - 1);
    const int ix = (int)fx, iz = (int)fz;
    const float dx = fx - (float)ix, dz = fz - (float)iz;
    const Vector3f n00 = CalculateNormal(ix, iz), n10 = CalculateNormal(ix + 1, iz);
    const Vector3f n01 = CalculateNormal(ix, iz + 1), n11 = CalculateNormal(ix + 1, iz + 1);
    const Vector3f n = (1.0f - dz) * ((1.0f - dx) * n00 + dx * n10) + dz * ((1.0f - dx) * n01 + dx * n11);
    // A blend of differing unit vectors is shorter than 1, so it is scaled back to unit length; a
    // zero sum is returned as it is.
    const float length = Magnitude(n);
    return length > 0.0f ? n / length : n;
}

// Numbers the patches level by level, finest first, and row by row within a level. This is the
// index for both patch tables and for SetPrecomputedError.
int Heightmap::GetPatchIndex(int px, int pz, int level) const
{
    // -1 for a patch outside the grid's levels, which every table refuses.
    if (m_Levels < 0 || m_Levels > kMaxLevels || level < 0 || level > m_Levels)
        return -1;
    const int patches = 1 << (m_Levels - level);
    if (px < 0 || pz < 0 || px >= patches || pz >= patches)
        return -1;
    int index = px + pz * (1 << (m_Levels - level));
    // Skips the finer levels. With m_Levels = 2, patch (1, 1) of level 1 is 1 + 1 * 2 = 3 within
    // its level and 16 + 3 = 19 overall.
    for (int i = 0; i < level; ++i)
        index += 1 << (2 * (m_Levels - i));
    return index;
}

float Heightmap::GetPrecomputedError(int px, int pz, int level) const
{
    const int index = GetPatchIndex(px, pz, level);
    return index >= 0 && (size_t)index < m_PrecomputedError.size() ? m_PrecomputedError[(size_t)index] : 0.0f;
}

// The box is relative to the terrain's origin. Its heights come from the min/max table, so they
// are as old as the last RecalculateMinMaxHeights; without a table entry they count as 0.
AABB Heightmap::GetPatchBounds(int px, int pz, int level) const
{
    const int index = GetPatchIndex(px, pz, level);
    float mn = 0.0f, mx = 0.0f;
    if (index >= 0 && (size_t)index * 2 + 1 < m_MinMaxPatchHeights.size())
    {
        mn = m_MinMaxPatchHeights[(size_t)index * 2];
        mx = m_MinMaxPatchHeights[(size_t)index * 2 + 1];
    }
    const float span = (float)(kPatchSize << level);
    const float x0 = (float)px * span * m_Scale.x, x1 = (float)(px + 1) * span * m_Scale.x;
    const float z0 = (float)pz * span * m_Scale.z, z1 = (float)(pz + 1) * span * m_Scale.z;
    AABB bounds;
    bounds.m_Center = Vector3f((x0 + x1) * 0.5f, (mx + mn) * m_Scale.y * 0.5f, (z0 + z1) * 0.5f);
    // A flat patch still gets a small vertical extent, so that its box never has zero thickness.
    bounds.m_Extent = Vector3f((x1 - x0) * 0.5f, std::max((mx - mn) * m_Scale.y * 0.5f, 0.0001f), (z1 - z0) * 0.5f);
    return bounds;
}

AABB Heightmap::GetBounds() const
{
    // At level m_Levels a single patch covers the whole grid.
    return GetPatchBounds(0, 0, m_Levels);
}

// Reads a sample that may lie past the edge, moving to the neighbouring terrain there. The x step
// comes first and moves links along with map, so a corner is reached through the left or right
// neighbour's own bottom or top link. Where a link or its heightmap is missing the coordinate
// stays outside and GetHeight clamps it.
float Heightmap::GetHeightWithNeighbours(const TerrainNeighbourLinks* links, int x, int z) const
{
    const Heightmap* map = this;
    if (links != nullptr)
    {
        if (x < 0)
            if (const TerrainNeighbourLinks* left = links->GetNeighbour(TerrainNeighbourLinks::kLeft))
                if (const Heightmap* other = left->GetNeighbourHeightmap())
                {
                    links = left;
                    map = other;
                    // Neighbours share their border samples: with 65 samples a side, x = -1
                    // becomes 63, because the left terrain's sample 64 is this one's sample 0.
                    x += other->m_Width - 1;
                }
        if (x >= map->m_Width)
            if (const TerrainNeighbourLinks* right = links->GetNeighbour(TerrainNeighbourLinks::kRight))
                if (const Heightmap* other = right->GetNeighbourHeightmap())
                {
                    // The width of the map being left is needed here, so this comes before map
                    // changes: with 65 samples, x = 65 becomes 1 on the right.
                    x -= map->m_Width - 1;
                    links = right;
                    map = other;
                }
        if (z < 0)
            if (const TerrainNeighbourLinks* bottom = links->GetNeighbour(TerrainNeighbourLinks::kBottom))
                if (const Heightmap* other = bottom->GetNeighbourHeightmap())
                {
                    links = bottom;
                    map = other;
                    z += other->m_Height - 1;
                }
        if (z >= map->m_Height)
            if (const TerrainNeighbourLinks* top = links->GetNeighbour(TerrainNeighbourLinks::kTop))
                if (const Heightmap* other = top->GetNeighbourHeightmap())
                {
                    z -= map->m_Height - 1;
                    map = other;
                }
    }
    return map->GetHeight(x, z);
}

// Uses the same weights as CalculateNormal, but over heights that may come from adjoining
// terrains, so that shading can continue across the seam. The first index of h runs along x, the
// second along z.
Vector3f Heightmap::CalculateNormalWithNeighbours(const TerrainNeighbourLinks* links, int x, int z) const
{
    float h[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            h[i][j] = GetHeightWithNeighbours(links, x + i - 1, z + j - 1);
    // The samples are world heights already: only the spacing divides.
    const float gx = ((h[2][0] + 2.0f * h[2][1] + h[2][2]) - (h[0][0] + 2.0f * h[0][1] + h[0][2])) / m_Scale.x;
    const float gz = ((h[0][2] + 2.0f * h[1][2] + h[2][2]) - (h[0][0] + 2.0f * h[1][0] + h[2][0])) / m_Scale.z;
    return Normalize(Vector3f(-gx, 8.0f, -gz));
}

// Writes (kPatchSize + 1) squared vertices, x in the outer loop and z in the inner. Each stream
// has its own stride, so they may be interleaved in one buffer, but all must have room for every
// vertex.
void Heightmap::FillPatchVertices(HeightmapVertexStream positions, HeightmapVertexStream normals,
                                  HeightmapVertexStream uvs, int px, int pz, int level,
                                  const TerrainNeighbourLinks* neighbours) const
{
    // The reads below are unclamped: only a patch of a whole grid is written.
    if (!IsValid() || level < 0 || level > m_Levels || px < 0 || pz < 0 || px >= (1 << (m_Levels - level)) ||
        pz >= (1 << (m_Levels - level)))
        return;
    // A coarser level takes every step-th sample: with a patch size of 16, level 1 and px = 1, i =
    // 3 gives a = 19 and x = 38.
    const int step = 1 << level;
    const float sx = (float)step * m_Scale.x, sy = m_Scale.y / kSampleRange, sz = (float)step * m_Scale.z;
    const float gxScale = sy / m_Scale.x, gzScale = sy / m_Scale.z;
    const float invW = 1.0f / (float)(m_Width - 1), invH = 1.0f / (float)(m_Height - 1);
    const int16_t* heights = m_Heights.data();
    const size_t column = (size_t)m_Height;
    for (int i = 0; i <= kPatchSize; ++i)
    {
        const int a = kPatchSize * px + i;
        const int x = a * step;
        const int16_t* row = heights + (size_t)x * column;
        // Normals read one sample to either side, so the outermost rows and columns need the
        // slower path through the neighbours.
        const bool innerX = x > 0 && x < m_Width - 1;
        for (int j = 0; j <= kPatchSize; ++j)
        {
            const int b = kPatchSize * pz + j;
            const int z = b * step;
            const size_t vertex = (size_t)(i * (kPatchSize + 1) + j);
            float* p = (float*)(positions.data + vertex * positions.stride);
            p[0] = sx * (float)a;
            p[1] = (float)row[z] * sy;
            p[2] = sz * (float)b;
            float* uv = (float*)(uvs.data + vertex * uvs.stride);
            uv[0] = (float)x * invW;
            uv[1] = (float)z * invH;
            Vector3f n;
            if (innerX && z > 0 && z < m_Height - 1)
            {
                // Inside the grid no neighbour is reached and nothing clamps.
                const int16_t* l = row - column + z;
                const int16_t* c = row + z;
                const int16_t* r = row + column + z;
                // The neighbouring samples are taken at full resolution whatever the step, so a
                // grid point keeps the same normal at each level.
                const float gx = (float)((r[-1] + 2 * r[0] + r[1]) - (l[-1] + 2 * l[0] + l[1])) * gxScale;
                const float gz = (float)((l[1] + 2 * c[1] + r[1]) - (l[-1] + 2 * c[-1] + r[-1])) * gzScale;
                // 64 is the square of the fixed y part, 8; the sum is therefore never 0.
                const float inverse = 1.0f / std::sqrt(gx * gx + 64.0f + gz * gz);
                n = Vector3f(-gx * inverse, 8.0f * inverse, -gz * inverse);
            }
            else
                n = CalculateNormalWithNeighbours(neighbours, x, z);
            float* out = (float*)(normals.data + vertex * normals.stride);
            out[0] = n.x;
            out[1] = n.y;
            out[2] = n.z;
        }
    }
}

// Writes outside the grid are ignored.
void Heightmap::SetRawHeight(int x, int z, int16_t sample)
{
    if (x >= 0 && x < m_Width && z >= 0 && z < m_Height)
        m_Heights[(size_t)x * (size_t)m_Height + (size_t)z] = sample;
}

// Takes an index from GetPatchIndex; its -1 for an invalid patch is ignored here.
void Heightmap::SetPrecomputedError(int index, float error)
{
    if (index >= 0 && (size_t)index < m_PrecomputedError.size())
        m_PrecomputedError[(size_t)index] = error;
}

// Fills the table behind GetPatchBounds by scanning all samples anew for each level. Values are
// stored as fractions of the height range, so a change of m_Scale.y needs no recalculation.
void Heightmap::RecalculateMinMaxHeights()
{
    if (!IsValid())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int patches = 1 << (m_Levels - level);
        const int span = kPatchSize << level;
        for (int pz = 0; pz < patches; ++pz)
            for (int px = 0; px < patches; ++px)
            {
                int lo = 32767, hi = -32768;
                // Both ends are included because adjacent patches share their border samples;
                // leaving out the last one could let a patch's surface rise out of its box.
                for (int x = px * span; x <= (px + 1) * span; ++x)
                    for (int z = pz * span; z <= (pz + 1) * span; ++z)
                    {
                        lo = std::min<int>(lo, RawHeight(x, z));
                        hi = std::max<int>(hi, RawHeight(x, z));
                    }
                const size_t index = (size_t)GetPatchIndex(px, pz, level);
                m_MinMaxPatchHeights[index * 2] = (float)lo / kSampleRange;
                m_MinMaxPatchHeights[index * 2 + 1] = (float)hi / kSampleRange;
            }
    }
}

// Built on first use. It can still return null, without a physics module or with an invalid grid,
// and the next call then tries again.
void* Heightmap::GetPhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightField();
    return m_PhysicsHeightField;
}

void Heightmap::ReleasePhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    if (IPhysics* physics = GetPhysicsInterface())
        physics->ReleaseKitObject(m_PhysicsHeightField);
    // Forgetting the pointer makes a second release do nothing and lets GetPhysicsHeightField
    // build a new one.
    m_PhysicsHeightField = nullptr;
}

// Without a physics module the method leaves before touching the present field. Otherwise the old
// field is released first, even if the grid then turns out to be invalid.
void Heightmap::CreatePhysicsHeightField()
{
    IPhysics* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return;
    ReleasePhysicsHeightField();
    // An emptied or damaged grid gets no height field at all.
    if (!IsValid())
        return;
    const size_t count = (size_t)m_Width * (size_t)m_Height;
    dynamic_array<PhysicsKitHeightFieldSample> samples(kMemTempAlloc);
    // The memory starts out unset, so the loop below has to write each sample's height and both
    // material indices.
    samples.resize_uninitialized(count);
    const int16_t* heights = m_Heights.data();
    for (size_t i = 0; i < count; ++i)
    {
        samples[i].height = heights[i];
        // Material 0 with the tessellation flag set.
        samples[i].materialIndex0 = 0x80;
        samples[i].materialIndex1 = 0;
    }
    PhysicsKitHeightFieldDesc desc;
    // Rows run along x and columns along z, matching the storage order, which is why the heights
    // can be copied straight through.
    desc.nbRows = (uint32_t)m_Width;
    desc.nbColumns = (uint32_t)m_Height;
    desc.samples.count = (uint32_t)count;
    desc.samples.stride = sizeof(PhysicsKitHeightFieldSample);
    // The description merely points at the temporary array, which must therefore outlive the
    // CreateHeightField call.
    desc.samples.data = samples.data();
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    m_PhysicsHeightField = physics->CreateHeightField(desc);
}

// Call after changing heights: the field is replaced first, then each registered collider makes
// its shape again.
void Heightmap::UpdatePhysicsHeightField()
{
    CreatePhysicsHeightField();
    // The loop runs over a copy, since a CreateShape that led to AddCollider or RemoveCollider
    // would change m_Colliders during the walk.
    const dynamic_array<TerrainCollider*> colliders(m_Colliders);
    for (TerrainCollider* collider : colliders)
        collider->CreateShape(nullptr);
}

// Removing first keeps a collider from being listed twice. The list holds plain pointers and owns
// nothing, so a collider must be removed before it is destroyed.
void Heightmap::AddCollider(TerrainCollider& collider)
{
    // The newest collider is rebuilt first when the height field changes.
    RemoveCollider(collider);
    TerrainCollider* const entry = &collider;
    m_Colliders.insert(m_Colliders.begin(), &entry, &entry + 1);
}

void Heightmap::RemoveCollider(TerrainCollider& collider)
{
    TerrainCollider** found = std::find(m_Colliders.begin(), m_Colliders.end(), &collider);
    if (found != m_Colliders.end())
        m_Colliders.erase(found);
}

// The owner, the colliders and the physics height field stay with this object, so an existing
// field still shows the old samples until UpdatePhysicsHeightField runs.
void Heightmap::CopyStoredFields(const Heightmap& other)
{
    m_Heights = other.m_Heights;
    m_PrecomputedError = other.m_PrecomputedError;
    m_MinMaxPatchHeights = other.m_MinMaxPatchHeights;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_Levels = other.m_Levels;
    m_Thickness = other.m_Thickness;
    m_Scale = other.m_Scale;
}

// Exchanges the same fields that CopyStoredFields copies, and the two lists must be kept in step.
// As there, each side keeps its own physics field, which then no longer matches its samples.
void Heightmap::SwapStoredFields(Heightmap& other)
{
    m_Heights.swap(other.m_Heights);
    m_PrecomputedError.swap(other.m_PrecomputedError);
    m_MinMaxPatchHeights.swap(other.m_MinMaxPatchHeights);
    std::swap(m_Width, other.m_Width);
    std::swap(m_Height, other.m_Height);
    std::swap(m_Levels, other.m_Levels);
    std::swap(m_Thickness, other.m_Thickness);
    std::swap(m_Scale, other.m_Scale);
}
