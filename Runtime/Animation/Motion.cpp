#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Motion, "Motion")
