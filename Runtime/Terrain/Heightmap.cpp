#include "Runtime/Terrain/Heightmap.h"

Vector3f Heightmap::GetSize() const
{
    return Vector3f(m_Scale.x * (float)(m_Width - 1), m_Scale.y, m_Scale.z * (float)(m_Height - 1));
}

void Heightmap::SetResolution(int width, int height)
{
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    m_Heights.set_memory_label(kMemTerrain);
    m_Heights.clear();
    m_Heights.ResizeFilled((size_t)m_Width * (size_t)m_Height, 0);
}

float Heightmap::GetHeight(int x, int z) const
{
    if (m_Width < 1 || m_Height < 1)
        return 0.0f;
    x = x < 0 ? 0 : (x >= m_Width ? m_Width - 1 : x);
    z = z < 0 ? 0 : (z >= m_Height ? m_Height - 1 : z);
    // 32766, not 32767: stored samples never reach the top value.
    return (float)m_Heights[(size_t)x * (size_t)m_Height + (size_t)z] * m_Scale.y / 32766.0f;
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    const float fx = (float)(m_Width - 1) * u, fz = (float)(m_Height - 1) * v;
    const int ix = (int)fx, iz = (int)fz;
    const float dx = fx - (float)ix, dz = fz - (float)iz;
    const float h00 = GetHeight(ix, iz), h11 = GetHeight(ix + 1, iz + 1);
    if (dx > dz)
    {
        const float h10 = GetHeight(ix + 1, iz);
        return h00 + dx * (h10 - h00) + dz * (h11 - h10);
    }
    const float h01 = GetHeight(ix, iz + 1);
    return h00 + dx * (h11 - h01) + dz * (h01 - h00);
}

void Heightmap::SetRawHeight(int x, int z, int16_t sample)
{
    if (x >= 0 && x < m_Width && z >= 0 && z < m_Height)
        m_Heights[(size_t)x * (size_t)m_Height + (size_t)z] = sample;
}
