#include "Runtime/Camera/IntermediateRenderers.h"

#include <new>

#include "Runtime/Camera/IntermediateRenderer.h"

void IntermediateRenderers::Add(IntermediateRenderer* request)
{
    if (request == nullptr)
        return;
    // Written in place: a node built on the stack and copied in whole was
    // read back before its field stores had landed, per request.
    const uint32_t layer = uint32_t(request->GetLayer());
    SceneNode* node = new (m_Nodes.push_back_uninitialized()) SceneNode();
    node->renderer = request;
    node->layer = layer;
    *m_Bounds.push_back_uninitialized() = request->GetTransformInfo().worldAABB;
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
