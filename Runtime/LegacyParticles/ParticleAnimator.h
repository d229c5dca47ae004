#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class ParticleAnimator : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleAnimator, Vantu::Component, ParticleAnimator)

public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
};
