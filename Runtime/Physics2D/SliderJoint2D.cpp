#include "Runtime/Physics2D/SliderJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SliderJoint2D, "SliderJoint2D")
