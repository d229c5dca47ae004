#include "Runtime/Camera/IntermediateRenderers.h"

#include "Runtime/Camera/IntermediateRenderer.h"

void IntermediateRenderers::Add(IntermediateRenderer* request)
{
    if (request == nullptr)
        return;
    SceneNode node;
    node.renderer = request;
    node.layer = uint32_t(request->GetLayer());
    m_Nodes.push_back(node);
    m_Bounds.push_back(request->GetTransformInfo().worldAABB);
}

void IntermediateRenderers::Clear(size_t first)
{
    // Shrinking to a first index past the end would grow the arrays with
    // unset nodes: nothing to release there.
    if (first >= m_Nodes.size())
        return;
    for (size_t i = first; i < m_Nodes.size(); ++i)
        static_cast<IntermediateRenderer*>(m_Nodes[i].renderer)->Release();
    m_Nodes.resize_uninitialized(first);
    m_Bounds.resize_uninitialized(first);
}
