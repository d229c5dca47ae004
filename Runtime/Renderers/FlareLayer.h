#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class FlareLayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour, FlareLayer)

public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode);
};
