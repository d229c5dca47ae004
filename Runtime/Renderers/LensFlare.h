#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class LensFlare : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, LensFlare)

public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);
};
