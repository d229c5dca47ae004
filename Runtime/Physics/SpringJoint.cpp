#include "Runtime/Physics/SpringJoint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SpringJoint, "SpringJoint")
