/*
 * Defines how joint settings are stored and loaded. A concrete joint's own fields go between
 * TransferHead and TransferTail, and the field structs give the limit records their stored type
 * names and field names. The same templates serve reading and writing, so order and names here are
 * the data format.
 */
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
    // A class that passes false has no stored axis, and m_Axis keeps the value it had.
    if (withAxis)
        transfer.Transfer(axis, "m_Axis", 0x800 | 0x200000);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", 0x800);
    // The bool before this is a single byte; the padding lets the anchor's floats start on an
    // aligned offset.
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

// The stored forms of the two records and of the limit record of class
// version 1, which held the spring and damper in each limit.
struct SoftJointLimitField
{
    // A reference, so loading fills the caller's record directly; that record must outlive the
    // wrapper.
    SoftJointLimit& value;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.limit, "limit", 0x800);
        transfer.Transfer(value.bounciness, "bounciness", 0x800);
        transfer.Transfer(value.contactDistance, "contactDistance", 0x800);
    }
};

struct SoftJointLimitSpringField
{
    SoftJointLimitSpring& value;
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.spring, "spring", 0x800);
        transfer.Transfer(value.damper, "damper", 0x800);
    }
};

// Each limit of class version 1 held its own spring and damper.
struct LegacySoftJointLimitField
{
    // Held by value, unlike the wrappers above, so loaded numbers reach no joint until the reader
    // copies them out. The zeros stand for fields the data lacks.
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit_Legacy"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", 0x800);
        transfer.Transfer(bounciness, "bounciness", 0x800);
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
    }
};
