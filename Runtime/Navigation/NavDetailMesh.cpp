/*
 * Prepares one baked tile's detail surface for carving, finds the connected regions a carve volume
 * touches, and later cuts that surface to the polygons that carving leaves. Reading comes first:
 * the raw bytes are checked once, and the building code then indexes the sections without checks
 * of its own. The built mesh is relative to the tile centre, so planes, bounds and query positions
 * must be too. Triangle searches go through one batched query, whose callbacks clip, weld or
 * measure what they are handed. Clipped results get the centre added back at the very end.
 */
#include "Runtime/Navigation/NavDetailMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"
#include "Runtime/Navigation/NavWeldGrid.h"

namespace
{
// Sub-meshes of more triangles than this are searched through a tree.
constexpr int kTreeMinimumTriangles = 6;
constexpr int kQueryBatch = 32;
// Points of a carve region weld, and its outline simplifies and grows, at
// these distances.
constexpr float kRegionWeldTolerance = 0.01f;
constexpr float kRegionSimplifyDistance = 0.01f;
constexpr float kRegionInflateDistance = 0.011f;
// Half the side of the box a new vertex looks for its height in.
constexpr float kPickHeightReach = 0.1f;
// Edges no longer than this get no direction, since dividing by such a length would blow up
// rounding errors.
constexpr float kMinimumEdgeLength = 1e-5f;

Vector3f LoadVertex(const float* v)
{
    return Vector3f(v[0], v[1], v[2]);
}

// Scratch record for building a tree: a triangle's box and its number within the sub-mesh. The
// builder reorders these items in place, so the number is what ties a box back to its triangle.
struct TreeItem
{
    float bmin[3];
    float bmax[3];
    int32_t index;
};

// Depth is log2 of the item count: items halve at every level.
void BuildDetailBVTree(dynamic_array<DetailBVNode>& nodes, TreeItem* items, int first, int end)
{
    // The node's place is kept as an index because the recursive calls append to the same array
    // and may move its storage. Pushing the parent before its children gives the depth-first order
    // that the query walks without a stack.
    const size_t self = nodes.size();
    DetailBVNode node;
    for (int k = 0; k < 3; ++k)
    {
        node.bmin[k] = items[first].bmin[k];
        node.bmax[k] = items[first].bmax[k];
    }
    for (int i = first + 1; i < end; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    }
    // This is the final value for a leaf. For an inner node it is a placeholder, overwritten once
    // both halves are built.
    node.index = items[first].index;
    nodes.push_back(node);
    if (end - first == 1)
        return;
    const float dx = node.bmax[0] - node.bmin[0];
    const float dy = node.bmax[1] - node.bmin[1];
    const float dz = node.bmax[2] - node.bmin[2];
    const int axis = (dz > dx && dz > dy) ? 2 : (dy > dx ? 1 : 0);
    // Comparing minimum plus maximum orders the boxes by twice their centre, which sorts the same
    // as the centre itself.
    std::sort(items + first, items + end,
              [axis](const TreeItem& a, const TreeItem& b)
              { return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]; });
    // With at least two items left, both halves are non-empty, so the recursion ends. Seven items
    // split into three and four, and n items make 2n - 1 nodes in all.
    const int split = first + (end - first) / 2;
    BuildDetailBVTree(nodes, items, first, split);
    BuildDetailBVTree(nodes, items, split, end);
    // Everything appended since the node itself belongs to its subtree. Over two triangles the
    // array ends at self + 3, so the index becomes -2. An inner node has at least two nodes below
    // it, so its index can't be mistaken for a leaf's.
    nodes[self].index = -int32_t(nodes.size() - self - 1);
}

// Triangle indices are local to their sub-mesh, polygon vertices first and detail vertices after
// them, so the sub-mesh's base has to be added.
Vector3f TriangleVertex(const DetailMesh& mesh, const DetailSubMesh& subMesh, const NavDetailTri& tri, int k)
{
    return mesh.vertices[size_t(subMesh.vertBase + tri.index[k])];
}
}  // namespace

