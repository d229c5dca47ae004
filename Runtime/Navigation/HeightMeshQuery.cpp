/*
 * Finds the ground height under a point from the height meshes and terrain heightmaps kept for
 * each surface. SetData and RemoveData maintain the sorted entries and rebuild the resolved
 * terrain list, so that a query reads plain arrays. GetHeight raises the point by the vertical
 * offset, asks meshes and terrains separately for their highest ground strictly below the raised
 * point, and writes back one of the two. A mesh is narrowed down by its bounds, then its node
 * tree, then by clipping single triangles to the sample square, with the best height so far
 * cutting later work short.
 */
#include "Runtime/Navigation/HeightMeshQuery.h"

#include <cmath>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const float kMinSampleHalfSize = 0.001f;
// Four clips of a triangle leave at most seven vertices.
const int kClipVertices = 7;

inline float PlaneDot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
}  // namespace

// Walks the edges j to i, adding a crossing point where the sign changes and then the end vertex
// if it is inside. The output must be a separate array, and a convex polygon can gain one vertex
// per call.
int ClipPolygonByPlane(const Vector3f* in, int count, Vector3f* out, const Vector3f& normal, float d)
{
    int n = 0;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float di = PlaneDot(normal, in[i]) + d;
        const float dj = PlaneDot(normal, in[j]) + d;
        if ((dj >= 0.0f) != (di >= 0.0f))
        {
            // The signs differ here, so the divisor is never zero. With dj = 3 and di = -1, s is
            // 0.75: the crossing lies three quarters of the way from j to i.
            const float s = dj / (dj - di);
            out[n++] = Vector3f(in[j].x + (in[i].x - in[j].x) * s, in[j].y + (in[i].y - in[j].y) * s,
                                in[j].z + (in[i].z - in[j].z) * s);
        }
        if (di >= 0.0f)
            out[n++] = in[i];
    }
    return n;
}

// Takes the top of the clipped piece, not the height at q itself. On a slope y = x with q.x = 2
// and r = 0.25, a triangle covering the square gives 2.25.
bool ClipTriangleHeight(const Vector3f& q, const Vector3f& a, const Vector3f& b, const Vector3f& c, float r,
                        float& height)
{
    Vector3f first[kClipVertices] = {a, b, c};
    Vector3f second[kClipVertices];
    // The normals point into the square. With q.x = 5 and r = 0.5 the first two planes keep x >=
    // 4.5 and x <= 5.5.
    const struct
    {
        Vector3f normal;
        float d;
    } planes[4] = {
        {Vector3f(1, 0, 0), -(q.x - r)},
        {Vector3f(-1, 0, 0), q.x + r},
        {Vector3f(0, 0, 1), -(q.z - r)},
        {Vector3f(0, 0, -1), q.z + r},
    };
    Vector3f* in = first;
    Vector3f* out = second;
    int count = 3;
    for (const auto& plane : planes)
    {
        count = ClipPolygonByPlane(in, count, out, plane.normal, plane.d);
        if (count < 3)
            return false;
        // The output becomes the next input, so after the last swap the result is in "in".
        Vector3f* swap = in;
        in = out;
        out = swap;
    }
    float top = in[0].y;
    for (int i = 1; i < count; ++i)
        top = in[i].y > top ? in[i].y : top;
    height = top;
    return true;
}

HeightMeshQuery::HeightMeshQuery()
    : m_Entries(kMemAI), m_VerticalOffset(0.0f), m_SampleHalfSize(kMinSampleHalfSize), m_Terrains(kMemAI)
{
}

HeightMeshQuery::~HeightMeshQuery() = default;

void HeightMeshQuery::Init(float verticalOffset, float sampleHalfSize)
{
    m_VerticalOffset = verticalOffset;
    // A NaN fails the comparison and also ends up as the minimum.
    m_SampleHalfSize = sampleHalfSize > kMinSampleHalfSize ? sampleHalfSize : kMinSampleHalfSize;
}

void HeightMeshQuery::SetData(int surfaceId, const HeightMeshData* heightMeshes, int heightMeshCount,
                              const HeightmapData* heightmaps, int heightmapCount)
{
    const bool hasMeshes = heightMeshes != nullptr && heightMeshCount > 0;
    const bool hasHeightmaps = heightmaps != nullptr && heightmapCount > 0;
    if (!hasMeshes && !hasHeightmaps)
        return;
    // Finds the first id not below the new one, which keeps the order and one entry per surface:
    // with ids 3 and 8, id 5 goes in at index 1.
    size_t at = 0;
    while (at < m_Entries.size() && m_Entries[at].surfaceId < surfaceId)
        ++at;
    const Entry entry{surfaceId, hasMeshes ? heightMeshes : nullptr, hasMeshes ? heightMeshCount : 0,
                      hasHeightmaps ? heightmaps : nullptr, hasHeightmaps ? heightmapCount : 0};
    if (at < m_Entries.size() && m_Entries[at].surfaceId == surfaceId)
        m_Entries[at] = entry;
    else
        m_Entries.insert(m_Entries.begin() + at, &entry, &entry + 1);
    ResolveTerrains();
}

void HeightMeshQuery::RemoveData(int surfaceId)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].surfaceId == surfaceId)
        {
            m_Entries.erase(m_Entries.begin() + i);
            ResolveTerrains();
            return;
        }
    }
}

