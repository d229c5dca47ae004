#include "Runtime/Camera/IntermediateRenderers.h"

#include "Runtime/Memory/MemoryManager.h"

void IntermediateRenderers::Add(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    if (renderer == nullptr)
        return;
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
}

void IntermediateRenderers::Clear(size_t from)
{
    for (size_t i = from; i < m_Nodes.size(); ++i)
        VANTU_DELETE(m_Nodes[i].renderer, kMemRenderer);
    if (from < m_Nodes.size())
    {
        m_Nodes.resize_uninitialized(from);
        m_Bounds.resize_uninitialized(from);
    }
}
