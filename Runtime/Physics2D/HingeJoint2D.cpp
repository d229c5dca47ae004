#include "Runtime/Physics2D/HingeJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(HingeJoint2D, "HingeJoint2D")
