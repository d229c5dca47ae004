#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the lighting environment.
class Skybox : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Skybox, Behaviour, Skybox)

public:
    Skybox(MemLabelIdentifier label, ObjectCreationMode mode);
};
