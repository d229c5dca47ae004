#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(AnimatorOverrideController, "AnimatorOverrideController")
