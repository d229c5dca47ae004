#pragma once

#include <cstdint>

struct AABB;
struct SceneNode;
namespace OcclusionKit
{
struct Visibility;
}

// Node indices into one renderer list's arrays.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reservedSize = 0;
};

// The renderer lists culling walks, in this order.
enum RendererListIndex
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTreeRenderers = 4,
    kRendererListCount = 5,
};

// One source of cullable nodes: parallel bounds and node arrays.
struct RendererList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    uint64_t count = 0;
};

// One cull's visible indices, one list per renderer list.
struct CullingOutput
{
    IndexList visible[kRendererListCount];
    bool useOcclusion = false;
    // The occlusion query's result when the cull uses occlusion data: its
    // object list is the storage of the static list's indices.
    OcclusionKit::Visibility* occlusionVisibility = nullptr;
};