bool CarveBoundsOverlap(const Vector3f& minA, const Vector3f& maxA, const Vector3f& minB, const Vector3f& maxB)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const float centreA = 0.5f * (minA[axis] + maxA[axis]), halfA = 0.5f * (maxA[axis] - minA[axis]);
        const float centreB = 0.5f * (minB[axis] + maxB[axis]), halfB = 0.5f * (maxB[axis] - minB[axis]);
        // The negated comparison also rejects NaN, which the centre of a box with infinite
        // inverted bounds would give. A flat box still overlaps a thick one: heights 0 to 0
        // against -1 to 2 give 0.5 < 1.5.
        if (!(std::fabs(centreA - centreB) < halfA + halfB))
            return false;
    }
    return true;
}

NavTileReadResult ReadNavTileSections(const unsigned char* data, int size, NavTileSections& sections)
{
    // Cleared up front and filled only after the last check, so a failed read leaves null pointers
    // and not half a tile.
    sections = NavTileSections();
    if (data == nullptr || size < int(sizeof(NavTileHeader)))
        return kNavTileReadWrongFormat;
    const NavTileHeader* header = reinterpret_cast<const NavTileHeader*>(data);
    if (header->magic != kNavTileMagic || header->version != kNavTileVersion)
        return kNavTileReadWrongFormat;
    NavTileLayout layout;
    // The end of the layout is compared in 64 bits against the size before any section is touched.
    // Detail records are looked up by polygon number, which is why their count must equal the
    // polygon count.
    if (!ComputeNavTileLayout(*header, layout) || layout.end > int64_t(size) ||
        header->detailMeshCount != header->polyCount || header->polyCount >= kNavMaxTilePolys ||
        header->vertCount >= 0xFFFF)
        return kNavTileReadDamaged;
    // These pointers alias the caller's bytes and nothing is copied, so the data must outlive the
    // sections.
    const NavPoly* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const NavPolyDetail* details = reinterpret_cast<const NavPolyDetail*>(data + layout.details);
    const NavDetailTri* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    for (int p = 0; p < header->polyCount; ++p)
    {
        const NavPoly& poly = polys[p];
        // The loops over verts and neis, here and in later functions, run to vertCount and rely on
        // this limit to stay inside the arrays.
        if (poly.vertCount < 3 || poly.vertCount > kNavMaxPolyVerts)
            return kNavTileReadDamaged;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.verts[k] >= header->vertCount)
                return kNavTileReadDamaged;
            // Neighbours are stored as polygon number plus one, with zero for none: 5 names
            // polygon 4. Border links carry a flag and are not polygon numbers of this tile, so
            // the range check passes over them.
            const uint16_t nei = poly.neis[k];
            if (nei != 0 && (nei & kNavBorderEdge) == 0 && int(nei) - 1 >= header->polyCount)
                return kNavTileReadDamaged;
        }
        const NavPolyDetail& detail = details[p];
        // Summed in 64 bits so that a huge base can't wrap round and appear to fit.
        if (int64_t(detail.vertBase) + detail.vertCount > header->detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header->detailTriCount)
            return kNavTileReadDamaged;
        // A triangle may use the polygon's own vertices and its detail vertices. With four of the
        // first and two of the second, indices 0 to 5 are valid.
        const int localCount = poly.vertCount + detail.vertCount;
        for (int t = 0; t < detail.triCount; ++t)
        {
            const NavDetailTri& tri = tris[detail.triBase + uint32_t(t)];
            for (int k = 0; k < 3; ++k)
            {
                if (tri.index[k] >= localCount)
                    return kNavTileReadDamaged;
            }
        }
    }
    sections.header = header;
    sections.verts = reinterpret_cast<const float*>(data + layout.verts);
    sections.polys = polys;
    sections.details = details;
    sections.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    sections.detailTris = tris;
    return kNavTileReadOk;
}

