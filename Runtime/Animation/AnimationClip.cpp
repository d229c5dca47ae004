#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AnimationClip, "AnimationClip")
