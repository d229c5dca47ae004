/*
 * Holds a spring's distance, damping and frequency, keeps them in range and hands them to a Box2D
 * joint through the base class's create path.
 */
#include "Runtime/Physics2D/SpringJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Distance(1.0f), m_DampingRatio(0.0f), m_Frequency(1.0f)
{
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound keeps the length above zero: 0.001 becomes 0.005.
    m_Distance = ClampOrDefault(m_Distance, 0.005f, 1000000.0f, 1.0f);
    m_Frequency = ClampOrDefault(m_Frequency, 0.0f, 1000000.0f, 1.0f);
    // A ratio of 1 is critical damping, where the spring settles without swinging; 0 lets it swing
    // on undamped.
    m_DampingRatio = ClampOrDefault(m_DampingRatio, 0.0f, 1.0f, 0.0f);
}

void SpringJoint2D::Reset()
{
    Super::Reset();
    // The same values as in the constructor; the two places have to change together.
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::Create()
{
    if (!CanCreate(false))
        return;
    Box2DAdapter::JointDefinition definition;
    definition.kind = Box2DAdapter::JointDefinition::kSpring;
    definition.length = m_Distance;
    definition.frequency = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    FillLocalAnchors(definition);
    FinalizeCreateJoint(definition);
}

template <class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls is the order of the stored data.
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

VANTU_INSTANTIATE_TRANSFER(SpringJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SpringJoint2D)

VANTU_IMPLEMENT_OBJECT_CLASS(SpringJoint2D, "SpringJoint2D")
