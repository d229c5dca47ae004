#include "Runtime/Animation/Animator.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Animator, "Animator")
