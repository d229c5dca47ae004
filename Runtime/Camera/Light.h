#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class Light : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Light, Behaviour, Light)

public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
};
