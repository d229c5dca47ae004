#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class Renderer;

struct LODRenderer
{
    PPtr<Renderer> renderer;
    static const char* GetTypeString() { return "LODRenderer"; }
    // A stored count is believed only as far as the bytes left can hold it.
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One level of detail: the renderers that draw it and the screen-relative
// height below which it gives way to the next.
struct LOD
{
    float screenRelativeHeight = 0.0f;
    // 0 none, 1 fade across the level, 2 cross-fade into the next level.
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    std::vector<LODRenderer> renderers;

    static const char* GetTypeString() { return "LOD"; }
    // Height, mode, width and the renderer count.
    static constexpr uint64_t kMinStoredBytes = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Makes its listed renderers levels of detail of one object: a record in the
// LOD group manager per enabled group, and in each listed renderer's scene
// node the group's record index and the mask of the levels listing it.
class LODGroup : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(LODGroup, Vantu::Component, LODGroup)

public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void RegisterLODGroup();
    void UnregisterLODGroup();
    // The manager moved this group's record.
    void AssignRecordIndex(int32_t index);
    // A renderer going away; the linked order is not kept.
    void RemoveRenderer(Renderer& renderer);
    // The manager index and the levels listing the renderer, one bit each.
    void LevelMaskOfRenderer(const Renderer& renderer, int32_t& index, uint32_t& mask) const;
    float WorldScaleFactor() const;
    float WorldSize() const;
    void HandleTransformChanged(uint32_t changeMask);

    int GetLODCount() const { return int(m_LODs.size()); }
    const LOD& LevelAt(int index) const { return m_LODs[size_t(index)]; }
    // Changes take effect at the next registration.
    std::vector<LOD>& GetLODs() { return m_LODs; }
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // -1 not registered, 0 registered while disabled, above 0 the record.
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    const dynamic_array<Renderer*>& GetLinkedRenderers() const { return m_LinkedRenderers; }

    static void InitializeClass();

private:
    void LinkRenderers();
    void UnlinkRenderers();

    Vector3f m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    std::vector<LOD> m_LODs;
    int32_t m_ManagerIndex = -1;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_LinkedRenderers;
};

// The group's renderers' boxes in the group's local space: empty when none
// of them resolves or has an extent.
MinMaxAABB CalculateLODGroupLocalBounds(const LODGroup& group);
