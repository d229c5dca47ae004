#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Memory/MemoryLabels.h"

// A block of one-frame draw requests with their bounds, in the parallel
// arrays culling reads as one renderer list. The block owns the requests.
class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}
    ~IntermediateRenderers() { Clear(0); }
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Takes a request made with VANTU_NEW under kMemRenderer.
    void Add(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // Releases the requests from the index on and shortens both arrays.
    void Clear(size_t from);

    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
