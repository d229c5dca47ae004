#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the wind zones and their ring.
class WindZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(WindZone, Behaviour, WindZone)

public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
};
