#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Memory/MemoryLabels.h"

class IntermediateRenderer;

// A list of one-frame draw requests with their bounds, in the parallel
// arrays culling reads as one renderer list. The list owns the requests.
class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Appends a node with the request's layer and its world bounds.
    void Add(IntermediateRenderer* request);
    // Releases the requests from the index on and shortens both arrays to
    // it; an index at or past the count changes nothing.
    void Clear(size_t first);

    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetSceneNodes() const { return m_Nodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
