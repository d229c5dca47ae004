/*
 * Stores the friction and bounciness of a 2D surface, with checks on read values and a fixed
 * stored layout. The setters store what they are given; the limits apply only in CheckConsistency.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Friction(kDefaultFriction), m_Bounciness(kDefaultBounciness)
{
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN would reach every contact of every fixture built from the asset.
    m_Friction = ClampOrDefault(m_Friction, 0.0f, 100000.0f, kDefaultFriction);
    // The upper limit is far above 1, so a bounciness of 1.5 is kept, while -1 and NaN both become
    // 0.
    m_Bounciness = ClampOrDefault(m_Bounciness, 0.0f, 100000.0f, kDefaultBounciness);
}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

template <class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    // The name has a variable length, so the floats need the alignment after it. Their stored
    // names lack the m_ prefix, and changing them would cut off existing assets.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

VANTU_INSTANTIATE_TRANSFER(PhysicsMaterial2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PhysicsMaterial2D)

VANTU_IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, "PhysicsMaterial2D")
