#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class ParticleEmitter : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleEmitter, Vantu::Component, ParticleEmitter)

public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
};
