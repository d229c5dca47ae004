#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class Halo : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Halo, Behaviour, Halo)

public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode);
};
