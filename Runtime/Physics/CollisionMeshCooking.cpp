/*
 * Turns a mesh into cooked collision data on a stream. ExtractCollisionMeshData reads the vertices
 * and the triangles of all submeshes, checks them and welds the vertices; CookCollisionMesh then
 * transforms the points if asked and passes them to the cooker as a convex hull or a triangle
 * mesh. Both report failure by returning false. The cooker is one shared object, so
 * CreatePhysicsCooking has to run, once foundation and physics exist, before anything can be
 * cooked.
 */
#include "Runtime/Physics/CollisionMeshCooking.h"

#include <cstdio>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
PhysicsKitCooking* g_Cooking = nullptr;

const char* TopologyName(int topology)
{
    switch (topology)
    {
        case kPrimitiveTriangles:
            return "Triangles";
        case kPrimitiveTriangleStrip:
            return "TriangleStrip";
        case kPrimitiveQuads:
            return "Quads";
        case kPrimitiveLines:
            return "Lines";
        case kPrimitiveLineStrip:
            return "LineStrip";
        case kPrimitivePoints:
            return "Points";
        default:
            return "Unknown type";
    }
}

// Where a cooking message points the reader: the object the mesh belongs to
// (none here), its asset path and its name.
std::string MeshDescription(const Mesh& mesh)
{
    return std::string(", Mesh asset path \"\" Mesh name \"") + mesh.GetName() + "\"";
}

void MeshError(const Mesh& mesh, const std::string& message)
{
    ErrorStringObject((message + " " + MeshDescription(mesh)).c_str(), mesh.GetInstanceID());
}
}  // namespace

// A result of false can leave the arrays partly filled, since a late submesh may fail after
// earlier ones were appended. An empty mesh fails silently, an unreadable one with an error.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& vertexRemap, dynamic_array<uint32_t>* triangleSources)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.IsReadable())
    {
        MeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    StrideIterator<Vector3f> positions = mesh.GetChannelIteratorVector3f(kShaderChannelVertex);
    if (positions.pointer == nullptr)
        return false;
    vertices.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        vertices[i] = positions[i];
    indices.clear();
    if (triangleSources != nullptr)
        triangleSources->clear();
    const size_t indexBytes = mesh.GetIndexBytes().size();
    // Source numbers run on across submeshes, so each names a triangle of the whole mesh.
    uint32_t firstSource = 0;
    for (int s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* data = mesh.GetSubMeshIndexData(s);
        // The end of the range is computed in 64 bits so that a large offset or count cannot wrap
        // past the test. An index takes 2 bytes: 300 indices from byte 100 need 700 bytes.
        if (data == nullptr || subMesh.indexCount == 0 ||
            (uint64_t)subMesh.firstByte + 2ull * subMesh.indexCount > indexBytes)
        {
            char message[96];
            std::snprintf(message, sizeof(message), "Failed getting triangles. Submesh %u has no indices.",
                          (unsigned)s);
            MeshError(mesh, message);
            return false;
        }
        const uint32_t count = subMesh.indexCount;
        if (subMesh.topology == kPrimitiveTriangles)
        {
            // Leftover indices are dropped: 7 indices give 6, so two triangles, and firstSource
            // moves on by 7 / 3 = 2.
            const uint32_t whole = count - count % 3;
            indices.insert(indices.end(), data, data + whole);
            if (triangleSources != nullptr)
                for (uint32_t t = 0; t < whole / 3; ++t)
                    triangleSources->push_back(firstSource + t);
            firstSource += count / 3;
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            AppendStripAsTriangles(data, count, indices);
            // The strip's triangles come out in strip order without the
            // degenerate ones: each keeps the position it had in the strip.
            if (triangleSources != nullptr)
                for (uint32_t p = 0; p + 2 < count; ++p)
                {
                    const uint16_t a = data[p], b = data[p + 1], c = data[p + 2];
                    if (a != b && b != c && a != c)
                        triangleSources->push_back(firstSource + p);
                }
            // Counts the degenerate positions too. If the first submesh is a strip of 5 indices
            // whose middle triangle is degenerate, it adds sources 0 and 2, and the next submesh
            // starts at 3.
            firstSource += count >= 2 ? count - 2 : 0;
        }
        else
        {
            char message[320];
            std::snprintf(message, sizeof(message),
                          "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". "
                          "Please use either \"%s\" or \"%s\".%s",
                          (unsigned)s, TopologyName(subMesh.topology), "TriangleStrip", "Triangles",
                          subMesh.topology == kPrimitiveQuads
                              ? " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."
                              : "");
            MeshError(mesh, message);
            return false;
        }
    }
    // Must come before the weld and the cooker, which use indices as positions in the vertex
    // array.
    for (uint16_t index : indices)
        if (index >= vertexCount)
        {
            MeshError(mesh, "Failed to extract collision data: an index is not below the vertex count.");
            return false;
        }
    WeldVertices(vertices, indices, vertexRemap);
    return true;
}

bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int flags, PhysicsKitOutputStream& stream)
{
    PhysicsKitCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    dynamic_array<uint32_t> sources(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap, &sources))
        return false;
    // Works in place on the welded copy, not on the mesh. As directions, the points take no
    // translation from the matrix.
    if (flags != 0)
        TransformDirectionsByMatrix(transform, vertices.data(), sizeof(Vector3f), vertices.data(), sizeof(Vector3f),
                                    (int)vertices.size());
    if (convex)
    {
        // Only points go in here, yet the index checks above still apply: a mesh with a bad
        // submesh fails as convex too.
        PhysicsKitConvexMeshDesc desc;
        desc.points.count = (uint32_t)vertices.size();
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        desc.flags = eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    PhysicsKitTriangleMeshDesc desc;
    desc.points.count = (uint32_t)vertices.size();
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    desc.triangles.count = (uint32_t)(indices.size() / 3);
    // Three 16-bit indices per triangle make 6 bytes, matching the index flag below.
    desc.triangles.stride = 6;
    desc.triangles.data = indices.data();
    // The value 4 in flags flips the normals here and has no such effect on the convex path,
    // though any non-zero flags apply the matrix on both.
    desc.flags = (flags & 4) != 0 ? (e16_BIT_INDICES | eFLIPNORMALS) : e16_BIT_INDICES;
    desc.triangleSources = sources.data();
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

PhysicsKitCooking* GetPhysicsCooking()
{
    return g_Cooking;
}

void CreatePhysicsCooking()
{
    // A second call keeps the existing cooker, and a call made too early does nothing and can be
    // repeated later.
    PhysicsKitFoundation* foundation = GetPhysicsFoundation();
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (g_Cooking != nullptr || foundation == nullptr || physics == nullptr)
        return;
    const PhysicsKitTolerancesScale& scale = physics->getTolerancesScale();
    PhysicsKitCookingParams params(scale);
    params.targetPlatform = 3;
    // Lengths grow with the scale and areas with its square: a length of 100 gives a skin of 2.5
    // and an area epsilon of 600.
    params.skinWidth = 0.025f * scale.length;
    params.areaTestEpsilon = 0.06f * scale.length * scale.length;
    // Ray hits name their face through the remap table.
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.meshPreprocessParams = 0;
    params.meshWeldTolerance = 0.0f;
    params.meshSizePerformanceTradeOff = 0.55f;
    g_Cooking = PhysicsKitCreateCooking(*foundation, params);
}

void ReleasePhysicsCooking()
{
    if (g_Cooking != nullptr)
    {
        g_Cooking->release();
        // Cleared so that CreatePhysicsCooking can build a new one and CookCollisionMesh returns
        // false meanwhile.
        g_Cooking = nullptr;
    }
}
