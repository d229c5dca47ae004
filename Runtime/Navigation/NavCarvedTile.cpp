/*
 * Rebuilds a baked navigation tile with box and capsule shapes cut out of it. BuildCarvedTile
 * reads the baked sections, turns the shapes into convex sets of planes, and combines these with
 * the baked detail surface into the regions that cut the polygon mesh. New polygons then get
 * heights and clipped detail, the section sizes are summed, and WriteTile fills one block laid out
 * from those sums. Meshes and planes are worked on relative to the tile centre, and world
 * coordinates come back on writing. The counting loop and WriteTile choose the detail of a polygon
 * by the same three cases and must change together.
 */
#include "Runtime/Navigation/NavCarvedTile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavDetailMesh.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"
#include "Runtime/Navigation/NavTileFormat.h"

namespace
{
// The carve bounds reach this many agent radii (heights below) past the
// shape: a diagonal of the radius square.
constexpr float kCarveBoundsScale = 1.415f;
// The mesh welds, snaps and judges thinness at the tile size times 2^-14.
constexpr float kToleranceScale = 6.1035156e-5f;
// The hull outline drops corners nearer than this many agent radii.
constexpr float kHullSimplifyScale = 0.1f;
// Below this length the computed up direction is too short to normalize, and world up is used
// instead.
constexpr float kMinimumLength = 1e-5f;
// cos 10 degrees: a shape tilted further is also bounded by horizontal planes.
constexpr float kUprightCosine = 0.9848077f;
// 1 / cos 22.5 degrees: an octagon around a circle.
constexpr float kOctagonScale = 1.0823922f;
// The sine and cosine of 45 degrees, used for the slanted rings of the capsule hull.
constexpr float kHalfSqrt2 = 0.70710677f;
// Border edges lie within this of the tile bounds.
constexpr float kBorderDistance = 0.01f;
// A detail vertex on a polygon edge lies within this squared distance.
constexpr float kDetailEdgeDistanceSqr = 1e-4f;
constexpr int kHeaderSize = int(sizeof(NavTileHeader));

// Kept in 64 bits so that the sums can be checked against the format's limits before WriteTile
// narrows them.
struct MeshCounts
{
    int64_t verts = 0;
    int64_t polys = 0;
    int64_t detailVerts = 0;
    int64_t detailTris = 0;
};

// Both ends must be near the target: an edge that only touches the border with one end is not a
// border edge.
bool NearBoth(float a, float b, float target)
{
    return std::max(std::fabs(a - target), std::fabs(b - target)) < kBorderDistance;
}

// Gives the code for the tile side an edge lies on, or 0 for an edge inside the tile. The
// direction is tested along with the position, so an edge on the maximum x side counts only if it
// runs towards smaller z. The first match wins.
uint16_t BorderCode(const Vector3f& a, const Vector3f& b, const NavTileHeader& header)
{
    if (b.z - a.z < 0.0f && NearBoth(a.x, b.x, header.bmax[0]))
        return 0x8000;
    if (b.x - a.x > 0.0f && NearBoth(a.z, b.z, header.bmax[2]))
        return 0x8002;
    if (b.z - a.z > 0.0f && NearBoth(a.x, b.x, header.bmin[0]))
        return 0x8004;
    if (b.x - a.x < 0.0f && NearBoth(a.z, b.z, header.bmin[2]))
        return 0x8006;
    return 0;
}

// The pieces of one rebuild that own memory, released on every return.
struct CarveWork
{
    DetailMesh detail;
    DynamicMesh::HullContainer regions;
    dynamic_array<ClippedDetailMesh*> clipped{kMemAI};
    // The container holds raw pointers, so the clipped meshes have to be released explicitly.
    ~CarveWork() { FreeClippedDetailMeshes(clipped); }
};

// Expects a zeroed block of exactly the size implied by counts. The counts must come from this
// same mesh and clipped list, since nothing here checks for the end of the block.
void WriteTile(unsigned char* block, const NavTileSections& tile, const DynamicMesh& mesh,
               const dynamic_array<ClippedDetailMesh*>& clipped, const Vector3f& centre, const MeshCounts& counts)
{
    const NavTileHeader& baked = *tile.header;
    // Starting from the baked header keeps the fields that carving doesn't change, such as the
    // tile bounds.
    NavTileHeader header = baked;
    header.polyCount = int32_t(counts.polys);
    header.vertCount = int32_t(counts.verts);
    header.detailMeshCount = int32_t(counts.polys);
    header.detailVertCount = int32_t(counts.detailVerts);
    header.detailTriCount = int32_t(counts.detailTris);
    // No tree nodes are written, and the block size has no room for them.
    header.bvNodeCount = 0;
    memcpy(block, &header, sizeof(header));

    float* verts = reinterpret_cast<float*>(block + kHeaderSize);
    // The sections follow each other without gaps: 12 bytes a vertex, 32 a polygon, 12 a detail
    // record, 12 a detail vertex and 8 a detail triangle. The 44 used below is a polygon together
    // with its detail record.
    NavPoly* polys = reinterpret_cast<NavPoly*>(block + kHeaderSize + 12 * counts.verts);
    NavPolyDetail* details =
        reinterpret_cast<NavPolyDetail*>(block + kHeaderSize + 12 * counts.verts + 32 * counts.polys);
    float* detailVerts = reinterpret_cast<float*>(block + kHeaderSize + 12 * counts.verts + 44 * counts.polys);
    NavDetailTri* detailTris = reinterpret_cast<NavDetailTri*>(detailVerts + 3 * counts.detailVerts);

    for (size_t i = 0; i < mesh.m_Vertices.size(); ++i)
    {
        const Vector3f v = mesh.m_Vertices[i] + centre;
        verts[3 * i + 0] = v.x;
        verts[3 * i + 1] = v.y;
        verts[3 * i + 2] = v.z;
    }
    // The modulo closes the outline: in a polygon of five vertices, k = 5 gives vertex 0 again.
    auto worldVertex = [&](const DynamicMesh::Poly& poly, int k)
    { return mesh.m_Vertices[poly.m_VertexIDs[k % poly.m_VertexCount]] + centre; };
    uint32_t vertBase = 0, triBase = 0;
    for (size_t p = 0; p < mesh.m_Polygons.size(); ++p)
    {
        const DynamicMesh::Poly& source = mesh.m_Polygons[p];
        // The mesh data holds the baked polygon index given to AddPolygonByIndex, so a cut piece
        // still finds the polygon it came from.
        const int bakedIndex = mesh.m_Data[p];
        const NavPoly& bakedPoly = tile.polys[bakedIndex];
        NavPoly& poly = polys[p];
        const int n = source.m_VertexCount;
        for (int k = 0; k < kNavMaxPolyVerts; ++k)
        {
            poly.verts[k] = k < n ? source.m_VertexIDs[k] : 0;
            poly.neis[k] = k < n ? source.m_Neighbours[k] : 0;
        }
        // Flags are derived from the area alone: area 3 gives 8. The mask keeps the shift below
        // 32.
        poly.flags = 1u << (bakedPoly.area & 31);
        poly.vertCount = uint8_t(n);
        poly.area = bakedPoly.area;
        for (int e = 0; e < n; ++e)
        {
            // Only an edge without a neighbour inside the mesh can be on the tile border, so
            // existing links are not overwritten.
            if (poly.neis[e] == 0)
                poly.neis[e] = BorderCode(worldVertex(source, e), worldVertex(source, e + 1), baked);
        }

        NavPolyDetail& detail = details[p];
        const ClippedDetailMesh* own = clipped[p];
        // Three cases: status 0 copies the baked detail, a polygon with a clipped mesh writes that
        // mesh, and the rest get a plain triangle fan.
        if (source.m_Status == 0)
        {
            const NavPolyDetail& bakedDetail = tile.details[bakedIndex];
            detail.vertBase = vertBase;
            detail.triBase = triBase;
            detail.vertCount = bakedDetail.vertCount;
            detail.triCount = bakedDetail.triCount;
            // Vertices and triangles are copied as they are; only the two bases change, to the
            // position in the new sections.
            memcpy(detailVerts + 3 * vertBase, tile.detailVerts + 3 * bakedDetail.vertBase,
                   12 * size_t(bakedDetail.vertCount));
            memcpy(detailTris + triBase, tile.detailTris + bakedDetail.triBase, 8 * size_t(bakedDetail.triCount));
            vertBase += bakedDetail.vertCount;
            triBase += bakedDetail.triCount;
        }
        else if (own != nullptr)
        {
            const size_t count = own->vertices.size();
            detail.vertBase = vertBase;
            detail.triBase = triBase;
            detail.vertCount = uint16_t(count);
            detail.triCount = uint16_t(own->triangles.size() / 3);
            // One bit per polygon edge for each detail vertex. A vertex at a corner is near two
            // edges and carries both bits.
            dynamic_array<uint8_t> edgeMask(count, 0, kMemAI);
            for (size_t i = 0; i < count; ++i)
            {
                const Vector3f& v = own->vertices[i];
                detailVerts[3 * (vertBase + i) + 0] = v.x;
                detailVerts[3 * (vertBase + i) + 1] = v.y;
                detailVerts[3 * (vertBase + i) + 2] = v.z;
                for (int e = 0; e < n; ++e)
                {
                    // The detail vertices are already in world coordinates, so the polygon corners
                    // have to be brought there too before measuring.
                    const Vector3f a = worldVertex(source, e), b = worldVertex(source, e + 1);
                    float t;
                    if (PointSegmentDistanceSqr2D(v.GetPtr(), a.GetPtr(), b.GetPtr(), t) < kDetailEdgeDistanceSqr)
                        edgeMask[i] = uint8_t(edgeMask[i] | (1u << e));
                }
            }
            for (size_t t = 0; t < size_t(detail.triCount); ++t)
            {
                const uint16_t i0 = own->triangles[3 * t], i1 = own->triangles[3 * t + 1],
                               i2 = own->triangles[3 * t + 2];
                NavDetailTri& tri = detailTris[triBase + t];
                // Indices below n mean the polygon's own corners, so detail vertices start at n:
                // in a polygon of four, detail vertex 2 is written as 6.
                tri.index[0] = uint16_t(i0 + n);
                tri.index[1] = uint16_t(i1 + n);
                tri.index[2] = uint16_t(i2 + n);
                // A triangle side is on the outline when both its ends lie on the same polygon
                // edge. Sides 0-1, 1-2 and 2-0 set 1, 4 and 16.
                tri.edgeFlags = uint16_t(((edgeMask[i0] & edgeMask[i1]) != 0 ? 1 : 0) |
                                         ((edgeMask[i1] & edgeMask[i2]) != 0 ? 4 : 0) |
                                         ((edgeMask[i0] & edgeMask[i2]) != 0 ? 16 : 0));
            }
            vertBase += uint32_t(count);
            triBase += detail.triCount;
        }
        else
        {
            // The fan uses polygon corners only, so it adds no detail vertices and vertBase
            // doesn't advance.
            detail.vertBase = 0;
            detail.vertCount = 0;
            detail.triBase = triBase;
            detail.triCount = uint16_t(n - 2);
            for (int m = 0; m < n - 2; ++m)
            {
                NavDetailTri& tri = detailTris[triBase + uint32_t(m)];
                tri.index[0] = 0;
                tri.index[1] = uint16_t(m + 1);
                tri.index[2] = uint16_t(m + 2);
                // Side 1-2 of a fan triangle is always a polygon edge; the other two are only in
                // the first and last triangle. For n = 4 the flags are 5 and 20, and a lone
                // triangle gets 21.
                tri.edgeFlags = uint16_t(4 | (m == 0 ? 1 : 0) | (m == n - 3 ? 16 : 0));
            }
            triBase += uint32_t(n - 2);
        }
    }
}
}  // namespace

