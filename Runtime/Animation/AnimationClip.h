#pragma once

#include "Runtime/Animation/Motion.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class AnimationClip : public Motion
{
    VANTU_DECLARE_OBJECT_CLASS(AnimationClip, Motion, AnimationClip)

public:
    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
};
