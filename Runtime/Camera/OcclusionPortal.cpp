/*
 * Holds a portal's open state and box, and passes the state to the renderer scene once
 * BuildPortalStates has replaced the initial index of -1.
 */
#include "Runtime/Camera/OcclusionPortal.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f), m_PortalIndex(-1), m_Open(1)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(OcclusionPortal, "OcclusionPortal")
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(OcclusionPortal)

bool OcclusionPortal::IsOpen() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    // A portal without an active game object counts as open, so it can't hide what lies behind it;
    // m_Open matters only while the object is active.
    return gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_Open != 0;
}

void OcclusionPortal::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Only a portal the occlusion data lists has a state to push.
    if (m_PortalIndex != -1)
        GetRendererScene().SetPortalState(m_PortalIndex, IsOpen());
}

void OcclusionPortal::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Open regardless of m_Open, which agrees with what IsOpen answers for an inactive object.
    if (m_PortalIndex != -1)
        GetRendererScene().SetPortalState(m_PortalIndex, true);
}

template <class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Goes through a bool, so whatever is read, m_Open ends up as 0 or 1.
    bool open = m_Open != 0;
    transfer.Transfer(open, "m_Open");
    m_Open = open ? 1 : 0;
    transfer.Align();
    Vector3fField center{m_Center}, size{m_Size};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(size, "m_Size");
}

VANTU_CORE_CLASS_REGISTRATION(OcclusionPortal)
{
    RegisterClassCallbacks(ClassID(OcclusionPortal), &OcclusionPortal::RegisterClassRecord, nullptr, nullptr, nullptr);
}