// Flattens the points to xz for the side planes, then measures them along one up direction for the
// caps. The planes are cleared first, so the array can be reused between shapes, and its contents
// count only when the result is true.
bool BuildCarveHullPlanes(dynamic_array<Plane>& planes, const Vector3f* points, int count, const CarveShape& shape,
                          const Vector3f& tileCentre, float walkableHeight, float walkableRadius)
{
    planes.clear();
    dynamic_array<Vector2f> flat(kMemAI), outline(kMemAI), grown(kMemAI);
    flat.resize_uninitialized(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        flat[size_t(i)] = Vector2f(points[i].x, points[i].z);
    ConvexHull2D(outline, flat);
    // Simplified before growing, so that tiny edges don't each become a side plane of their own.
    SimplifyPolygon2D(outline, kHullSimplifyScale * walkableRadius);
    InflatePolygon2D(grown, outline, walkableRadius);
    // A footprint that leaves no outline with an area encloses nothing, and the shape is reported
    // as unusable.
    if (grown.size() < 3)
        return false;
    AppendOutlinePlanes(planes, grown.data(), grown.size());

    const Vector3f& e = shape.extents;
    const float wX = std::max(e.y, e.z), wY = std::max(e.x, e.z), wZ = std::max(e.x, e.y);
    // Each axis is weighted by its own y and by the larger of the other two extents, so steep axes
    // with broad faces dominate. Since the axis occurs twice in its term, flipping its sign
    // changes nothing.
    Vector3f up =
        shape.xAxis * (shape.xAxis.y * wX) + shape.yAxis * (shape.yAxis.y * wY) + shape.zAxis * (shape.zAxis.y * wZ);
    const float length = Magnitude(up);
    up = length > kMinimumLength ? up / length : Vector3f(0.0f, 1.0f, 0.0f);
    float lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < count; ++i)
    {
        const float d = Dot(up, points[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    Plane bottom;
    bottom.normal = -up;
    // Inside means up . p >= lo - walkableHeight. With lo = -1 and a height of 2 the cap sits at
    // -3, so ground without headroom under the shape is cut as well.
    bottom.d = lo - walkableHeight;
    planes.push_back(bottom);
    Plane top;
    top.normal = up;
    top.d = -hi;
    planes.push_back(top);
    // Tilted caps meet the grown sides above and below the shape's real extent, and the horizontal
    // planes cut off that excess. At a tilt of 30 degrees up.y is 0.866, so they are added.
    if (std::fabs(up.y) <= kUprightCosine)
    {
        Plane below;
        below.normal = Vector3f(0.0f, -1.0f, 0.0f);
        below.d = shape.bounds.m_Min.y - tileCentre.y - walkableHeight;
        planes.push_back(below);
        Plane above;
        above.normal = Vector3f(0.0f, 1.0f, 0.0f);
        above.d = -(shape.bounds.m_Max.y - tileCentre.y);
        planes.push_back(above);
    }
    return true;
}

bool BuildBoxCarveHull(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& tileCentre,
                       float walkableHeight, float walkableRadius)
{
    const Vector3f c = shape.center - tileCentre;
    const Vector3f& e = shape.extents;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of i choose the signs: i = 5 is +x, -y, +z.
        const float sx = (i & 1) != 0 ? 1.0f : -1.0f;
        const float sy = (i & 2) != 0 ? 1.0f : -1.0f;
        const float sz = (i & 4) != 0 ? 1.0f : -1.0f;
        corners[i] = c + shape.xAxis * (sx * e.x) + shape.yAxis * (sy * e.y) + shape.zAxis * (sz * e.z);
    }
    return BuildCarveHullPlanes(planes, corners, 8, shape, tileCentre, walkableHeight, walkableRadius);
}

bool BuildCapsuleCarveHull(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& tileCentre,
                           float walkableHeight, float walkableRadius)
{
    const Vector3f c = shape.center - tileCentre;
    const Vector3f& e = shape.extents;
    // e.y is half the full height with the round ends included, so s is half the straight part. A
    // capsule no taller than it is wide gets s = 0 and becomes a sphere.
    const float r = std::max(e.x, e.z);
    const float s = std::max(e.y - r, 0.0f);
    // The points lie outside the capsule so that the octagon's sides don't cut into it. With r =
    // 0.5 and e.y = 1, s is 0.5, u is 0.541 and w is 0.383.
    const float u = kOctagonScale * r;
    const float w = kHalfSqrt2 * kOctagonScale * r;
    const Vector3f& Y = shape.yAxis;
    // Eight directions with four points each, plus the two poles.
    Vector3f points[34];
    int count = 0;
    for (int k = 0; k < 8; ++k)
    {
        const float a = float(k) * 0.125f * 2.0f * float(M_PI);
        const Vector3f R = shape.xAxis * std::cos(a) + shape.zAxis * std::sin(a);
        points[count++] = c + R * u - Y * s;
        points[count++] = c + R * u + Y * s;
        points[count++] = c + R * w - Y * (w + s);
        points[count++] = c + R * w + Y * (w + s);
    }
    points[count++] = c - Y * (u + s);
    points[count++] = c + Y * (u + s);
    return BuildCarveHullPlanes(planes, points, count, shape, tileCentre, walkableHeight, walkableRadius);
}

int BuildCarvedTile(unsigned char*& data, int& size, const unsigned char* baked, int bakedSize, int shapeCount,
                    const CarveShape* shapes, float walkableHeight, float walkableRadius, float tileSize)
{
    // Cleared first, so every early return leaves the caller with no block.
    data = nullptr;
    size = 0;
    if (shapeCount <= 0 || shapes == nullptr)
        return kCarveStatusUseBaked;
    NavTileSections tile;
    if (ReadNavTileSections(baked, bakedSize, tile) != kNavTileReadOk)
        return kCarveStatusNoTile;
    const NavTileHeader& header = *tile.header;
    // Small coordinates around the centre keep more float precision than world positions far from
    // the origin.
    const Vector3f centre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                          (header.bmin[2] + header.bmax[2]) * 0.5f);

    CarveWork work;
    BuildDetailMesh(work.detail, tile, centre);
    dynamic_array<Plane> planes(kMemAI);
    for (int i = 0; i < shapeCount; ++i)
    {
        const CarveShape& shape = shapes[i];
        bool made = false;
        if (shape.kind == 1)
            made = BuildBoxCarveHull(planes, shape, centre, walkableHeight, walkableRadius);
        else if (shape.kind == 0)
            made = BuildCapsuleCarveHull(planes, shape, centre, walkableHeight, walkableRadius);
        // An unusable shape or an unknown kind is passed over, and the remaining shapes still cut.
        if (!made)
            continue;
        MinMaxAABB bounds;
        bounds.m_Min = shape.bounds.m_Min - centre;
        bounds.m_Max = shape.bounds.m_Max - centre;
        // The bounds must contain the grown planes. A radius of 0.5 widens each side by about
        // 0.71; downwards the agent height is used because the bottom cap is lowered by it, while
        // the top stays.
        bounds.m_Min.x -= kCarveBoundsScale * walkableRadius;
        bounds.m_Min.z -= kCarveBoundsScale * walkableRadius;
        bounds.m_Max.x += kCarveBoundsScale * walkableRadius;
        bounds.m_Max.z += kCarveBoundsScale * walkableRadius;
        bounds.m_Min.y -= kCarveBoundsScale * walkableHeight;
        BuildDetailHulls(work.regions, planes, bounds, work.detail, tile);
    }

    // For a tile size of 64 this is about 0.0039.
    const float tolerance = tileSize * kToleranceScale;
    DynamicMesh mesh(tolerance);
    mesh.Reserve(header.vertCount, header.polyCount);
    for (int i = 0; i < header.vertCount; ++i)
        mesh.AddVertex(Vector3f(tile.verts[3 * i], tile.verts[3 * i + 1], tile.verts[3 * i + 2]) - centre);
    for (int p = 0; p < header.polyCount; ++p)
        mesh.AddPolygonByIndex(tile.polys[p].verts, tile.polys[p].vertCount, p);
    const bool cut = mesh.ClipPolys(work.regions);
    // Tested before the cut result, since a mesh that ran out of room can't be used whatever
    // ClipPolys returned.
    if (mesh.HasOverflowed())
        return kCarveStatusRefusedCut;
    if (!cut)
        return kCarveStatusUseBaked;

    // A new vertex takes the height of the last new polygon using it.
    dynamic_array<int> source(mesh.m_Vertices.size(), -1, kMemAI);
    // Polygons of status 0 are passed over, so a vertex used by them alone keeps its baked height.
    for (size_t p = 0; p < mesh.m_Polygons.size(); ++p)
    {
        const DynamicMesh::Poly& poly = mesh.m_Polygons[p];
        if (poly.m_Status == 0)
            continue;
        for (int k = 0; k < poly.m_VertexCount; ++k)
            source[poly.m_VertexIDs[k]] = mesh.m_Data[p];
    }
    for (size_t v = 0; v < mesh.m_Vertices.size(); ++v)
    {
        if (source[v] != -1)
            mesh.m_Vertices[v].y = PickDetailPolyHeight(work.detail, source[v], mesh.m_Vertices[v]);
    }
    // Heights are set before this, and the clipped detail is made after it, because clipped is
    // indexed by the final polygon order.
    mesh.Finalize();
    ClipDetailMeshes(work.clipped, mesh, work.detail, centre, tolerance);

    MeshCounts counts;
    counts.verts = int64_t(mesh.m_Vertices.size());
    counts.polys = int64_t(mesh.m_Polygons.size());
    // Must mirror the three cases of WriteTile exactly: a polygon counted too small here would
    // make the writes there run past the block.
    for (size_t p = 0; p < mesh.m_Polygons.size(); ++p)
    {
        const DynamicMesh::Poly& poly = mesh.m_Polygons[p];
        if (poly.m_Status == 0)
        {
            const NavPolyDetail& detail = tile.details[mesh.m_Data[p]];
            counts.detailVerts += detail.vertCount;
            counts.detailTris += detail.triCount;
        }
        else if (const ClippedDetailMesh* own = work.clipped[p])
        {
            // Triangle indices count the polygon's own vertices first: all must fit 16 bits.
            if (int64_t(own->vertices.size()) + poly.m_VertexCount >= DynamicMesh::kMaxIndex ||
                own->triangles.size() / 3 >= size_t(DynamicMesh::kMaxIndex))
                return kCarveStatusRefusedCut;
            counts.detailVerts += int64_t(own->vertices.size());
            counts.detailTris += int64_t(own->triangles.size() / 3);
        }
        else
        {
            // A convex polygon of n corners is a fan of n - 2 triangles.
            counts.detailTris += poly.m_VertexCount - 2;
        }
    }
    if (counts.verts >= DynamicMesh::kMaxIndex || counts.polys >= DynamicMesh::kMaxIndex ||
        counts.detailVerts > INT32_MAX / 16 || counts.detailTris > INT32_MAX / 16)
        return kCarveStatusRefusedCut;
    // Same section sizes as in WriteTile. A single quad drawn as a fan takes 48 + 44 + 0 + 16 =
    // 108 bytes after the header.
    const int64_t total =
        kHeaderSize + 12 * counts.verts + 44 * counts.polys + 12 * counts.detailVerts + 8 * counts.detailTris;
    if (total > INT32_MAX)
        return kCarveStatusRefusedCut;
    unsigned char* block = static_cast<unsigned char*>(NavMeshTileAlloc(size_t(total)));
    if (block == nullptr)
        return kCarveStatusBuilt;
    // Fields that WriteTile leaves alone, and padding, are thus zero, so the same input gives the
    // same bytes.
    memset(block, 0, size_t(total));
    WriteTile(block, tile, mesh, work.clipped, centre, counts);
    data = block;
    size = int(total);
    return kCarveStatusBuilt;
}
