#include "Runtime/Physics2D/SpringJoint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SpringJoint2D, "SpringJoint2D")
