#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with particle systems.
class ParticleSystem : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystem, Vantu::Component, ParticleSystem)

public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
};