// Gives each polygon a sub-mesh at the polygon's own number, with its own copy of the vertices, so
// a corner shared by two polygons is stored twice. The tile must have passed ReadNavTileSections.
void BuildDetailMesh(DetailMesh& mesh, const NavTileSections& tile, const Vector3f& centre)
{
    const NavTileHeader& header = *tile.header;
    mesh.vertices.clear();
    mesh.subMeshes.clear();
    mesh.nodes.clear();
    // The triangles are copied in their baked order, so the tile's triBase values stay valid as
    // they are. The vertices are regrouped per polygon and need the new bases computed below.
    mesh.triangles.assign(tile.detailTris, tile.detailTris + header.detailTriCount);
    mesh.subMeshes.reserve(size_t(header.polyCount));
    dynamic_array<TreeItem> items(kMemAI);
    for (int p = 0; p < header.polyCount; ++p)
    {
        const NavPoly& poly = tile.polys[p];
        const NavPolyDetail& detail = tile.details[p];
        DetailSubMesh sub;
        sub.vertBase = int32_t(mesh.vertices.size());
        sub.vertCount = poly.vertCount + detail.vertCount;
        sub.triBase = int32_t(detail.triBase);
        sub.triCount = detail.triCount;
        sub.treeBase = 0;
        sub.treeCount = 0;
        for (int k = 0; k < poly.vertCount; ++k)
            mesh.vertices.push_back(LoadVertex(tile.verts + 3 * poly.verts[k]) - centre);
        for (int k = 0; k < detail.vertCount; ++k)
            mesh.vertices.push_back(LoadVertex(tile.detailVerts + 3 * (detail.vertBase + uint32_t(k))) - centre);
        if (sub.triCount > kTreeMinimumTriangles)
        {
            // One array serves all the polygons. Stale contents don't matter, because each item is
            // fully written before the tree is built.
            items.resize_uninitialized(size_t(sub.triCount));
            for (int t = 0; t < sub.triCount; ++t)
            {
                const NavDetailTri& tri = mesh.triangles[size_t(sub.triBase + t)];
                TreeItem& item = items[size_t(t)];
                for (int k = 0; k < 3; ++k)
                {
                    const Vector3f v = TriangleVertex(mesh, sub, tri, k);
                    for (int a = 0; a < 3; ++a)
                    {
                        // The first corner seeds the box, since the memory was not initialised and
                        // can't take part in a minimum.
                        item.bmin[a] = k == 0 ? v[a] : std::min(item.bmin[a], v[a]);
                        item.bmax[a] = k == 0 ? v[a] : std::max(item.bmax[a], v[a]);
                    }
                }
                // Counted from the start of the sub-mesh; the query adds triBase back when it
                // reports a leaf.
                item.index = t;
            }
            sub.treeBase = int32_t(mesh.nodes.size());
            BuildDetailBVTree(mesh.nodes, items.data(), 0, sub.triCount);
            sub.treeCount = int32_t(mesh.nodes.size()) - sub.treeBase;
        }
        mesh.subMeshes.push_back(sub);
    }
}

void QueryDetailBVTree(const DetailMesh& mesh, int subMesh, const Vector3f& queryMin, const Vector3f& queryMax,
                       QueryDetailBVTreeCallback& callback)
{
    const DetailSubMesh& sub = mesh.subMeshes[size_t(subMesh)];
    int batch[kQueryBatch];
    int count = 0;
    // A full batch is handed over only when one more triangle arrives, so a callback never sees an
    // empty batch. For 33 triangles it gets 32 and then 1.
    auto report = [&](int triangle)
    {
        if (count == kQueryBatch)
        {
            callback.Process(mesh, sub, batch, count);
            count = 0;
        }
        batch[count++] = triangle;
    };
    // Without a tree each triangle is reported with no box test, so callbacks must cope with
    // triangles far from the query.
    if (sub.treeCount == 0)
    {
        for (int t = 0; t < sub.triCount; ++t)
            report(sub.triBase + t);
    }
    else
    {
        const DetailBVNode* nodes = mesh.nodes.data() + sub.treeBase;
        for (int i = 0; i < sub.treeCount;)
        {
            const DetailBVNode& node = nodes[i];
            const bool overlap = queryMin.x <= node.bmax[0] && queryMax.x >= node.bmin[0] &&
                                 queryMin.z <= node.bmax[2] && queryMax.z >= node.bmin[2];
            const bool leaf = node.index >= 0;
            if (overlap && leaf)
                report(sub.triBase + node.index);
            // A missed inner node jumps ahead by the count of nodes below it, which lands on the
            // last leaf of its subtree, not past it. That leaf lies inside the missed box, so it
            // fails its own test and the walk moves on. With index -2 at node 0 the walk goes to
            // 2, then 3.
            if (overlap || leaf)
                ++i;
            else
                i += -node.index;
        }
    }
    if (count > 0)
        callback.Process(mesh, sub, batch, count);
}

