#include "Runtime/Physics/FixedJoint.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    TransferTail(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(FixedJoint)

void FixedJoint::Reset()
{
    Super::Reset();
}

void FixedJoint::Create()
{
    PhysicsKitRigidActor *own = nullptr, *other = nullptr;
    if (m_Joint == nullptr)
        if (PhysicsKitPhysics* physics = PrepareActors(own, other))
            m_Joint = PhysicsKitFixedJointCreate(*physics, own, PhysicsKitIdentityTransform(), other,
                                                 PhysicsKitIdentityTransform());
    FinalizeCreateJoint(0);
}

VANTU_IMPLEMENT_OBJECT_CLASS(FixedJoint, "FixedJoint")
