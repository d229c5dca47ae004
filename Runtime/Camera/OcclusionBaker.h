#pragma once

// The offline occlusion bake: static renderers' boxes and meshes, view
// volumes and portals in; a grid of cells over the view volumes, cells
// joined into clusters where nothing solid parts them, cluster-to-cluster
// visibility by sampled rays against the static geometry, and the data set
// with the scene settings' two lists out.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class OcclusionPortal;

// One static renderer: its world box and, when it has one, its world-space
// triangle mesh (three indices a triangle). Only meshes block the bake's
// rays; a mesh that covers its whole box becomes an occluder.
struct OcclusionBakeObject
{
    AABB bounds = AABB::zero;
    std::vector<Vector3f> vertices;
    std::vector<uint32_t> indices;
    RendererReference renderer;
};

// A solid box as a static object: its bounds and a closed mesh of twelve
// triangles covering its faces.
OcclusionBakeObject MakeOcclusionBoxObject(const Vector3f& low, const Vector3f& high);

struct OcclusionBakeVolume
{
    AABB bounds = AABB::zero;
};

struct OcclusionBakePortal
{
    AABB bounds = AABB::zero;
    PPtr<OcclusionPortal> portal;
};

struct OcclusionBakeSettings
{
    // The edge of a grid cell, in world units.
    float cellSize = 2.0f;
    // A cluster joins connected cells within blocks of this many cells a side.
    int cellsPerClusterSide = 4;
    // Rays tried per pair of clusters before the pair counts as hidden.
    int raysPerClusterPair = 64;
    // A solid box becomes an occluder only when its face is at least this
    // wide both ways (its middle size, in world units).
    float minimumOccluderSize = 1.0f;
    uint32_t seed = 1;
};

struct OcclusionBakeInput
{
    std::vector<OcclusionBakeObject> objects;
    std::vector<OcclusionBakeVolume> viewVolumes;
    std::vector<OcclusionBakePortal> portals;
};

struct OcclusionBakeResult
{
    std::vector<uint8_t> data;
    dynamic_array<RendererReference> objects{kMemTempAlloc};
    dynamic_array<PPtr<OcclusionPortal>> portals{kMemTempAlloc};
    int cellCount = 0;
    int clusterCount = 0;
    int occluderCount = 0;
};

// False with the reason when the input cannot be baked (no view volume, a
// bad cell size, more cells or clusters than the data can hold, indices
// outside a mesh).
bool BakeOcclusionData(const OcclusionBakeInput& input, const OcclusionBakeSettings& settings,
                       OcclusionBakeResult& result, std::string& error);
