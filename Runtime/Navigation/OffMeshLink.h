#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class Transform;

// Connects two points of the nav mesh that the baked polygons do not: while
// enabled and active it keeps one off-mesh link in the tile store between
// the world positions of its two transforms, rebuilt when flagged or, with
// automatic updates, when an end has moved beyond the link's radius.
class OffMeshLink : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour, OffMeshLink)

public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void UpdatePositions();
    void Rebuild();
    void RemoveConnection();
    bool EndpointsMoved() const;

    uint64_t GetLinkReference() const { return m_LinkReference; }
    int& ManagerIndex() { return m_ManagerIndex; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    bool NeedsRebuild() const { return m_NeedsRebuild != 0; }

    void SetStartTransform(Transform* start);
    void SetEndTransform(Transform* end);
    uint32_t GetAreaIndex() const { return m_AreaIndex; }
    void SetAreaIndex(uint32_t area);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool value);
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool value);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    float GetMoveThreshold() const { return m_MoveThreshold; }

private:
    void AddConnection();

    uint64_t m_LinkReference;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_StoredEnd;
    Vector3f m_StoredStart;
    float m_MoveThreshold;
    float m_CostOverride;
    uint32_t m_AreaIndex;
    int m_ManagerIndex;
    bool m_AutoUpdatePositions;
    uint8_t m_NeedsRebuild;
    bool m_BiDirectional;
    bool m_Activated;
};