// Cuts a polygon by walking its edges and keeping the inside part. The output must be a different
// array from the input, because it is cleared while the input is still being read. It is written
// only when the result is 0.
int ClipPolygonByPlane(const dynamic_array<Vector3f>& polygon, const Plane& plane, dynamic_array<Vector3f>& output)
{
    const size_t n = polygon.size();
    if (n == 0)
        return 1;
    // Polygons of up to 64 corners keep their distances on the stack, and only larger ones
    // allocate.
    float distances[64];
    dynamic_array<float> many(kMemAI);
    float* d = distances;
    if (n > 64)
    {
        many.resize_uninitialized(n);
        d = many.data();
    }
    float largest = -INFINITY, smallest = INFINITY;
    for (size_t i = 0; i < n; ++i)
    {
        d[i] = plane.GetDistanceToPoint(polygon[i]);
        largest = std::max(largest, d[i]);
        smallest = std::min(smallest, d[i]);
    }
    // Tested before the outside case, so a polygon lying entirely on the plane is kept whole.
    if (largest <= 0.0f)
        return -1;
    // A polygon outside but touching the plane doesn't stop here. It is clipped down to the
    // touching corners, so callers can receive one or two points.
    if (smallest > 0.0f)
        return 1;
    output.clear();
    size_t previous = n - 1;
    for (size_t i = 0; i < n; ++i)
    {
        const float t = d[previous], c = d[i];
        const Vector3f& P = polygon[previous];
        const Vector3f& Q = polygon[i];
        // Both crossing cases measure from the inside corner towards the outside one. Two
        // triangles that walk a shared edge in opposite directions therefore compute the same
        // point. With c = -1 and t = 3, s is 0.25, a quarter of the way from Q to P.
        if (c < 0.0f && t > 0.0f)
        {
            const float s = -c / (t - c);
            output.push_back(P * s + Q * (1.0f - s));
        }
        else if (c > 0.0f && t < 0.0f)
        {
            const float s = -t / (c - t);
            output.push_back(P * (1.0f - s) + Q * s);
        }
        // Corners exactly on the plane are kept here, and the strict tests above add no crossing
        // for them, so they aren't output twice.
        if (c <= 0.0f)
            output.push_back(Q);
        previous = i;
    }
    return 0;
}

void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes,
                         dynamic_array<Vector3f>& scratch)
{
    for (const Plane& plane : planes)
    {
        const int result = ClipPolygonByPlane(polygon, plane, scratch);
        // Once one plane has everything outside, the intersection is empty and the remaining
        // planes can't change that.
        if (result == 1)
        {
            polygon.clear();
            return;
        }
        if (result == 0)
            polygon = scratch;
    }
}

void AppendOutlinePlanes(dynamic_array<Plane>& planes, const Vector2f* points, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f& p = points[i];
        const Vector2f& q = points[(i + 1) % count];
        // The outline's direction decides which side is out. An edge from (0, 0) to (2, 0) gets
        // the normal (0, 0, 1), so the inside lies towards lower z; a reversed outline would keep
        // the wrong side.
        Vector3f normal(-(q.y - p.y), 0.0f, q.x - p.x);
        const float length = Magnitude(normal);
        // A zero normal puts each point at distance 0, which counts as inside, so the plane of a
        // collapsed edge cuts nothing while the count stays one plane per edge.
        normal = length > kMinimumEdgeLength ? normal / length : Vector3f(0.0f, 0.0f, 0.0f);
        Plane plane;
        plane.normal = normal;
        plane.d = -(normal.x * p.x + normal.z * p.y);
        planes.push_back(plane);
    }
}

