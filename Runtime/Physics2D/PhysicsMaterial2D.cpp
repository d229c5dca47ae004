#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, "PhysicsMaterial2D")
