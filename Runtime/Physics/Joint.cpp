#include "Runtime/Physics/Joint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint, "Joint")
