#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class PlatformEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D, PlatformEffector2D)

public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
