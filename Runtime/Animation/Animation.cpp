#include "Runtime/Animation/Animation.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Animation, "Animation")
