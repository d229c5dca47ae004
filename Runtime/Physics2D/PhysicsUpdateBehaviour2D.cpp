/*
 * Puts a component into the fixed-update list and takes it out again through a list node that is
 * part of the object itself.
 */
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
    m_FixedUpdateNode.SetOwner(this);
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D()
{
    // A list still linked to the node would point into freed memory.
    m_FixedUpdateNode.Unlink();
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    // Before the scripts' default order, so the forces reach this step.
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(PhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D")