namespace
{
// A detail triangle as a three-point polygon, clipped to the planes.
void ClipDetailTriangle(dynamic_array<Vector3f>& polygon, dynamic_array<Vector3f>& scratch, const DetailMesh& mesh,
                        const DetailSubMesh& sub, int triangle, const dynamic_array<Plane>& planes)
{
    const NavDetailTri& tri = mesh.triangles[size_t(triangle)];
    polygon.resize_uninitialized(3);
    for (int k = 0; k < 3; ++k)
        polygon[size_t(k)] = TriangleVertex(mesh, sub, tri, k);
    ClipPolygonByPlanes(polygon, planes, scratch);
}

// Collects the clipped corners of a polygon's triangles into a welder shared by the whole region,
// and remembers whether anything survived the planes.
class HullClipCallback final : public QueryDetailBVTreeCallback
{
public:
    HullClipCallback(const dynamic_array<Plane>& planes, PointWelder& welder) : m_Planes(planes), m_Welder(welder) {}
    void Process(const DetailMesh& mesh, const DetailSubMesh& sub, const int* triangles, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            ClipDetailTriangle(m_Polygon, m_Scratch, mesh, sub, triangles[i], m_Planes);
            for (const Vector3f& p : m_Polygon)
                m_Welder.FindOrAdd(p);
            // Kept across batches, and based on the clipped polygon rather than on new points,
            // since all of its corners may weld onto existing ones.
            m_Touched = m_Touched || !m_Polygon.empty();
        }
    }
    bool m_Touched = false;

private:
    const dynamic_array<Plane>& m_Planes;
    PointWelder& m_Welder;
    dynamic_array<Vector3f> m_Polygon{kMemAI};
    dynamic_array<Vector3f> m_Scratch{kMemAI};
};
}  // namespace

// Works in three passes: mark the polygons whose boxes meet the carve bounds, join marked
// neighbours into regions, then clip each region's triangles and wrap what remains in a convex
// outline. New hulls are appended after those already in the container.
void BuildDetailHulls(DynamicMesh::HullContainer& hulls, const dynamic_array<Plane>& planes,
                      const MinMaxAABB& carveBounds, const DetailMesh& mesh, const NavTileSections& tile)
{
    const int polyCount = tile.header->polyCount;
    dynamic_array<uint8_t> candidate(size_t(polyCount), 0, kMemAI);
    for (int p = 0; p < polyCount; ++p)
    {
        const DetailSubMesh& sub = mesh.subMeshes[size_t(p)];
        Vector3f bmin(INFINITY, INFINITY, INFINITY), bmax(-INFINITY, -INFINITY, -INFINITY);
        for (int k = 0; k < sub.vertCount; ++k)
        {
            const Vector3f& v = mesh.vertices[size_t(sub.vertBase + k)];
            for (int a = 0; a < 3; ++a)
            {
                bmin[a] = std::min(bmin[a], v[a]);
                bmax[a] = std::max(bmax[a], v[a]);
            }
        }
        candidate[size_t(p)] = CarveBoundsOverlap(bmin, bmax, carveBounds.m_Min, carveBounds.m_Max) ? 1 : 0;
    }

    // Regions grow only through internal links: a tile-border link never
    // joins two regions.
    const size_t firstRegion = hulls.size();
    dynamic_array<uint8_t> taken(size_t(polyCount), 0, kMemAI);
    dynamic_array<int> stack(kMemAI);
    for (int k = 0; k < polyCount; ++k)
    {
        if (!candidate[size_t(k)] || taken[size_t(k)])
            continue;
        hulls.emplace_back();
        DynamicMesh::DetailHull& hull = hulls.back();
        // Marked when pushed, not when popped, so a polygon reachable through several neighbours
        // enters the stack once.
        taken[size_t(k)] = 1;
        stack.push_back(k);
        while (!stack.empty())
        {
            const int p = stack.back();
            stack.pop_back();
            hull.polysIds.push_back(p);
            const NavPoly& poly = tile.polys[p];
            for (int e = 0; e < poly.vertCount; ++e)
            {
                const uint16_t nei = poly.neis[e];
                if (nei == 0 || (nei & kNavBorderEdge) != 0)
                    continue;
                const int other = int(nei) - 1;
                if (candidate[size_t(other)] && !taken[size_t(other)])
                {
                    taken[size_t(other)] = 1;
                    stack.push_back(other);
                }
            }
        }
    }

    dynamic_array<Vector3f> points(kMemAI);
    PointWelder welder(kRegionWeldTolerance, points);
    dynamic_array<Vector2f> flat(kMemAI), outline(kMemAI), grown(kMemAI);
    for (size_t r = firstRegion; r < hulls.size(); ++r)
    {
        DynamicMesh::DetailHull& hull = hulls[r];
        points.clear();
        welder.Clear();
        // The index advances only past polygons that are kept. A dropped one is replaced by the
        // last, which still has to be tested: if 4 fails in 4, 7, 9, the list becomes 9, 7 and 9
        // is next.
        for (size_t i = 0; i < hull.polysIds.size();)
        {
            // A fresh callback for each polygon keeps the touched flag its own, while the welded
            // points add up over the region.
            HullClipCallback callback(planes, welder);
            QueryDetailBVTree(mesh, hull.polysIds[i], carveBounds.m_Min, carveBounds.m_Max, callback);
            if (callback.m_Touched)
            {
                ++i;
            }
            else
            {
                hull.polysIds[i] = hull.polysIds.back();
                hull.polysIds.pop_back();
            }
        }
        bool made = false;
        if (!points.empty())
        {
            flat.resize_uninitialized(points.size());
            for (size_t i = 0; i < points.size(); ++i)
                flat[i] = Vector2f(points[i].x, points[i].z);
            ConvexHull2D(outline, flat);
            SimplifyPolygon2D(outline, kRegionSimplifyDistance);
            if (outline.size() > 2)
            {
                InflatePolygon2D(grown, outline, kRegionInflateDistance);
                AppendOutlinePlanes(hull.planes, grown.data(), grown.size());
                made = !grown.empty();
            }
        }
        // A region without a usable outline stays in the container as a hull with no polygons, so
        // readers of the hulls must expect empty ones.
        if (!made)
            hull.polysIds.clear();
    }
}

