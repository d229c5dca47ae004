#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ConstantForce2D, "ConstantForce2D")
