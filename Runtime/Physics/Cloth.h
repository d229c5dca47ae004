#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class Cloth : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Cloth, Behaviour, Cloth)

public:
    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
};
