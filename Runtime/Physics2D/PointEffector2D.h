#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class PointEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D, PointEffector2D)

public:
    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
