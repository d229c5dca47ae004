/*
 * Defines a scene component that holds a box and a view volume flag, gives them their defaults in
 * Reset, and passes the same three fields by name through Transfer, whichever transfer type the
 * template is built for.
 */
#include "Runtime/Camera/OcclusionArea.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

// Every field stays 0 until Reset gives the defaults.
OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Size(0.0f, 0.0f, 0.0f), m_Center(0.0f, 0.0f, 0.0f), m_IsViewVolume(0)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(OcclusionArea, "OcclusionArea")
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(OcclusionArea)

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = 1;
}

template <class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector3fField size{m_Size}, center{m_Center};
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(center, "m_Center");
    // The flag is stored as a byte but transferred as a bool, so it goes through a local and comes
    // back as exactly 0 or 1.
    bool viewVolume = m_IsViewVolume != 0;
    transfer.Transfer(viewVolume, "m_IsViewVolume");
    m_IsViewVolume = viewVolume ? 1 : 0;
    transfer.Align();
}

VANTU_CORE_CLASS_REGISTRATION(OcclusionArea)
{
    RegisterClassCallbacks(ClassID(OcclusionArea), &OcclusionArea::RegisterClassRecord, nullptr, nullptr, nullptr);
}
