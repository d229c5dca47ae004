#pragma once

// Generated meshes: positions, normals, one uv set and one sub-mesh.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "tools/DataFolderWriter/AssetKinds.h"

class Mesh;

namespace ContentWriter
{
struct MeshData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    void Quad(const Vector3f& origin, const Vector3f& right, const Vector3f& up, const Vector3f& normal)
    {
        const uint16_t base = (uint16_t)positions.size();
        const Vector3f corners[4] = {origin, origin + right, origin + right + up, origin + up};
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        for (int i = 0; i < 4; ++i)
        {
            positions.push_back(corners[i]);
            normals.push_back(normal);
            uvs.push_back(uv[i]);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back((uint16_t)(base + i));
    }
};

// A sphere of rings from the top down; a capsule is the same rings with the
// upper half moved up and the lower half down by half the cylinder's height.
MeshData MakeRoundMesh(float radius, float cylinder, int segments, int rings);
// The mesh object of generated data.
Mesh* MakeMeshObject(const MeshData& data);

// The shape an entry describes ("shape", and "size", "radius", "height",
// "segments" as the shape takes them), around its centre.
MeshData MakeShapeData(const nlohmann::json& entry, const std::string& file, const std::string& where);

// An entry of "meshes": a box, plane, sphere or capsule.
MadeAsset MakeMeshAsset(const AssetContext& context);
}  // namespace ContentWriter
