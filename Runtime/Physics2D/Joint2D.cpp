#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint2D, "Joint2D")
