#include "Runtime/Physics2D/DistanceJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(DistanceJoint2D, "DistanceJoint2D")
