#include "Runtime/Renderers/LODGroup.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Renderers/Renderer.h"

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

LODGroup::~LODGroup()
{
    // Renderers outliving the group must not keep pointing at it.
    for (const CachedRenderer& entry : m_CachedRenderers)
        if (entry.renderer->GetLODGroup() == this)
            entry.renderer->SetLODGroup(nullptr);
}

void LODGroup::AddCachedRenderer(Renderer& renderer, uint32_t lodMask)
{
    if (renderer.GetLODGroup() != nullptr && renderer.GetLODGroup() != this)
        renderer.GetLODGroup()->RemoveFromCachedRenderers(renderer);
    auto it = std::find_if(m_CachedRenderers.begin(), m_CachedRenderers.end(),
                           [&](const CachedRenderer& entry) { return entry.renderer == &renderer; });
    if (it != m_CachedRenderers.end())
        it->lodMask |= lodMask;
    else
        m_CachedRenderers.push_back(CachedRenderer{&renderer, lodMask});
    renderer.SetLODGroup(this);
    renderer.RefreshSceneNodeLOD();
}

void LODGroup::RemoveFromCachedRenderers(Renderer& renderer)
{
    m_CachedRenderers.erase(std::remove_if(m_CachedRenderers.begin(), m_CachedRenderers.end(),
                                           [&](const CachedRenderer& entry) { return entry.renderer == &renderer; }),
                            m_CachedRenderers.end());
    if (renderer.GetLODGroup() == this)
        renderer.SetLODGroup(nullptr);
}

void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint32_t& lodMask) const
{
    groupIndex = m_LODGroupIndex;
    lodMask = 0;
    for (const CachedRenderer& entry : m_CachedRenderers)
        if (entry.renderer == &renderer)
            lodMask |= entry.lodMask;
}

VANTU_IMPLEMENT_OBJECT_CLASS(LODGroup, "LODGroup")

VANTU_CORE_CLASS_REGISTRATION(LODGroup)
{
    RegisterClassCallbacks(ClassID(LODGroup), &LODGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
}
