#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(PhysicsUpdateBehaviour2D, "PhysicsUpdateBehaviour2D")
