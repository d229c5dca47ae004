#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;

// The height grid of a terrain asset. It holds the grid's dimensions and
// scale, from which the terrain's extent follows; the samples and their patch
// tables come with the terrain's drawing and collision.
class Heightmap
{
public:
    explicit Heightmap(TerrainData* owner) : m_Owner(owner) {}
    virtual ~Heightmap() {}

    // (scale.x * (width - 1), scale.y, scale.z * (height - 1)): the terrain's extent in world units.
    Vector3f GetSize() const;

    // The world height of one sample, its coordinates clamped to the grid;
    // 0 for an empty grid.
    float GetHeight(int x, int z) const;
    // The world height at normalised coordinates (0 to 1 across the
    // terrain), over the two triangles of the cell split along its diagonal.
    float GetInterpolatedHeight(float u, float v) const;
    // Sets one raw sample (32766 is the full height); outside the grid, nothing.
    void SetRawHeight(int x, int z, int16_t sample);

    TerrainData* GetOwner() const { return m_Owner; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const Vector3f& GetScale() const { return m_Scale; }
    // A grid of width x height samples, all at zero height.
    void SetResolution(int width, int height);
    void SetScale(const Vector3f& scale) { m_Scale = scale; }

private:
    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
};
