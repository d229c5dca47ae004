#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavTileFormat.h"

// The baked tile's sections as carving reads them, checked once: every
// count fits the bytes, every index stays inside its section.
struct NavTileSections
{
    const NavTileHeader* header = nullptr;
    const float* verts = nullptr;
    const NavPoly* polys = nullptr;
    const NavPolyDetail* details = nullptr;
    const float* detailVerts = nullptr;
    const NavDetailTri* detailTris = nullptr;
};

enum NavTileReadResult
{
    kNavTileReadOk = 0,
    kNavTileReadWrongFormat,  // too short, wrong magic or version
    kNavTileReadDamaged,      // counts or indices that the bytes cannot hold
};

NavTileReadResult ReadNavTileSections(const unsigned char* data, int size, NavTileSections& sections);

// Boxes in centre and half-extent form, strict on every axis: touching is no overlap.
bool CarveBoundsOverlap(const Vector3f& minA, const Vector3f& maxA, const Vector3f& minB, const Vector3f& maxB);

struct DetailSubMesh
{
    int32_t vertBase;
    int32_t vertCount;  // polygon vertices plus detail vertices
    int32_t triBase;
    int32_t triCount;
    int32_t treeBase;
    int32_t treeCount;  // 0: no tree
};

struct DetailBVNode
{
    float bmin[3];
    float bmax[3];
    int32_t index;  // >= 0 leaf triangle; < 0 minus the nodes after it in its subtree
};

// One tile's detail surface, tile-centre relative, with a tree of triangles
// per polygon of more than six triangles.
struct DetailMesh
{
    dynamic_array<Vector3f> vertices{kMemAI};
    dynamic_array<NavDetailTri> triangles{kMemAI};
    dynamic_array<DetailSubMesh> subMeshes{kMemAI};
    dynamic_array<DetailBVNode> nodes{kMemAI};
};

void BuildDetailMesh(DetailMesh& mesh, const NavTileSections& tile, const Vector3f& centre);

class QueryDetailBVTreeCallback
{
public:
    // Triangles as indices into the mesh's triangles, in batches of up to 32.
    virtual void Process(const DetailMesh& mesh, const DetailSubMesh& subMesh, const int* triangles, int count) = 0;

protected:
    ~QueryDetailBVTreeCallback() = default;
};

// Only x and z of the query box count; touching counts.
void QueryDetailBVTree(const DetailMesh& mesh, int subMesh, const Vector3f& queryMin, const Vector3f& queryMax,
                       QueryDetailBVTreeCallback& callback);

// -1 all inside (unchanged), 1 all outside, 0 clipped into output. Inside:
// distance at most 0.
int ClipPolygonByPlane(const dynamic_array<Vector3f>& polygon, const Plane& plane, dynamic_array<Vector3f>& output);
void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes,
                         dynamic_array<Vector3f>& scratch);

void BuildDetailHulls(DynamicMesh::HullContainer& hulls, const dynamic_array<Plane>& planes,
                      const MinMaxAABB& carveBounds, const DetailMesh& mesh, const NavTileSections& tile);

float PickDetailPolyHeight(const DetailMesh& mesh, int subMesh, const Vector3f& position);

struct ClippedDetailMesh
{
    int32_t polyIndex = 0;
    dynamic_array<Vector3f> vertices{kMemAI};
    dynamic_array<uint16_t> triangles{kMemAI};
};

// One slot per polygon of the finished mesh, null where the polygon keeps
// its source detail or gets a fan. The caller frees the records with
// FreeClippedDetailMeshes.
void ClipDetailMeshes(dynamic_array<ClippedDetailMesh*>& clipped, const DynamicMesh& mesh, const DetailMesh& detail,
                      const Vector3f& centre, float tolerance);
void FreeClippedDetailMeshes(dynamic_array<ClippedDetailMesh*>& clipped);

// The vertical planes around a cyclic (x, z) outline, one per edge, normals
// pointing out; the zero normal for an edge not longer than 1e-5.
void AppendOutlinePlanes(dynamic_array<Plane>& planes, const Vector2f* points, size_t count);
