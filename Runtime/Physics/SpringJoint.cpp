/*
 * Holds the settings of a spring joint and mirrors them into a distance joint of the physics kit.
 * The fields are the lasting copy: Create makes the joint if there is none and pushes all four,
 * while the setters store a value and forward it only when Distance finds a joint. Values set
 * before Create are therefore applied once it runs.
 */
#include "Runtime/Physics/SpringJoint.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

// The fields start at their reset values rather than undefined ones, so an
// object read from data that lacks them holds no garbage.
SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_MinDistance(0.0f), m_MaxDistance(0.0f), m_Spring(10.0f), m_Damper(0.2f)
{
}

template <class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The four fields go between the head and the tail, spring and damper first, which is not
    // their order in the class. Data read by position depends on this sequence.
    TransferHead(transfer, false);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    TransferTail(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SpringJoint)

void SpringJoint::Reset()
{
    Super::Reset();
    // These repeat the constructor's values, so a changed default has to be changed in both
    // places.
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
}

PhysicsKitDistanceJoint* SpringJoint::Distance() const
{
    // The concrete type is checked before the downcast. Callers get null both for a missing joint
    // and for one of another type, and need only one test.
    return m_Joint != nullptr && m_Joint->getConcreteType() == PhysicsKitJointType::eDISTANCE
               ? static_cast<PhysicsKitDistanceJoint*>(m_Joint)
               : nullptr;
}

void SpringJoint::Create()
{
    PhysicsKitRigidActor *own = nullptr, *other = nullptr;
    // A joint that exists is kept and just receives the settings again. If PrepareActors returns
    // null, m_Joint stays null and the block below is skipped.
    if (m_Joint == nullptr)
        if (PhysicsKitPhysics* physics = PrepareActors(own, other))
            m_Joint = PhysicsKitDistanceJointCreate(*physics, own, PhysicsKitIdentityTransform(), other,
                                                    PhysicsKitIdentityTransform());
    if (PhysicsKitDistanceJoint* distance = Distance())
    {
        distance->setStiffness(m_Spring);
        distance->setDamping(m_Damper);
        // Handed over as they stand: a minimum above the maximum is the
        // caller's to mend.
        distance->setMinDistance(m_MinDistance);
        distance->setMaxDistance(m_MaxDistance);
        // Added to the flags the joint already has, so that others set on it survive.
        distance->setDistanceJointFlags(distance->getDistanceJointFlags() | eMAX_DISTANCE_ENABLED |
                                        eMIN_DISTANCE_ENABLED | eSPRING_ENABLED);
    }
    FinalizeCreateJoint(0);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    if (PhysicsKitDistanceJoint* joint = Distance())
        joint->setMinDistance(distance);
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    if (PhysicsKitDistanceJoint* joint = Distance())
        joint->setMaxDistance(distance);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = spring;
    if (PhysicsKitDistanceJoint* joint = Distance())
        joint->setStiffness(spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    if (PhysicsKitDistanceJoint* joint = Distance())
        joint->setDamping(damper);
}

VANTU_IMPLEMENT_OBJECT_CLASS(SpringJoint, "SpringJoint")