namespace
{
// Finds the surface height under a point: from a triangle that contains it in x and z, otherwise
// from the nearest triangle edge. If no triangle is reported, the height stays the position's own
// y.
class PickHeightCallback final : public QueryDetailBVTreeCallback
{
public:
    explicit PickHeightCallback(const Vector3f& position) : m_Position(position), m_Height(position.y) {}
    void Process(const DetailMesh& mesh, const DetailSubMesh& sub, const int* triangles, int count) override
    {
        const float* p = m_Position.GetPtr();
        for (int i = 0; i < count; ++i)
        {
            const NavDetailTri& tri = mesh.triangles[size_t(triangles[i])];
            const Vector3f v[3] = {TriangleVertex(mesh, sub, tri, 0), TriangleVertex(mesh, sub, tri, 1),
                                   TriangleVertex(mesh, sub, tri, 2)};
            float height;
            if (TriangleHeightAt(p, v[0].GetPtr(), v[1].GetPtr(), v[2].GetPtr(), height))
            {
                // Distance zero marks an exact hit and switches off the edge search. A later
                // triangle that also contains the point still replaces the height.
                m_Height = height;
                m_Best = 0.0f;
                continue;
            }
            if (!(m_Best > 0.0f))
                continue;
            float nearest = FLT_MAX, nearestHeight = m_Height;
            for (int e = 0; e < 3; ++e)
            {
                const Vector3f& start = v[e];
                const Vector3f& end = v[(e + 1) % 3];
                float t;
                const float distance = PointSegmentDistanceSqr2D(p, start.GetPtr(), end.GetPtr(), t);
                if (distance < nearest)
                {
                    nearest = distance;
                    // The height is taken along the edge at the nearest point: from 1 to 3 with t
                    // = 0.25 it is 1.5.
                    nearestHeight = start.y + (end.y - start.y) * t;
                }
            }
            if (nearest < m_Best)
            {
                m_Height = nearestHeight;
                m_Best = nearest;
            }
        }
    }
    float Height() const { return m_Height; }

private:
    Vector3f m_Position;
    float m_Height;
    // Squared distance in x and z to the best edge so far.
    float m_Best = FLT_MAX;
};

// Clips triangles to a polygon's outline and stores the pieces as welded triangle fans. The welder
// writes straight into the target's vertices, so nothing else may change them while the callback
// is in use.
class DetailClipCallback final : public QueryDetailBVTreeCallback
{
public:
    DetailClipCallback(const dynamic_array<Plane>& planes, ClippedDetailMesh& target, float tolerance)
        : m_Planes(planes), m_Target(target), m_Welder(tolerance, target.vertices)
    {
    }
    void Process(const DetailMesh& mesh, const DetailSubMesh& sub, const int* triangles, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            ClipDetailTriangle(m_Polygon, m_Scratch, mesh, sub, triangles[i], m_Planes);
            // Guards the reads of the first two corners. A piece of two points passes, but the
            // loop below makes no triangle from it.
            if (m_Polygon.size() < 2)
                continue;
            // Indices are 16-bit; the tile check refuses a mesh that reaches the limit.
            const int first = m_Welder.FindOrAdd(m_Polygon[0]);
            int previous = m_Welder.FindOrAdd(m_Polygon[1]);
            for (size_t k = 2; k < m_Polygon.size(); ++k)
            {
                const int current = m_Welder.FindOrAdd(m_Polygon[k]);
                // Welding can merge corners, and a triangle with a repeated corner has no area.
                // Corners 5, 6, 6, 7 skip the first triangle and give only 5, 6, 7.
                if (first != previous && previous != current && first != current)
                {
                    m_Target.triangles.push_back(uint16_t(first));
                    m_Target.triangles.push_back(uint16_t(previous));
                    m_Target.triangles.push_back(uint16_t(current));
                }
                previous = current;
            }
        }
    }

private:
    const dynamic_array<Plane>& m_Planes;
    ClippedDetailMesh& m_Target;
    PointWelder m_Welder;
    dynamic_array<Vector3f> m_Polygon{kMemAI};
    dynamic_array<Vector3f> m_Scratch{kMemAI};
};
}  // namespace

