#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavWeldGrid.h"

// The editable polygon mesh one tile is carved in, coordinates relative to
// the tile's centre. Carve regions are cut out of the polygons they apply
// to, the pieces merged back into convex polygons of at most six corners,
// and Finalize cleans up and links neighbours again. One mesh lives inside
// one carve job. Indices are 16-bit and the edge list takes 0xFFFF for none:
// a mesh that would reach 0xFFFF vertices or polygons is refused
// (HasOverflowed) rather than wrapping an index.
class DynamicMesh
{
public:
    struct Poly
    {
        // Per edge e (vertex e to e + 1): 0 none, else neighbour index + 1.
        uint16_t m_Neighbours[6];
        uint16_t m_VertexIDs[6];
        uint8_t m_VertexCount;
        uint8_t m_Status;  // 1 when made by cutting
    };

    // A carve region: the prism of its planes (a point is inside when its
    // distance to every plane is at most 0) over the baked polygons it applies to.
    struct DetailHull
    {
        dynamic_array<Plane> planes{kMemAI};
        dynamic_array<int> polysIds{kMemAI};
    };

    typedef dynamic_array<Vector3f> Polygon;
    typedef std::vector<Polygon> PolygonContainer;
    typedef std::vector<DetailHull> HullContainer;

    // Indices stay below this; the edge list's none.
    static constexpr int kMaxIndex = 0xFFFF;

    explicit DynamicMesh(float tolerance);

    void Reserve(int vertexCount, int polygonCount);
    int AddVertex(const Vector3f& position);
    int FindOrAddVertex(const Vector3f& position);
    void AddPolygonByIndex(const uint16_t* vertexIDs, int count, int data);
    void AddPolygon(const Vector3f* positions, int count, int data, uint8_t status);
    bool ClipPolys(const HullContainer& hulls);
    void Finalize();
    bool HasOverflowed() const { return m_Overflow; }

    // The pieces of one cut, exposed for the tests of their rules.
    static void IntersectPolygon(Polygon& result, dynamic_array<uint8_t>& codes, const Polygon& source,
                                 const dynamic_array<Plane>& planes, float tolerance);
    static void SubtractPolygon(PolygonContainer& result, const Polygon& source, const Polygon& intersection,
                                const dynamic_array<uint8_t>& codes, const dynamic_array<Plane>& planes,
                                float tolerance);
    static void MergePolygons(PolygonContainer& pieces);
    static bool MergePolygonPair(Polygon& merged, const Polygon& a, const Polygon& b);

    dynamic_array<Poly> m_Polygons{kMemAI};
    dynamic_array<Vector3f> m_Vertices{kMemAI};
    dynamic_array<int> m_Data{kMemAI};

private:
    void CollapseDegeneratePolygons();
    void CollapsePolygon(size_t index);
    void RemovePolygon(size_t index);
    void RemoveDuplicateVertices();
    void CompactVertices();
    void ConnectPolygons();

    NavWeldGrid<2048> m_VertexHash;
    float m_Tolerance;
    bool m_Overflow;
};

// The turn test (Q.z - P.z)(R.x - P.x) - (Q.x - P.x)(R.z - P.z): positive at
// every corner of the mesh's polygons.
inline float CarveCross2D(const Vector3f& p, const Vector3f& q, const Vector3f& r)
{
    return (q.z - p.z) * (r.x - p.x) - (q.x - p.x) * (r.z - p.z);
}
