#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class AreaEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D, AreaEffector2D)

public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
