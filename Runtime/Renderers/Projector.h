#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class Projector : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Projector, Behaviour, Projector)

public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
};
