/*
 * Generates mesh geometry from a "meshes" entry and wraps it in a Mesh object. MakeMeshAsset
 * checks the field names, MakeShapeData turns the fields into a MeshData, and MakeMeshObject
 * copies its arrays into the engine. Boxes and planes are built from MeshData::Quad, spheres and
 * capsules by MakeRoundMesh. Both push a position, a normal and a uv together, so the three arrays
 * stay equally long, and both wind triangles the same way relative to the outward normal.
 */
#include "tools/DataFolderWriter/MeshContent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Mesh/Mesh.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
// A sphere of the most segments keeps its vertex indices within 16 bits.
constexpr int kMaxMeshSegments = 128;
}  // namespace

// Builds a grid of (rings + 1) * (segments + 1) vertices. The last column repeats the first one's
// positions so that u can run to 1 at the seam. The largest grid MakeShapeData asks for, 128 by
// 128, has 129 * 129 = 16641 vertices, which fits uint16_t.
MeshData MakeRoundMesh(float radius, float cylinder, int segments, int rings)
{
    MeshData data;
    const float pi = 3.14159265358979f;
    for (int ring = 0; ring <= rings; ++ring)
    {
        const float polar = pi * (float)ring / (float)rings;
        // The middle ring moves up with the upper half, so the band below it stretches into the
        // cylinder's wall. With 24 rings, ring 12 is lifted and ring 13 lowered. A cylinder of 1
        // with radius 0.5 puts the poles at y = 1 and y = -1.
        const float lift = ring <= rings / 2 ? cylinder * 0.5f : -cylinder * 0.5f;
        for (int segment = 0; segment <= segments; ++segment)
        {
            const float azimuth = 2.0f * pi * (float)segment / (float)segments;
            const Vector3f normal(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                  std::sin(polar) * std::sin(azimuth));
            data.normals.push_back(normal);
            data.positions.push_back(Vector3f(normal.x * radius, normal.y * radius + lift, normal.z * radius));
            data.uvs.push_back(Vector2f((float)segment / (float)segments, 1.0f - (float)ring / (float)rings));
        }
    }
    const int stride = segments + 1;
    for (int ring = 0; ring < rings; ++ring)
    {
        for (int segment = 0; segment < segments; ++segment)
        {
            const uint16_t a = (uint16_t)(ring * stride + segment), b = (uint16_t)(a + stride);
            // With 24 segments the first cell has a = 0 and b = 25, giving triangles 0, 1, 25 and
            // 1, 26, 25. In the cells that touch a pole, one of the two triangles has practically
            // no area.
            for (uint16_t i : {a, (uint16_t)(a + 1), b, (uint16_t)(a + 1), (uint16_t)(b + 1), b})
                data.indices.push_back(i);
        }
    }
    return data;
}

MadeAsset MakeMeshAsset(const AssetContext& context)
{
    // One list of fields serves all the shapes, so a field that the chosen shape does not read is
    // still accepted here.
    CheckKeys(context.entry, {"name", "shape", "size", "radius", "height", "segments"}, context.file, context.where);
    MadeAsset made;
    made.asset = MakeMeshObject(MakeShapeData(context.entry, context.file, context.where));
    return made;
}

MeshData MakeShapeData(const json& entry, const std::string& file, const std::string& where)
{
    const std::string shape = GetString(entry, "shape", file, where);
    MeshData data;
    if (shape == "box" || shape == "plane")
    {
        const Vector3f size = GetVector(entry, "size", Vector3f(1, 1, 1), file, where);
        const Vector3f h(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        if (shape == "plane")
        {
            // A plane lies at y = 0 and takes only x and z from size. In this call and the six
            // below, right cross up points along the normal, and Quad's winding depends on that.
            data.Quad(Vector3f(-h.x, 0, -h.z), Vector3f(0, 0, size.z), Vector3f(size.x, 0, 0), Vector3f(0, 1, 0));
        }
        else
        {
            // Each face has its own four corners, so edges stay hard: 24 vertices and 36 indices
            // for the box.
            data.Quad(Vector3f(-h.x, -h.y, h.z), Vector3f(size.x, 0, 0), Vector3f(0, size.y, 0), Vector3f(0, 0, 1));
            data.Quad(Vector3f(h.x, -h.y, -h.z), Vector3f(-size.x, 0, 0), Vector3f(0, size.y, 0), Vector3f(0, 0, -1));
            data.Quad(Vector3f(h.x, -h.y, h.z), Vector3f(0, 0, -size.z), Vector3f(0, size.y, 0), Vector3f(1, 0, 0));
            data.Quad(Vector3f(-h.x, -h.y, -h.z), Vector3f(0, 0, size.z), Vector3f(0, size.y, 0), Vector3f(-1, 0, 0));
            data.Quad(Vector3f(-h.x, h.y, h.z), Vector3f(size.x, 0, 0), Vector3f(0, 0, -size.z), Vector3f(0, 1, 0));
            data.Quad(Vector3f(-h.x, -h.y, -h.z), Vector3f(size.x, 0, 0), Vector3f(0, 0, size.z), Vector3f(0, -1, 0));
        }
    }
    else if (shape == "sphere" || shape == "capsule")
    {
        auto found = entry.find("radius");
        const float radius = found != entry.end() ? GetNumber(*found, file, where, "radius") : 0.5f;
        found = entry.find("height");
        const float height = found != entry.end() ? GetNumber(*found, file, where, "height") : 2.0f;
        const int segments = GetCount(entry, "segments", 24, 3, kMaxMeshSegments, file, where);
        // Height counts the caps: height 2 and radius 0.5 leave a cylinder of 1. A height below
        // twice the radius gives 0, so the capsule becomes a sphere of that radius.
        data = MakeRoundMesh(radius, shape == "capsule" ? std::max(0.0f, height - 2.0f * radius) : 0.0f, segments,
                             segments / 2 * 2);
    }
    else
    {
        Fail(file, where, "unknown mesh shape " + Quoted(shape) + " (box, plane, sphere, capsule)");
    }
    return data;
}

Mesh* MakeMeshObject(const MeshData& data)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetVertices(data.positions.data(), (uint32_t)data.positions.size());
    mesh->SetNormals(data.normals.data(), (uint32_t)data.normals.size());
    mesh->SetUv(0, data.uvs.data(), (uint32_t)data.uvs.size());
    mesh->SetTrianglesUInt16(data.indices.data(), (uint32_t)data.indices.size(), 0, kPrimitiveTriangles);
    // The stored box is what cameras cull the renderer by: without it every
    // mesh of a level would count as a point at its object's origin.
    mesh->RecalculateBounds();
    return mesh;
}
}  // namespace ContentWriter
