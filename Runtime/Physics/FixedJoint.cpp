#include "Runtime/Physics/FixedJoint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(FixedJoint, "FixedJoint")