void HeightMeshQuery::ResolveTerrains()
{
    // Rebuilt from nothing, so terrain data that no longer resolves drops out, and one that
    // resolves later comes back on the next call.
    m_Terrains.clear();
    for (const Entry& entry : m_Entries)
    {
        for (int i = 0; i < entry.heightmapCount; ++i)
        {
            const HeightmapData& heightmap = entry.heightmaps[i];
            const Object* terrainData = Object::IDToPointer(heightmap.terrainData);
            if (terrainData != nullptr)
                m_Terrains.push_back(ResolvedTerrain{heightmap.position, terrainData});
        }
    }
}

bool HeightMeshQuery::GetHeight(Vector3f& position) const
{
    if (m_Entries.size() == 0)
        return false;
    // The offset lets ground slightly above the point count: at y = 1 with an offset of 0.5,
    // surfaces below 1.5 are candidates.
    const Vector3f q(position.x, position.y + m_VerticalOffset, position.z);
    float mesh = 0.0f, terrain = 0.0f;
    const bool hasMesh = HeightMeshHeight(q, mesh);
    const bool hasTerrain = TerrainHeight(q, terrain);
    // Both heights lie below q.y, so the nearer one is also the higher one. A tie takes the
    // terrain.
    if (hasMesh && hasTerrain)
        position.y = std::fabs(q.y - mesh) < std::fabs(q.y - terrain) ? mesh : terrain;
    else if (hasMesh)
        position.y = mesh;
    else if (hasTerrain)
        position.y = terrain;
    else
        return false;
    return true;
}

// best is both input and output: only a triangle height above it and below q.y replaces it, so it
// carries over from mesh to mesh.
void HeightMeshQuery::MeshHeight(const HeightMeshData& mesh, const Vector3f& q, float& best) const
{
    const float r = m_SampleHalfSize;
    const size_t triangleCount = mesh.indices.size() / 3;
    const size_t vertexCount = mesh.vertices.size();
    auto testTriangle = [&](size_t t)
    {
        if (t >= triangleCount)
            return;
        const int32_t* index = &mesh.indices[t * 3];
        // Indices come with the asset: one out of range drops its triangle.
        if (uint32_t(index[0]) >= vertexCount || uint32_t(index[1]) >= vertexCount || uint32_t(index[2]) >= vertexCount)
            return;
        float y;
        if (ClipTriangleHeight(q, mesh.vertices[size_t(index[0])], mesh.vertices[size_t(index[1])],
                               mesh.vertices[size_t(index[2])], r, y) &&
            best < y && y < q.y)
            best = y;
    };
    const size_t nodeCount = mesh.nodes.size();
    if (nodeCount == 0)
    {
        for (size_t t = 0; t < triangleCount; ++t)
            testTriangle(t);
        return;
    }
    size_t i = 0;
    while (i < nodeCount)
    {
        const HeightMeshBVNode& node = mesh.nodes[i];
        // Vertically, a node is of no use if it starts above q.y or ends below the best height
        // already found.
        const bool overlaps = q.x - r <= node.max.x && q.x + r >= node.min.x && q.z - r <= node.max.z &&
                              q.z + r >= node.min.z && q.y >= node.min.y && best <= node.max.y;
        const bool leaf = node.i >= 0;
        if (leaf && overlaps)
        {
            // A negative count gives an empty range, and the 64-bit sum cannot overflow.
            const int64_t end = int64_t(node.i) + (node.n > 0 ? node.n : 0);
            for (int64_t t = node.i; t < end && t < int64_t(triangleCount); ++t)
                testTriangle(size_t(t));
        }
        // Nodes are stored parent first. A leaf or an overlapping node moves on to the next one; a
        // missed inner node jumps over its subtree, so node 4 with i = -6 continues at node 10.
        if (overlaps || leaf)
            ++i;
        else
            i += size_t(-int64_t(node.i));  // at least one: i < 0 here
    }
}

bool HeightMeshQuery::HeightMeshHeight(const Vector3f& q, float& height) const
{
    float best = -INFINITY;
    const float r = m_SampleHalfSize;
    for (const Entry& entry : m_Entries)
    {
        for (int i = 0; i < entry.heightMeshCount; ++i)
        {
            const HeightMeshData& mesh = entry.heightMeshes[i];
            const Vector3f& centre = mesh.bounds.m_Center;
            const Vector3f& extent = mesh.bounds.m_Extent;
            if (q.x - r > centre.x + extent.x || q.x + r < centre.x - extent.x || q.z - r > centre.z + extent.z ||
                q.z + r < centre.z - extent.z || q.y < centre.y - extent.y || best > centre.y + extent.y)
                continue;
            MeshHeight(mesh, q, best);
        }
    }
    // Still minus infinity means that nothing qualified, and height stays untouched.
    if (!(best > -INFINITY))
        return false;
    height = best;
    return true;
}

bool HeightMeshQuery::TerrainHeight(const Vector3f& q, float& height) const
{
    ITerrainManager* terrains = GetTerrainManagerInterface();
    if (terrains == nullptr)
        return false;
    float best = -INFINITY;
    for (const ResolvedTerrain& terrain : m_Terrains)
    {
        float h;
        // h has no value until the call succeeds, so the call must stay first in this condition.
        if (terrains->GetInterpolatedHeight(terrain.terrainData, terrain.position, q, h) && best < h && h < q.y)
            best = h;
    }
    if (!(best > -INFINITY))
        return false;
    height = best;
    return true;
}