float PickDetailPolyHeight(const DetailMesh& mesh, int subMesh, const Vector3f& position)
{
    PickHeightCallback callback(position);
    // The reach limits only sub-meshes with a tree. In a smaller one all the triangles are
    // considered, so the nearest edge is found at whatever distance.
    const Vector3f queryMin(position.x - kPickHeightReach, position.y, position.z - kPickHeightReach);
    const Vector3f queryMax(position.x + kPickHeightReach, position.y, position.z + kPickHeightReach);
    QueryDetailBVTree(mesh, subMesh, queryMin, queryMax, callback);
    return callback.Height();
}

void ClipDetailMeshes(dynamic_array<ClippedDetailMesh*>& clipped, const DynamicMesh& mesh, const DetailMesh& detail,
                      const Vector3f& centre, float tolerance)
{
    clipped.clear();
    clipped.ResizeFilled(mesh.m_Polygons.size(), nullptr);
    dynamic_array<Plane> planes(kMemAI);
    // Holds six corners, so no polygon of the finished mesh may have more.
    Vector2f outline[6];
    for (size_t k = 0; k < mesh.m_Polygons.size(); ++k)
    {
        const DynamicMesh::Poly& poly = mesh.m_Polygons[k];
        // The number of the source polygon, which is also the number of its detail sub-mesh.
        const int source = mesh.m_Data[k];
        if (poly.m_Status == 0 || poly.m_VertexCount == detail.subMeshes[size_t(source)].vertCount)
            continue;
        Vector3f bmin(INFINITY, INFINITY, INFINITY), bmax(-INFINITY, -INFINITY, -INFINITY);
        for (int i = 0; i < poly.m_VertexCount; ++i)
        {
            const Vector3f& v = mesh.m_Vertices[poly.m_VertexIDs[i]];
            outline[i] = Vector2f(v.x, v.z);
            for (int a = 0; a < 3; ++a)
            {
                bmin[a] = std::min(bmin[a], v[a]);
                bmax[a] = std::max(bmax[a], v[a]);
            }
        }
        planes.clear();
        AppendOutlinePlanes(planes, outline, size_t(poly.m_VertexCount));
        // Widened so that triangles along the outline aren't missed through rounding. The y range
        // is left alone because the query ignores it.
        bmin.x -= 2.0f * tolerance;
        bmin.z -= 2.0f * tolerance;
        bmax.x += 2.0f * tolerance;
        bmax.z += 2.0f * tolerance;
        ClippedDetailMesh* record = VANTU_NEW(ClippedDetailMesh, kMemAI);
        if (record == nullptr)
            continue;
        record->polyIndex = int32_t(k);
        clipped[k] = record;
        {
            DetailClipCallback callback(planes, *record, tolerance);
            QueryDetailBVTree(detail, source, bmin, bmax, callback);
        }
        // Done after the callback is gone, since its welder matches points by their
        // centre-relative positions. The centre must be the one BuildDetailMesh subtracted.
        for (Vector3f& v : record->vertices)
            v += centre;
    }
}

void FreeClippedDetailMeshes(dynamic_array<ClippedDetailMesh*>& clipped)
{
    for (ClippedDetailMesh*& record : clipped)
    {
        VANTU_DELETE(record, kMemAI);
        // Nulling the slots and emptying the array means a repeated call finds nothing to free
        // twice.
        record = nullptr;
    }
    clipped.clear();
}
