#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the lighting environment.
class ReflectionProbe : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour, ReflectionProbe)

public:
    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
};
