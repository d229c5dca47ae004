#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class WorldParticleCollider : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(WorldParticleCollider, Vantu::Component, WorldParticleCollider)

public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
