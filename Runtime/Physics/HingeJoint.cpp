#include "Runtime/Physics/HingeJoint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(HingeJoint, "HingeJoint")
