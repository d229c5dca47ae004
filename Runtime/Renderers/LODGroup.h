#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GameObjects/Component.h"

class Renderer;

// Registered by id, name and base. What stands here is the renderer side of
// the group: the renderers it lists, each with the mask of the levels that
// list it, and its index among the groups.
class LODGroup : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(LODGroup, Vantu::Component, LODGroup)

public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    // Lists the renderer for the levels of the mask and links it to this group.
    void AddCachedRenderer(Renderer& renderer, uint32_t lodMask);
    // Unlinks the renderer; nothing when the group does not list it.
    void RemoveFromCachedRenderers(Renderer& renderer);
    // The group's index and the renderer's level mask (0 when not listed).
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint32_t& lodMask) const;
    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    void SetLODGroupIndex(uint32_t index) { m_LODGroupIndex = index; }
    size_t GetCachedRendererCount() const { return m_CachedRenderers.size(); }

private:
    struct CachedRenderer
    {
        Renderer* renderer;
        uint32_t lodMask;
    };
    std::vector<CachedRenderer> m_CachedRenderers;
    uint32_t m_LODGroupIndex = 0;
};
