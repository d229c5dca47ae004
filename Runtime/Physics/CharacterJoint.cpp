#include "Runtime/Physics/CharacterJoint.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CharacterJoint::CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CharacterJoint, "CharacterJoint")
