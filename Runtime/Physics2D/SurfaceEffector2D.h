#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class SurfaceEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D, SurfaceEffector2D)

public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
