#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// A leaf (i >= 0) holds the n triangles from triangle i on; an inner node
// (i < 0) is followed by its subtree, -i nodes long counting itself.
struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i;
    int32_t n;

    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Walkable ground finer than the nav mesh's polygons, carried by a nav-mesh asset.
struct HeightMeshData
{
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> indices;  // three per triangle
    dynamic_array<HeightMeshBVNode> nodes;
    AABB bounds;

    static const char* GetTypeString() { return "HeightMeshData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A terrain under the nav mesh: its corner in world space and its terrain data by instance id.
struct HeightmapData
{
    Vector3f position;
    int32_t terrainData;

    static const char* GetTypeString() { return "HeightmapData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
