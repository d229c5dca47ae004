#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController")
