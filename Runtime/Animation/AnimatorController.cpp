#include "Runtime/Animation/AnimatorController.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AnimatorController, "AnimatorController")
