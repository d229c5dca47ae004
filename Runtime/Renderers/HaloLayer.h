#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class HaloLayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(HaloLayer, Behaviour, HaloLayer)

public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode);
};
