#include "Runtime/Physics2D/AnchoredJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AnchoredJoint2D, "AnchoredJoint2D")
