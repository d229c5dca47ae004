#include "Runtime/Physics2D/WheelJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WheelJoint2D, "WheelJoint2D")
