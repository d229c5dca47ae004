#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ConstantForce, "ConstantForce")
