#pragma once

#include "Runtime/Animation/RuntimeAnimatorController.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class AnimatorController : public RuntimeAnimatorController
{
    VANTU_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController, AnimatorController)

public:
    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
};
