#pragma once

#include "Runtime/Animation/RuntimeAnimatorController.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class AnimatorOverrideController : public RuntimeAnimatorController
{
    VANTU_DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController, AnimatorOverrideController)

public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
};
