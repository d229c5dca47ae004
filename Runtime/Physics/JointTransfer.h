#pragma once

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/Rigidbody.h"

// The joint's head and tail groups, around the class's own fields.
template <class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAxis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    StoredVectorField<Vector3f> anchor{m_Anchor};
    StoredVectorField<Vector3f> axis{m_Axis};
    StoredVectorField<Vector3f> connectedAnchor{m_ConnectedAnchor};
    transfer.Transfer(anchor, "m_Anchor", 0x800 | 0x200000);
    if (withAxis)
        transfer.Transfer(axis, "m_Axis", 0x800 | 0x200000);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 0x800);
    transfer.Align();
    transfer.Transfer(connectedAnchor, "m_ConnectedAnchor", 0x800 | 0x200000);
}

template <class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}
