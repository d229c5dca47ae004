#pragma once

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Vector3.h"

// A box the baked occlusion data treats as a door: closed, it blocks
// visibility. Once the renderer scene has given it its portal index it
// pushes its open state whenever it is loaded or deactivated.
class OcclusionPortal : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(OcclusionPortal, Vantu::Component, OcclusionPortal)

public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Deactivate(int mode) override;

    // Open without a game object, while the game object is inactive in the
    // hierarchy, or when "m_Open" is set.
    bool IsOpen() const;
    bool GetOpen() const { return m_Open != 0; }
    void SetOpen(bool open) { m_Open = open ? 1 : 0; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    int GetPortalIndex() const { return m_PortalIndex; }
    // Set by the portal-state build of the renderer scene.
    void SetPortalIndex(int index) { m_PortalIndex = index; }

private:
    Vector3f m_Center;
    Vector3f m_Size;
    int32_t m_PortalIndex;
    uint8_t m_Open;
};
