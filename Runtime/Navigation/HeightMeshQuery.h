#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/HeightMeshData.h"

class Object;

// Lifts points moving on the nav mesh onto the finer ground of each loaded
// surface: its height meshes and terrains. Surfaces are added and removed on
// the main thread; GetHeight is called from the crowd's jobs at once. The jobs
// never look objects up: terrain references are resolved on the main thread
// (when a surface is set and by ResolveTerrains before each crowd update), and
// GetHeight reads only that resolved list, from which a destroyed terrain data
// has been dropped.
class HeightMeshQuery
{
public:
    HeightMeshQuery();
    virtual ~HeightMeshQuery();

    // The manager passes walkableClimb x 1.05 and the cell size; half sizes
    // below 0.001 become 0.001.
    void Init(float verticalOffset, float sampleHalfSize);
    // The lists stay the asset's and must outlive the entry. Two empty lists change nothing.
    void SetData(int surfaceId, const HeightMeshData* heightMeshes, int heightMeshCount,
                 const HeightmapData* heightmaps, int heightmapCount);
    void RemoveData(int surfaceId);
    // Main thread only: looks the terrain data of every surface up again.
    void ResolveTerrains();

    // The position's y is changed only when the result is true.
    bool GetHeight(Vector3f& position) const;
    bool HeightMeshHeight(const Vector3f& q, float& height) const;
    bool TerrainHeight(const Vector3f& q, float& height) const;

    float GetVerticalOffset() const { return m_VerticalOffset; }
    float GetSampleHalfSize() const { return m_SampleHalfSize; }
    bool HasData() const { return m_Entries.size() != 0; }
    size_t ResolvedTerrainCount() const { return m_Terrains.size(); }

private:
    struct Entry
    {
        int surfaceId;
        const HeightMeshData* heightMeshes;
        int heightMeshCount;
        const HeightmapData* heightmaps;
        int heightmapCount;
    };
    struct ResolvedTerrain
    {
        Vector3f position;
        const Object* terrainData;
    };

    void MeshHeight(const HeightMeshData& mesh, const Vector3f& q, float& best) const;

    dynamic_array<Entry> m_Entries;  // ascending surface id
    float m_VerticalOffset;
    float m_SampleHalfSize;
    dynamic_array<ResolvedTerrain> m_Terrains;  // in entry order, then heightmap order
};

// The highest point of triangle abc inside the square of half size r around
// q in xz; false when the triangle misses the square.
bool ClipTriangleHeight(const Vector3f& q, const Vector3f& a, const Vector3f& b, const Vector3f& c, float r,
                        float& height);
// Keeps the part of a polygon with normal . v + d >= 0; the new vertex count.
int ClipPolygonByPlane(const Vector3f* in, int count, Vector3f* out, const Vector3f& normal, float d);
