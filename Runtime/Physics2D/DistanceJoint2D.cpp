#include "Runtime/Physics2D/DistanceJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Distance(1.0f), m_MaxDistanceOnly(false)
{
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampOrDefault(m_Distance, 0.005f, 1000000.0f, 1.0f);
}

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::Create()
{
    if (!CanCreate(false))
        return;
    Box2DAdapter::JointDefinition definition;
    definition.kind = m_MaxDistanceOnly ? Box2DAdapter::JointDefinition::kMaximumDistance
                                        : Box2DAdapter::JointDefinition::kRigidDistance;
    definition.length = m_Distance;
    FillLocalAnchors(definition);
    FinalizeCreateJoint(definition);
}

template <class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(DistanceJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(DistanceJoint2D)

VANTU_IMPLEMENT_OBJECT_CLASS(DistanceJoint2D, "DistanceJoint2D")
